#pragma once
// One start of the worker as a record: the mode, its value, and the flags given with their values.
// The host builds it and writes it as argv (to_argv); the worker reads argv back into the same
// record (parse_worker_request). Both check every flag against the mode's declaration
// (worker_modes.hpp): the host cannot send a flag the worker does not declare, and the worker
// refuses one it does not know.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "contract/worker_modes.hpp"
#include "core/result.hpp"

namespace tarvoni::contract {

class WorkerRequest {
 public:
  // The mode of `mode_flag` ("" for the clip job) and, for a mode flag that takes one, its value.
  // An undeclared mode, or a value missing or given against the declaration, is a programming
  // error of the caller (std::logic_error).
  explicit WorkerRequest(std::string_view mode_flag, std::optional<std::string> mode_value = std::nullopt);

  // Adds a flag with its value, in the order of the calls; a flag the mode does not declare, or a
  // switch given a value, is a programming error (std::logic_error).
  WorkerRequest& set(std::string_view flag, std::string value);
  // The same when `value` holds one.
  WorkerRequest& set_if(std::string_view flag, const std::optional<std::string>& value);
  // Adds a switch when `on`.
  WorkerRequest& set_switch(std::string_view flag, bool on = true);

  // The mode flag (and its value) first, then the flags in the order they were set.
  std::vector<std::string> to_argv() const;

  const ModeSpec& mode() const { return *mode_; }
  const std::optional<std::string>& mode_value() const { return mode_value_; }
  // The value of the first `flag` given; nothing when it was not.
  std::optional<std::string> value(std::string_view flag) const;
  bool has(std::string_view flag) const;
  // A value that must be there ("Argumen --x wajib diisi."), and one that must be a finite number.
  Result<std::string> required(std::string_view flag) const;
  Result<double> number(std::string_view flag) const;

 private:
  friend Result<WorkerRequest> parse_worker_request(const std::vector<std::string>& argv);
  WorkerRequest() = default;

  const ModeSpec* mode_ = nullptr;
  std::optional<std::string> mode_value_;
  std::vector<std::pair<std::string, std::optional<std::string>>> flags_;  // switches without a value
};

// The worker's reading of its argv (without the program name). Refused with a message naming the
// argument: an argument that is no flag of the mode ("Unknown argument: --x"), a flag without its
// value ("Missing value for --x."), two mode flags ("Only one worker mode may be given (--a and
// --b).").
Result<WorkerRequest> parse_worker_request(const std::vector<std::string>& argv);

}  // namespace tarvoni::contract
