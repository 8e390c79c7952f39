#pragma once
// The bodies of the four synchronous commands of the dashboard clip job, with their decoded
// arguments: start_job, start_local_job, cancel_job, submit_analysis_decision.
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"
#include "processing/dashboard_job.hpp"

namespace tarvoni::processing {

// The job id as a JSON text.
Result<Json> start_job_command(const DashboardJobContext& context, const std::string& url, Json options,
                               std::optional<std::string> download_output_dir,
                               std::optional<std::string> render_output_dir);
Result<Json> start_local_job_command(const DashboardJobContext& context, const std::string& path, Json options,
                                     std::optional<std::string> download_output_dir,
                                     std::optional<std::string> render_output_dir);
// null.
Result<Json> cancel_job_command(const DashboardJobContext& context, const std::string& job_id);
Result<Json> submit_analysis_decision_command(const DashboardJobContext& context, const std::string& job_id,
                                              const std::string& decision_id, const std::string& choice);

}  // namespace tarvoni::processing
