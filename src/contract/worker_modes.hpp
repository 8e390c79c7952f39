#pragma once
// The worker's command line, declared once for both sides: every mode the worker offers, the flag
// that chooses it, and every flag the mode takes with the kind of its value. The host builds its
// worker command lines from these declarations (worker_request.hpp) and the worker parses them
// with the same ones, so a flag one side writes and the other does not know fails a test instead
// of being lost on the way.
#include <span>
#include <string_view>

namespace tarvoni::contract {

// The kind of a flag's value. A Switch takes none; the others take the next argument, given
// as text (numbers as the host prints them, JSON as compact text, paths as they are).
enum class FlagType { Switch, Text, Number, Path, Json };

// Whether the worker reads the flag, or accepts it without use (the host sends it for every
// worker, and this one has nothing to do with it; `note` says why).
enum class FlagUse { Read, Ignored };

struct FlagSpec {
  std::string_view name;
  FlagType type = FlagType::Text;
  FlagUse use = FlagUse::Read;
  std::string_view note = {};
};

// How a mode answers the host.
enum class ModeAnswer {
  EventStream,    // JSON event lines with "type" and "job_id", then exactly one ending event
  OneJson,        // one JSON value on standard output (or a message on standard error)
  ManagerEvents,  // JSON event lines for as long as the host writes commands
  ExitCode,       // nothing but the exit code (and a message on standard error)
};

struct ModeSpec {
  std::string_view flag;  // empty for the clip job, the mode without a flag of its own
  FlagType value;         // Switch when the mode flag takes no value
  std::string_view room;  // the worker folder of its handler
  ModeAnswer answer;
  std::span<const FlagSpec> flags;  // besides common_flags()
};

// The folder inside the multi-stream manager's --temp-dir that holds its Party Clips' work: the
// candidates' files of their streams and the renders' work folders. Only a running manager uses
// it; what an earlier one left is the program's to sweep at its start.
inline constexpr std::string_view kPartyWorkFolderName = "party-renders";

// Every mode, the clip job first.
std::span<const ModeSpec> worker_modes();
// Flags every mode accepts: the host's one-shot run adds them to any mode.
std::span<const FlagSpec> common_flags();

// The mode chosen by `flag` (empty: the clip job); nothing when no mode has it.
const ModeSpec* find_mode(std::string_view flag);
const ModeSpec& clip_job_mode();
// The declaration of `flag` for `mode` (its own flags, then the common ones).
const FlagSpec* find_flag(const ModeSpec& mode, std::string_view flag);

}  // namespace tarvoni::contract
