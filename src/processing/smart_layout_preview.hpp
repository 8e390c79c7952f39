#pragma once
// The smart-layout preview: the worker analyses a source in its "--smart-layout-preview" mode,
// reports progress lines (relayed at once as "smart-layout-progress") and ends with a result line
// naming the layout and a preview image, which is the answer.
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "processing/worker_launch.hpp"

namespace tarvoni::processing {

inline constexpr std::string_view kSmartLayoutProgressEvent = "smart-layout-progress";

// The options' "resume_key" when it is a valid text, "smart-layout" when it is absent or no text;
// "Resume key tidak valid." for any other text.
Result<std::string> smart_layout_resume_key(const Json& options);

Result<Json> run_smart_layout_preview(app::AppHandle& app, std::string_view source, std::string_view source_mode,
                                      const Json& options, bool force, const WorkerSearch& search = {});

}  // namespace tarvoni::processing
