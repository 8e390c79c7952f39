// Linux form of a job object: the child leads its own process group and the whole group is
// killed when the handle goes, together with the descendants that left the group but still carry
// the job's mark in their environment (see process.hpp, "Job lifetimes").
//
// Every open job group is counted in one program-wide registry, so that shutdown can end them
// all, and so that no process is started once shutdown has begun.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "platform/job_registry.hpp"
#include "platform/posix_io.hpp"
#include "platform/process.hpp"

namespace tarvoni::platform {

namespace {

struct Registry {
  std::mutex mutex;
  std::map<int, int> open_groups;  // group -> open handles (and untaken jobs) of it
  bool closed = false;
};

Registry& registry() {
  static auto* shared = new Registry();  // used by detached threads up to the process's end
  return *shared;
}

// The whole of /proc/<pid>/environ (empty for a zombie or a process of another user).
std::string environment_of(const char* pid) {
  std::string path = std::string("/proc/") + pid + "/environ";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string bytes;
  char chunk[8192];
  for (;;) {
    const ssize_t got = detail::read_retrying(fd, chunk, sizeof chunk);
    if (got <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  detail::close_quietly(fd);
  return bytes;
}

// The group named by this program's mark in an environment block, or -1.
int marked_group(const std::string& environment, const std::string& prefix) {
  std::size_t at = 0;
  while (at < environment.size()) {
    std::size_t end = environment.find('\0', at);
    if (end == std::string::npos) end = environment.size();
    if (environment.compare(at, prefix.size(), prefix) == 0) {
      const std::string digits = environment.substr(at + prefix.size(), end - at - prefix.size());
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
      return static_cast<int>(std::strtol(digits.c_str(), nullptr, 10));
    }
    at = end + 1;
  }
  return -1;
}

// Kills what carries the mark of `group` (0: any of ours), a few rounds, so that a process forked
// while we looked is caught as well. Killed processes become zombies, whose environment reads
// empty, so a round only finds the living.
void kill_marked(int group) {
  for (int round = 0; round < 4; ++round) {
    auto found = marked_job_processes(group);
    if (found.empty()) return;
    for (int pid : found) ::kill(pid, SIGKILL);
  }
}

}  // namespace

std::string job_mark_prefix() { return std::string(kJobMarkVariable) + "=" + std::to_string(::getpid()) + "."; }

std::vector<int> marked_job_processes(int group) {
  std::vector<int> found;
  const std::string prefix = job_mark_prefix();
  const pid_t self = ::getpid();
  DIR* proc = ::opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = ::readdir(proc)) {
    const char* name = entry->d_name;
    if (name[0] < '1' || name[0] > '9') continue;
    const int pid = std::atoi(name);
    if (pid == self) continue;
    const int marked = marked_group(environment_of(name), prefix);
    if (marked < 0) continue;
    if (group == 0 || marked == group) found.push_back(pid);
  }
  ::closedir(proc);
  return found;
}

namespace detail {

bool register_job_group(int group) {
  auto& shared = registry();
  std::lock_guard lock(shared.mutex);
  if (shared.closed) return false;
  ++shared.open_groups[group];
  return true;
}

void unregister_job_group(int group) {
  auto& shared = registry();
  std::lock_guard lock(shared.mutex);
  auto it = shared.open_groups.find(group);
  if (it == shared.open_groups.end()) return;
  if (--it->second == 0) shared.open_groups.erase(it);
}

bool processes_closed() {
  auto& shared = registry();
  std::lock_guard lock(shared.mutex);
  return shared.closed;
}

void end_job_group(int group) {
  // A group that has already gone answers ESRCH, which is what we wanted anyway.
  ::kill(-group, SIGKILL);
  kill_marked(group);
}

}  // namespace detail

bool end_every_job(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::map<int, int> groups;
  {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    shared.closed = true;
    groups = shared.open_groups;
  }
  for (const auto& [group, _] : groups) ::kill(-group, SIGKILL);
  for (;;) {
    kill_marked(0);
    if (marked_job_processes(0).empty()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::size_t open_job_count() {
  auto& shared = registry();
  std::lock_guard lock(shared.mutex);
  std::size_t count = 0;
  for (const auto& [_, handles] : shared.open_groups) count += static_cast<std::size_t>(handles);
  return count;
}

JobHandle::JobHandle(int process_group) : pgid_(process_group) {
  if (pgid_ > 0 && !detail::register_job_group(pgid_)) {
    // Shutdown has begun: nothing may outlive it.
    detail::end_job_group(pgid_);
    pgid_ = -1;
  }
}

JobHandle::JobHandle(JobHandle&& other) noexcept : pgid_(other.pgid_) { other.pgid_ = -1; }

JobHandle& JobHandle::operator=(JobHandle&& other) noexcept {
  if (this != &other) {
    close();
    pgid_ = other.pgid_;
    other.pgid_ = -1;
  }
  return *this;
}

JobHandle::~JobHandle() { close(); }

void JobHandle::close() {
  if (pgid_ <= 0) return;
  detail::end_job_group(pgid_);
  detail::unregister_job_group(pgid_);
  pgid_ = -1;
}

}  // namespace tarvoni::platform
