/*
 * Builds the shell script that replaces the program's files once it has ended, and the command
 * line that starts it. The script is a block of variable assignments followed by a fixed body that
 * reads them. The body reports that it is ready, waits for the program to end, copies and checks
 * the payload, backs up the installed files and replaces them one by one. A failure leads to a
 * rollback of the files reached so far. Either way the program is started again, unless it is
 * still running.
 */
#include "updates/update_helper_script.hpp"

namespace tarvoni::updates {

namespace {

// The helper's fixed text; the program's values are written above it. Log lines are English.
constexpr std::string_view kHelperBody = R"SCRIPT(
payload_root="$staging_root/payload"
ready_path="$staging_root/helper-ready"
cancel_path="$staging_root/helper-cancelled"
program_name='tarvoni'

# With raised rights the user-writable staging folder is not trusted: the helper writes only in a
# folder of its own that the user cannot change (the checked copy of the payload, the backup, the
# log), and everything it reads from or writes into the user's folders it does with the user's own
# rights, so a link planted there reaches nothing the user could not reach anyway.
if [ "$(id -u)" = "$requesting_uid" ]; then
  elevated=0
  work_root="$staging_root"
else
  elevated=1
  work_root=$(mktemp -d /var/tmp/tarvoni-update.XXXXXXXX) || exit 1
fi
verified_root="$work_root/verified"
backup_root="$work_root/backup"
log_path="$work_root/apply.log"
applied_count=0
failed=0

log() {
  printf '%s %s\n' "$(date +%Y-%m-%dT%H:%M:%S.%7N%:z)" "$1" >>"$log_path" 2>/dev/null || true
}

fail() {
  failure_reason=$1
  failed=1
}

# Refuses a path that would leave its root: absolute, empty or with a ".." part.
safe_child() {
  case "$1" in
    '' | /* | .. | ../* | */.. | */../*) return 1 ;;
  esac
  return 0
}

# Runs a command with the requesting user's rights.
as_user() {
  if [ "$elevated" = 1 ]; then
    setpriv --reuid="$requesting_uid" --regid="$requesting_gid" --init-groups -- "$@"
  else
    "$@"
  fi
}

# The helper's own work folder goes when it ends; with raised rights its log is first added to
# the staging folder's, as the user.
clean_up() {
  if [ "$elevated" = 1 ]; then
    as_user sh -c 'cat >>"$1"' sh "$staging_root/apply.log" <"$log_path" 2>/dev/null || true
    rm -rf -- "$work_root"
  fi
}

file_digest() { sha256sum -- "$1" | cut -d ' ' -f 1; }
file_size() { stat -c %s -- "$1"; }

matches() {
  [ -f "$1" ] && [ "$(file_size "$1")" = "$3" ] && [ "$(file_digest "$1")" = "$2" ]
}

entry() {
  eval "entry_path=\$entry_path_$1; entry_sha=\$entry_sha_$1; entry_size=\$entry_size_$1"
}

start_program() {
  cd "$install_root" || return 0
  if [ "$elevated" = 1 ]; then
    setsid setpriv --reuid="$requesting_uid" --regid="$requesting_gid" --init-groups \
      env -i $restart_environment "$install_root/$program_name" </dev/null >/dev/null 2>&1 &
  else
    setsid env $restart_environment "$install_root/$program_name" </dev/null >/dev/null 2>&1 &
  fi
}

# An ended program that its parent has not reaped yet (a zombie) counts as ended, and so does one
# reaped between the two looks (its status can no longer be read).
program_running() {
  kill -0 "$pid_to_wait" 2>/dev/null || return 1
  state=$(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "/proc/$pid_to_wait/status" 2>/dev/null)
  [ -n "$state" ] && [ "$state" != Z ]
}

main() {
  as_user sh -c 'printf ready >"$1"' sh "$ready_path" || { fail "$ready_path could not be written."; return; }
  log "Update helper started."

  waited=0
  while program_running && [ "$waited" -lt 480 ]; do
    if [ -e "$cancel_path" ]; then
      fail "Update handoff was cancelled before application shutdown."
      return
    fi
    sleep 0.25
    waited=$((waited + 1))
  done
  if program_running; then
    fail "Tarvoni did not close within 120 seconds."
    return
  fi

  i=1
  while [ "$i" -le "$entry_count" ]; do
    entry "$i"
    safe_child "$entry_path" || { fail "Unsafe update path: $entry_path"; return; }
    i=$((i + 1))
  done

  rm -rf -- "$backup_root" "$verified_root" && mkdir -p -- "$backup_root" "$verified_root" ||
    { fail "The work folders could not be prepared."; return; }

  i=1
  while [ "$i" -le "$entry_count" ]; do
    entry "$i"
    if ! as_user test -f "$payload_root/$entry_path"; then
      fail "Missing staged component: $entry_path"
      return
    fi
    # Read with the user's rights into the helper's own folder; only this checked copy is used.
    mkdir -p -- "$(dirname -- "$verified_root/$entry_path")" &&
      as_user cat -- "$payload_root/$entry_path" >"$verified_root/$entry_path" ||
      { fail "Verification failed: $entry_path"; return; }
    matches "$verified_root/$entry_path" "$entry_sha" "$entry_size" || { fail "Verification failed: $entry_path"; return; }
    i=$((i + 1))
  done

  i=1
  while [ "$i" -le "$entry_count" ]; do
    entry "$i"
    target="$install_root/$entry_path"
    eval "had_target_$i=0"
    if [ -f "$target" ]; then
      mkdir -p -- "$(dirname -- "$backup_root/$entry_path")" && cp -fp -- "$target" "$backup_root/$entry_path" ||
        { fail "Backup failed: $entry_path"; return; }
      eval "had_target_$i=1; backup_sha_$i=\$(file_digest \"\$backup_root/\$entry_path\")"
    fi
    i=$((i + 1))
  done

  i=1
  while [ "$i" -le "$entry_count" ]; do
    entry "$i"
    target="$install_root/$entry_path"
    mkdir -p -- "$(dirname -- "$target")" || { fail "Folder could not be created: $entry_path"; return; }
    cp -f -- "$verified_root/$entry_path" "$target.new" && chmod 755 -- "$target.new" ||
      { fail "Copy failed: $entry_path"; return; }
    # Recorded before the target changes, so that a half-done replacement is rolled back too.
    applied_count=$i
    mv -fT -- "$target.new" "$target" || { fail "Replace failed: $entry_path"; return; }
    matches "$target" "$entry_sha" "$entry_size" || { fail "Post-apply verification failed: $entry_path"; return; }
    i=$((i + 1))
  done
}

rollback() {
  log "Update failed: $failure_reason"
  i=1
  while [ "$i" -le "$entry_count" ]; do
    entry "$i"
    if safe_child "$entry_path" && [ -e "$install_root/$entry_path.new" ]; then
      rm -f -- "$install_root/$entry_path.new" || log "Temporary cleanup failed: $entry_path.new could not be removed."
    fi
    i=$((i + 1))
  done
  i=1
  while [ "$i" -le "$applied_count" ]; do
    entry "$i"
    target="$install_root/$entry_path"
    eval "had_target=\${had_target_$i:-0}; backup_sha=\${backup_sha_$i:-}"
    if [ "$had_target" = 1 ]; then
      # Only a backup that still is what was taken goes back.
      if [ "$(file_digest "$backup_root/$entry_path" 2>/dev/null)" = "$backup_sha" ]; then
        cp -fp -- "$backup_root/$entry_path" "$target.restore" && mv -fT -- "$target.restore" "$target" ||
          log "Rollback failed: $entry_path could not be restored."
      else
        log "Rollback failed: backup of $entry_path does not verify."
      fi
    elif [ -e "$target" ]; then
      rm -f -- "$target" || log "Rollback failed: $entry_path could not be removed."
    fi
    i=$((i + 1))
  done
}

main
if [ "$failed" = 0 ]; then
  log "Update applied successfully."
  clean_up
  start_program
  exit 0
fi
rollback
clean_up
program_running || start_program
exit 1
)SCRIPT";

// The launcher: copy, check, run the copy, then remove its private folder. Arguments: the script
// and its digest.
constexpr std::string_view kLauncher =
    "set -u; private=$(mktemp -d) || exit 1; cp -- \"$1\" \"$private/helper.sh\" || { rm -rf -- \"$private\"; exit 1; }; "
    "if [ \"$(sha256sum -- \"$private/helper.sh\" | cut -d ' ' -f 1)\" != \"$2\" ]; then "
    "echo 'Update helper verification failed.' >&2; rm -rf -- \"$private\"; exit 1; fi; "
    "/bin/sh \"$private/helper.sh\"; status=$?; rm -rf -- \"$private\"; exit $status";

// The helper compares digests as text and sha256sum prints lower case, so a manifest digest
// "AB12..." left as it is would fail for a file that matches.
std::string lower_hex(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

// Inside single quotes the shell expands nothing, so dollar signs, backslashes and line breaks
// arrive as written. A single quote cannot stand there itself: it closes the quoting, follows
// escaped and opens it again, which turns it's into 'it'\''s'. Empty text gives '', still one
// word.
std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += "'";
  return out;
}

std::string build_update_helper_script(const HelperScriptInput& input) {
  // With "set -u" a misspelt or unset variable ends the script instead of becoming empty text,
  // which in "$install_root/..." would point at the file system's root. The umask keeps new
  // folders readable to others but writable by the owner alone.
  std::string script =
      "#!/bin/sh\n# Tarvoni update helper, written by the program for one update.\nset -u\numask 022\n";
  // The helper looks at this process up to 480 times, 0.25 seconds apart, and gives up after about
  // 120 seconds. The cancel marker is looked for in the same rounds.
  script += "pid_to_wait=" + std::to_string(input.pid_to_wait) + "\n";
  script += "install_root=" + shell_quote(input.install_root.string()) + "\n";
  script += "staging_root=" + shell_quote(input.staging_root.string()) + "\n";
  // The body compares this id with its own: a difference means raised rights, and it then touches
  // the staging folder and restarts the program under these two ids. They must be those of the
  // user running the program, not the helper's.
  script += "requesting_uid=" + std::to_string(input.requesting_uid) + "\n";
  script += "requesting_gid=" + std::to_string(input.requesting_gid) + "\n";
  // Words for env(1). The list is read with word splitting only (no globbing, values never evaluated), so a value
  // holding blanks is dropped here rather than split.
  std::string safe_environment;
  for (const auto& [name, value] : input.restart_environment) {
    // env(1) takes the first word without "=" as the command to run, so "LANG=a b" would make it
    // run "b" instead of the program. A dropped variable is merely missing after the restart.
    if (value.find_first_of(" \t\n*?[") != std::string::npos) continue;
    if (!safe_environment.empty()) safe_environment += ' ';
    safe_environment += name + "=" + value;
  }
  // The quotes protect the assignment alone; the body uses the variable unquoted so that
  // "HOME=/home/u LANG=C" becomes two words. "set -f" must come before that use. An empty list
  // gives no word at all, and env then runs the program directly.
  script += "set -f\nrestart_environment=" + shell_quote(safe_environment) + "\n";
  script += "entry_count=" + std::to_string(input.files.size()) + "\n";
  for (std::size_t i = 0; i < input.files.size(); ++i) {
    const UpdateFile& file = input.files[i];
    // Plain sh has no arrays, so the body builds names such as entry_path_1 with eval and counts
    // from 1 to entry_count. Counting from 1 also leaves an applied_count of 0 free to mean that
    // no file was reached and rollback has none to restore.
    const std::string n = std::to_string(i + 1);
    script += "entry_path_" + n + "=" + shell_quote(file.path) + "; entry_sha_" + n + "=" +
              shell_quote(lower_hex(file.sha256)) + "; entry_size_" + n + "=" + std::to_string(file.size) + "\n";
  }
  // The body comes last because its first lines already use the values above. It verifies all
  // files before the first backup and backs up all before the first replacement, so a damaged
  // payload leaves the installed files untouched. If the third of five replacements fails,
  // applied_count is 3: rollback goes through files 1 to 3, puts back those that had a backup and
  // removes those that were new.
  script += kHelperBody;
  return script;
}

// The word after the launcher text becomes $0, which makes the script path $1 and the digest $2;
// without it both would move down by one. Each item is its own argument, so a path with blanks
// needs no quoting here.
std::vector<std::string> helper_launch_argv(const std::filesystem::path& script, std::string_view digest,
                                            bool elevated) {
  std::vector<std::string> argv;
  // Placed in front, so that the launcher's copying and digest check already run with the raised
  // rights. What is run is then the checked copy in a folder private to that account, not the
  // script in the user's staging folder.
  if (elevated) argv.push_back("pkexec");
  argv.insert(argv.end(), {"/bin/sh", "-c", std::string(kLauncher), "tarvoni-update-launcher", script.string(),
                           std::string(digest)});
  return argv;
}

}  // namespace tarvoni::updates
