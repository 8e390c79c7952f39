#pragma once
// The few keys of the processing options that the host itself reads before a clip-job worker
// starts. Every key, read or not, reaches the worker in the options text.
#include <cstdint>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::processing {

struct JobOptionValues {
  bool highlight_reel = false;
  std::uint64_t clip_count = 5;
  std::uint64_t clip_duration = 60;
};

// The three values, each with its default when absent or of another JSON kind. A count or
// duration counts only as a JSON whole number that is not negative (5.0 takes the default).
JobOptionValues read_job_option_values(const Json& options);

// Nothing, or one of the five messages of the option check, or app::kBrandLogoNotStored for a
// "brand_logo" text that is not the stored logo.
Status validate_job_options(const Json& options);

// "resume_key" when it is a text of 1 to 100 ASCII letters, digits, "_" or "-"; "default" when it
// is absent or no text; "Resume key tidak valid." for any other text.
Result<std::string> job_resume_key(const Json& options);

}  // namespace tarvoni::processing
