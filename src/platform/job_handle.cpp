// Linux form of a job object: the child leads its own process group and the whole group is
// killed when the handle goes.
#include <signal.h>

#include "platform/process.hpp"

namespace tarvoni::platform {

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
  // A group that has already gone answers ESRCH, which is what we wanted anyway.
  if (pgid_ > 0) ::kill(-pgid_, SIGKILL);
  pgid_ = -1;
}

}  // namespace tarvoni::platform
