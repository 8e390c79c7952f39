#pragma once
// The program-wide registry of open job groups, shared by the process layer's files (not a
// public interface; see process.hpp, "Job lifetimes").
#include <string>

namespace tarvoni::platform {

// "TARVONI_JOB=<this program's pid>." — the mark's text before the group.
std::string job_mark_prefix();

namespace detail {

// Counts one more open handle of `group`; false once shutdown has begun (nothing counted).
bool register_job_group(int group);
void unregister_job_group(int group);
// True once shutdown has begun.
bool processes_closed();
// Kills the group and every process still carrying its mark.
void end_job_group(int group);

}  // namespace detail
}  // namespace tarvoni::platform
