/*
 * Reads and checks the options of a clip job. launch_job calls validate_job_options before it
 * takes a slot or starts a worker, so a refusal leaves no worker to end. Reading is lenient, since
 * a value of the wrong type counts as absent, while a value of the right type outside its range is
 * refused.
 */
#include "processing/job_options.hpp"

#include "app/brand_logo.hpp"
#include "processing/json_members.hpp"
#include "processing/resume_key.hpp"

namespace tarvoni::processing {

namespace {

double number_or(const Json& options, const char* key, double fallback) {
  const Json* value = json_member(options, key);
  if (!value || !value->is_number()) return fallback;
  return value->get<double>();
}

}  // namespace

// A field whose option is absent or of the wrong type keeps the default from JobOptionValues.
JobOptionValues read_job_option_values(const Json& options) {
  JobOptionValues values;
  if (const Json* reel = json_member(options, "highlight_reel"); reel && reel->is_boolean())
    values.highlight_reel = reel->get<bool>();
  if (auto count = whole_number_member(options, "clip_count")) values.clip_count = *count;
  if (auto duration = whole_number_member(options, "clip_duration")) values.clip_duration = *duration;
  return values;
}

Status validate_job_options(const Json& options) {
  const JobOptionValues values = read_job_option_values(options);
  // A highlight reel skips the limits on clip count and duration, but not the checks on custom
  // timing and the logo.
  if (!values.highlight_reel) {
    // Read again from the options rather than from the values above, so a default is never judged,
    // only a given number.
    if (auto count = whole_number_member(options, "clip_count"); count && (*count < 1 || *count > 20))
      return fail(ErrorCode::invalid_input, "Clip count must be between 1 and 20.");
    if (auto duration = whole_number_member(options, "clip_duration"); duration && (*duration < 60 || *duration > 480))
      return fail(ErrorCode::invalid_input, "Internal clip boundary must be between 60 and 480 seconds.");
  }
  const Json* timing = json_member(options, "timing_mode");
  if (timing && timing->is_string() && timing->get_ref<const std::string&>() == "custom") {
    // A missing bound gets its default and is then checked like a given one: a minimum of 600
    // without a maximum is refused, as 600 exceeds 480.
    const double minimum = number_or(options, "custom_min_duration", 60.0);
    const double maximum = number_or(options, "custom_max_duration", 480.0);
    // Written as a negated range so that NaN, which fails every comparison, is refused as well.
    if (!(minimum >= 5.0 && minimum <= 14400.0))
      return fail(ErrorCode::invalid_input, "Custom minimum duration must be between 5 and 14400 seconds.");
    if (!(maximum >= 5.0 && maximum <= 14400.0))
      return fail(ErrorCode::invalid_input, "Custom maximum duration must be between 5 and 14400 seconds.");
    // Equal bounds pass and ask for one fixed length.
    if (minimum > maximum)
      return fail(ErrorCode::invalid_input, "Custom minimum duration cannot exceed maximum duration.");
  }
  // The logo is burned into clips the page can read, so it is only ever the stored copy.
  if (const Json* logo = json_member(options, "brand_logo"); logo && logo->is_string())
    TRY_STATUS(app::check_brand_logo(logo->get_ref<const std::string&>()));
  return {};
}

Result<std::string> job_resume_key(const Json& options) { return resume_key_option(options, "default"); }

}  // namespace tarvoni::processing
