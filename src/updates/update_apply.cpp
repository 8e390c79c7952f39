/*
 * Hands a staged update over to a separate shell helper and then asks the program to exit, so that
 * its files can be replaced. The staged manifest is matched with the release kept in memory, the
 * payload is verified, and the helper script is written and started. Program and helper talk
 * through two marker files in the staging folder: the helper writes helper-ready, the program
 * helper-cancelled. The exit is requested once helper-ready is seen; a failure before that returns
 * a message and the slots taken so far are released.
 */
#include "updates/update_apply.hpp"

#include <algorithm>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "app/processing_budget.hpp"
#include "core/hashing.hpp"
#include "core/os_error.hpp"
#include "multistream/manager_channel.hpp"
#include "multistream/multistream_state.hpp"
#include "platform/atomic_file.hpp"
#include "platform/process.hpp"
#include "processing/processing_state.hpp"
#include "processing/worker_state.hpp"
#include "tools/gpu_task_state.hpp"
#include "updates/component_download.hpp"
#include "updates/installed_components.hpp"
#include "updates/update_helper_script.hpp"

namespace tarvoni::updates {

namespace {

namespace fs = std::filesystem;

// Every slot of the processing budget, taken so that no job starts until the program exits (or
// the handoff fails and they are given back). Taken as manual (dashboard) slots, which a pending
// reservation does not hold back.
std::vector<app::ProcessingSlot> hold_budget(const std::shared_ptr<app::ProcessingBudget>& budget) {
  std::vector<app::ProcessingSlot> held;
  if (!budget) return held;
  // The loop normally ends at the first refusal, when no slot is left; 64 merely bounds it.
  for (int i = 0; i < 64; ++i) {
    auto slot = app::acquire_processing_slot(budget, app::SlotKind::Dashboard, "update-apply");
    if (!slot) break;
    held.push_back(std::move(*slot));
  }
  return held;
}

// The installation needs raised rights when the user cannot write where the files go.
bool needs_elevation(const fs::path& root) {
  // The helper puts a new file beside the old one and renames it, so what counts is write access
  // to the folders, not to the files. A root that does not exist fails this test too and asks for
  // raised rights.
  if (::access(root.c_str(), W_OK) != 0) return true;
  const fs::path bin = root / "bin";
  std::error_code error;
  // A missing bin needs no rights of its own, since the helper can create it below a writable
  // root.
  return fs::exists(bin, error) && ::access(bin.c_str(), W_OK) != 0;
}

// With raised rights the helper restarts the program under "env -i", which passes on nothing but
// this list, so the desktop session's variables have to be carried over by name. Unset ones are
// left out rather than passed as empty.
std::vector<std::pair<std::string, std::string>> session_environment() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const char* name : {"HOME", "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR",
                           "DBUS_SESSION_BUS_ADDRESS", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "LANG"})
    if (const char* value = std::getenv(name)) out.emplace_back(name, value);
  return out;
}

}  // namespace

// Each block gives its lock back before the next one is taken. The answer therefore holds for the
// moment of asking, which is why apply_staged_update asks again after its slow checks.
Status ensure_update_idle(const WorkStates& states) {
  {
    auto job = states.worker.job.lock();
    if (!job) return fail("Worker state unavailable.");
    if ((*job)->has_value()) return fail(std::string(kUpdateBusyMessage));
  }
  {
    auto installation = states.gpu_task.installation.lock();
    if (!installation) return fail("GPU task state unavailable.");
    if ((*installation)->has_value()) return fail(std::string(kUpdateBusyMessage));
  }
  {
    auto registry = states.processing.registry->lock();
    if (!registry) return fail("Processing registry unavailable.");
    if (!(*registry)->empty()) return fail(std::string(kUpdateBusyMessage));
  }
  auto streaming = multistream::multistream_is_busy(states.multistream);
  if (!streaming) return fail(streaming.error());
  if (*streaming) return fail(std::string(kUpdateBusyMessage));
  return {};
}

ApplyHooks program_apply_hooks(std::function<void()> exit_program) {
  ApplyHooks hooks;
  hooks.start_helper = [](const std::vector<std::string>& argv) -> Status {
    // setsid: the helper outlives the program and is no member of any job of it.
    std::vector<std::string> detached{"setsid"};
    detached.insert(detached.end(), argv.begin(), argv.end());
    // Success means that the process was started, not that the helper runs. A refused rights
    // prompt comes later and shows up as a helper-ready file that does not appear in time.
    auto process = platform::start_process({.argv = detached, .environment = {{"TARVONI_JOB", std::nullopt}}});
    if (!process) return fail(process.error());
    return {};
  };
  hooks.exit_program = std::move(exit_program);
  return hooks;
}

Status apply_staged_update(const VerifiedRelease& release, std::string_view staging_path, std::string_view version,
                           const WorkStates& states, const UpdateEnvironment& environment, const ApplyHooks& hooks) {
  TRY_STATUS(ensure_update_idle(states));
  const ReleaseVersion wanted = TRY(parse_release_version(version));
  const ReleaseVersion running = TRY(parse_release_version(environment.running_version));
  // The comparison is by number and equality is refused too: with 1.9.0 running, 1.9.0 fails and
  // 1.10.0 passes.
  if (!(wanted > running)) return fail("Versi update tidak lebih baru dari versi yang sudah diterapkan.");

  auto expected = update_staging_dir(environment, version);
  std::error_code error;
  fs::path staging;
  fs::path given;
  if (expected) staging = fs::canonical(*expected, error);
  // Both paths are resolved before they are compared, so links and ".." parts make no difference.
  // This one is resolved only if the first succeeded, because a second successful call would clear
  // the first one's error.
  if (expected && !error) given = fs::canonical(fs::path(std::string(staging_path)), error);
  if (!expected || error || staging_path.empty()) return fail("Folder staging update tidak tersedia.");
  if (staging != given) return fail("Folder staging update tidak diizinkan.");

  auto text = platform::read_file(staging / "manifest.json");
  if (!text) return fail(text.error().context("Manifest staging gagal dibaca: "));
  auto json = parse_json_strict(*text);
  std::optional<StagedUpdate> staged = json ? staged_update_from_json(*json) : std::nullopt;
  if (!staged) return fail("Manifest staging tidak valid.");
  // The folder may have changed on disk since the download, so what its manifest lists must be
  // found in the verified release. The test goes one way: two staged files out of a release of
  // five pass, as unchanged files need no staging.
  for (const UpdateFile& file : staged->files) {
    const bool known =
        std::ranges::any_of(release.files, [&](const UpdateFile& f) { return same_update_file(f, file); });
    if (!known) return fail("Manifest staging berubah sejak download.");
  }
  for (const UpdateFile& file : staged->files) {
    const std::string path = TRY(validate_component_path(file.path));
    TRY_STATUS(verify_component_file(staging / "payload" / path, file.sha256, file.size));
  }

  // Hashing a large payload takes time, and a job may have started since the first look.
  TRY_STATUS(ensure_update_idle(states));
  // From here until the exit no job can take a slot; if the handoff fails they go back.
  std::vector<app::ProcessingSlot> held = hold_budget(states.budget);

  const fs::path root = TRY(environment.install_root);
  HelperScriptInput input{.pid_to_wait = static_cast<int>(::getpid()),
                          .install_root = root,
                          .staging_root = staging,
                          .files = staged->files,
                          .requesting_uid = ::getuid(),
                          .requesting_gid = ::getgid(),
                          .restart_environment = session_environment()};
  // The script gets the path as the validation returns it, the same form under which the payload
  // was verified above.
  for (UpdateFile& file : input.files) file.path = TRY(validate_component_path(file.path));
  const std::string script = build_update_helper_script(input);

  // Markers left by an earlier try would mislead both sides: an old helper-ready would end the
  // wait before the new helper runs, and an old helper-cancelled would make that helper give up. A
  // marker that does not exist is no error for remove.
  for (const char* marker : {"helper-ready", "helper-cancelled"}) {
    fs::remove(staging / marker, error);
    if (error) return fail("Status helper update gagal dibersihkan: " + os_error_text(error));
  }
  const fs::path script_path = staging / std::string(kHelperScriptName);
  if (auto written = platform::write_file_atomic(script_path, script, "tmp", 0700); !written)
    return fail(written.error().context("Helper update gagal ditulis: "));
  // Taken from the text in memory, not from the file, so the launcher notices a script that
  // changed on disk after it was written.
  const std::string digest = sha256_hex(script);

  if (auto started = hooks.start_helper(helper_launch_argv(script_path, digest, needs_elevation(root))); !started)
    return fail(started.error().context("Konfirmasi Administrator dibatalkan atau helper update gagal dibuka (", ")."));

  const auto began = std::chrono::steady_clock::now();
  while (!fs::exists(staging / "helper-ready", error)) {
    if (std::chrono::steady_clock::now() - began >= hooks.ready_limit) {
      (void)platform::write_file_atomic(staging / "helper-cancelled", "cancelled");
      return fail(
          "Helper update tidak berhasil dimulai. Tarvoni tetap terbuka; coba lagi atau gunakan installer "
          "terbaru.");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The slots stay taken until the process ends: the exit is on its way.
  static std::mutex kept_mutex;
  // Static, because this function returns before the process has ended; slots left in the local
  // vector would be released at that return and a job could start during the exit.
  static std::vector<app::ProcessingSlot> kept;
  {
    std::lock_guard lock(kept_mutex);
    for (auto& slot : held) kept.push_back(std::move(slot));
  }
  hooks.exit_program();
  return {};
}

}  // namespace tarvoni::updates
