#pragma once
// The update helper: a POSIX shell script written into the staging folder as "apply-update.sh"
// and started just before the program exits. It waits for the program to end, copies and checks
// the staged files once more, backs up what it replaces, replaces the files one by one and
// starts the program again; on any failure it restores what it had replaced. Also the launcher
// that refuses a script whose bytes changed.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "updates/release_manifest.hpp"

namespace tarvoni::updates {

inline constexpr std::string_view kHelperScriptName = "apply-update.sh";

struct HelperScriptInput {
  int pid_to_wait = 0;
  std::filesystem::path install_root;
  std::filesystem::path staging_root;
  std::vector<UpdateFile> files;
  // Who asked for the update: the restarted program runs as this user, never with raised rights.
  unsigned requesting_uid = 0;
  unsigned requesting_gid = 0;
  // The desktop session the restarted program needs (DISPLAY and the like), name and value.
  std::vector<std::pair<std::string, std::string>> restart_environment;
};

// A shell single-quoted literal: every "'" written as '\'' inside '...'.
std::string shell_quote(std::string_view text);

std::string build_update_helper_script(const HelperScriptInput& input);

// The argv that starts the helper: the launcher copies the script into a fresh private folder,
// checks its SHA-256 against `digest` there ("Update helper verification failed." otherwise)
// and runs that copy, so a script changed after the check can never run. With `elevated` the
// launcher runs through pkexec (the copy then lies where only root can write).
std::vector<std::string> helper_launch_argv(const std::filesystem::path& script, std::string_view digest,
                                            bool elevated);

}  // namespace tarvoni::updates
