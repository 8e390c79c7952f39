// Prints the program's command table as JSON (names, form, argument keys and kinds); with
// "--error-codes" the names of the codes an answer's error may carry, with "--worker-failure-codes"
// those a worker's failure event may carry, with "--events" the names of the events the host sends,
// with "--prefetch-failure-codes" the kinds of a failed prefetch (code, action_required, job_code),
// with "--job-options" the fields of a clip job's options (name, kind, default, reader, reason),
// with "--worker-events" the events the worker may write (type, stream).
// The interface's tests compare them with the interface's own lists (web/host/commands.ts,
// web/host/errors.ts, web/host/events.ts).
#include <iostream>
#include <string_view>

#include "commands/command_list.hpp"
#include "commands/host_event_list.hpp"
#include "contract/job_options.hpp"
#include "contract/prefetch_failures.hpp"
#include "contract/worker_events.hpp"
#include "contract/worker_failures.hpp"
#include "core/result.hpp"

int main(int argc, char** argv) {
  const std::string_view what = argc > 1 ? argv[1] : "";
  if (what == "--job-options") {
    tarvoni::Json fields = tarvoni::Json::array();
    for (const auto& field : tarvoni::contract::job_options())
      fields.push_back({{"name", field.name},
                        {"kind", tarvoni::contract::option_kind_name(field.kind)},
                        {"default", tarvoni::Json::parse(field.default_json)},
                        {"reader", tarvoni::contract::option_reader_name(field.reader)},
                        {"reason", field.reason}});
    std::cout << fields.dump(2) << '\n';
    return 0;
  }
  if (what == "--worker-events") {
    tarvoni::Json events = tarvoni::Json::array();
    for (const auto& event : tarvoni::contract::worker_events())
      events.push_back({{"type", event.type}, {"stream", tarvoni::contract::event_stream_name(event.stream)}});
    std::cout << events.dump(2) << '\n';
    return 0;
  }
  if (what == "--prefetch-failure-codes") {
    tarvoni::Json kinds = tarvoni::Json::array();
    for (const auto& kind : tarvoni::contract::prefetch_failures())
      kinds.push_back({{"code", kind.code},
                       {"action_required", kind.action_required},
                       {"job_code", tarvoni::error_code_name(kind.job_code)}});
    std::cout << kinds.dump(2) << '\n';
    return 0;
  }
  if (what != "--error-codes" && what != "--worker-failure-codes" && what != "--events") {
    std::cout << tarvoni::commands::command_list_json(tarvoni::commands::default_command_table()).dump(2) << '\n';
    return 0;
  }
  tarvoni::Json names = tarvoni::Json::array();
  if (what == "--error-codes") {
    for (const auto code : tarvoni::kAllErrorCodes) names.push_back(std::string(tarvoni::error_code_name(code)));
  } else if (what == "--worker-failure-codes") {
    for (const auto code : tarvoni::contract::worker_failure_codes())
      names.push_back(std::string(tarvoni::error_code_name(code)));
  } else {
    for (const auto name : tarvoni::commands::kHostEventNames) names.push_back(std::string(name));
  }
  std::cout << names.dump(2) << '\n';
  return 0;
}
