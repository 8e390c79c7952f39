/*
 * Turns one worker start into an argument list and reads such a list back. On the building side
 * the constructor fixes the mode and the setters append to flags_, throwing when a call breaks the
 * mode's declaration; to_argv then flattens the record. parse_worker_request rebuilds the same
 * record from text and answers bad input as a failed Result instead of throwing. The lookups scan
 * flags_ from the front, so the first of several equal flags wins.
 */
#include "contract/worker_request.hpp"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace tarvoni::contract {

namespace {

[[noreturn]] void misuse(const std::string& what) { throw std::logic_error("worker request: " + what); }

}  // namespace

WorkerRequest::WorkerRequest(std::string_view mode_flag, std::optional<std::string> mode_value)
    : mode_(find_mode(mode_flag)), mode_value_(std::move(mode_value)) {
  // Has to come before the next check, which dereferences mode_; misuse does not return.
  if (!mode_) misuse("undeclared mode " + std::string(mode_flag));
  // Refuses both mismatches: a switch mode with a value (true != false) and a value mode without
  // one (false != true).
  if ((mode_->value == FlagType::Switch) != !mode_value_.has_value())
    misuse("the value of " + std::string(mode_flag) + " is given against its declaration");
}

WorkerRequest& WorkerRequest::set(std::string_view flag, std::string value) {
  const FlagSpec* spec = find_flag(*mode_, flag);
  if (!spec) misuse(std::string(flag) + " is not declared for " + std::string(mode_->flag));
  if (spec->type == FlagType::Switch) misuse(std::string(flag) + " is a switch");
  flags_.emplace_back(std::string(flag), std::move(value));
  return *this;
}

WorkerRequest& WorkerRequest::set_if(std::string_view flag, const std::optional<std::string>& value) {
  if (value) set(flag, *value);
  return *this;
}

WorkerRequest& WorkerRequest::set_switch(std::string_view flag, bool on) {
  const FlagSpec* spec = find_flag(*mode_, flag);
  if (!spec) misuse(std::string(flag) + " is not declared for " + std::string(mode_->flag));
  if (spec->type != FlagType::Switch) misuse(std::string(flag) + " takes a value");
  if (on) flags_.emplace_back(std::string(flag), std::nullopt);
  return *this;
}

std::vector<std::string> WorkerRequest::to_argv() const {
  std::vector<std::string> argv;
  if (!mode_->flag.empty()) argv.emplace_back(mode_->flag);
  if (mode_value_) argv.push_back(*mode_value_);
  for (const auto& [flag, value] : flags_) {
    argv.push_back(flag);
    if (value) argv.push_back(*value);
  }
  return argv;
}

std::optional<std::string> WorkerRequest::value(std::string_view flag) const {
  // The mode flag is kept outside flags_, so it is answered here. The empty test keeps a lookup of
  // "" from matching a mode whose flag is empty.
  if (!flag.empty() && flag == mode_->flag) return mode_value_;
  // A switch that was given also answers nothing, just like an absent flag; has() tells the two
  // apart.
  for (const auto& [name, value] : flags_)
    if (name == flag) return value;
  return std::nullopt;
}

bool WorkerRequest::has(std::string_view flag) const {
  for (const auto& entry : flags_)
    if (entry.first == flag) return true;
  return false;
}

Result<std::string> WorkerRequest::required(std::string_view flag) const {
  auto given = value(flag);
  if (!given) return fail("Argumen " + std::string(flag) + " wajib diisi.");
  return *given;
}

Result<double> WorkerRequest::number(std::string_view flag) const {
  const std::string text = TRY(required(flag));
  double parsed = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // from_chars stops at the first character it cannot use, so "12px" is caught by the end test; it
  // also accepts "inf" and "nan", which isfinite refuses.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed))
    return fail("Nilai " + std::string(flag) + " bukan angka: " + text);
  return parsed;
}

Result<WorkerRequest> parse_worker_request(const std::vector<std::string>& argv) {
  // The mode first: the one mode flag among the arguments (none: the clip job).
  const ModeSpec* mode = nullptr;
  for (const auto& arg : argv) {
    const ModeSpec* named = arg.empty() ? nullptr : find_mode(arg);
    if (!named) continue;
    // Repeating the same mode flag is accepted; only two different modes clash.
    if (mode && mode != named)
      return fail("Only one worker mode may be given (" + std::string(mode->flag) + " and " + arg + ").");
    mode = named;
  }
  if (!mode) mode = &clip_job_mode();

  WorkerRequest request;
  request.mode_ = mode;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& flag = argv[i];
    // Moves i onto the value so that the loop does not read it as a flag: for {"--x", "5"} i goes
    // from 0 to 1 here and the loop continues at 2.
    auto value = [&]() -> Result<std::string> {
      if (i + 1 >= argv.size()) return fail("Missing value for " + flag + ".");
      return argv[++i];
    };
    if (!mode->flag.empty() && flag == mode->flag) {
      if (mode->value != FlagType::Switch) request.mode_value_ = TRY(value());
      continue;
    }
    const FlagSpec* spec = find_flag(*mode, flag);
    if (!spec) return fail("Unknown argument: " + flag);
    if (spec->type == FlagType::Switch)
      request.flags_.emplace_back(flag, std::nullopt);
    else
      request.flags_.emplace_back(flag, TRY(value()));
  }
  // The mode flag may have been read only as another flag's value.
  if (mode->value != FlagType::Switch && !request.mode_value_)
    return fail("Missing value for " + std::string(mode->flag) + ".");
  return request;
}

}  // namespace tarvoni::contract
