#pragma once
// The four commands of the dashboard clip job: start_job, start_local_job, cancel_job and
// submit_analysis_decision.
#include "commands/command_table.hpp"

namespace tarvoni::commands {

void register_dashboard_job_commands(CommandTable& table);

}  // namespace tarvoni::commands
