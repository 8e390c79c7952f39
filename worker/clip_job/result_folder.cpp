#include "worker/clip_job/result_folder.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

#include "app/output_naming.hpp"
#include "core/os_error.hpp"
#include "platform/atomic_file.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCategory = "uncategorized";

}  // namespace

Result<ResultFolder> ResultFolder::create(const fs::path& output_dir, const std::string& job_id) {
  if (output_dir.empty()) return fail(ErrorCode::invalid_input, "Folder output tidak valid: tidak diberikan.");
  const fs::path parent = fs::absolute(output_dir) / std::string(app::kRenderClassCpuOnly) / std::string(kCategory);
  std::error_code error;
  fs::create_directories(parent, error);
  if (error) return fail("Folder output tidak dapat ditulis: " + output_dir.string() + ": " + os_error_text(error));
  const fs::path partial = parent / (".partial-" + job_id);
  // Job ids are never reused while a job runs, so a partial folder of this id is a leftover of
  // a worker that was killed.
  fs::remove_all(partial, error);
  if (!fs::create_directory(partial, error) || error)
    return fail("Folder output tidak dapat ditulis: " + output_dir.string() + ": " +
                os_error_text(error ? error : std::make_error_code(std::errc::file_exists)));
  return ResultFolder(parent, partial);
}

ResultFolder::ResultFolder(ResultFolder&& other) noexcept
    : parent_(std::move(other.parent_)), partial_(std::move(other.partial_)), committed_(other.committed_) {
  other.committed_ = true;  // the moved-from object owns nothing
}

ResultFolder::~ResultFolder() {
  if (committed_ || partial_.empty()) return;
  std::error_code ignored;
  fs::remove_all(partial_, ignored);
}

Result<fs::path> ResultFolder::commit(const std::string& title,
                                      const std::function<Json(const fs::path&)>& metadata_for,
                                      const std::string& metadata_name) {
  app::TakenSet taken;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path final_dir = app::unique_folder_name(parent_, title, taken);
    TRY_STATUS(platform::write_file_atomic(partial_ / metadata_name, to_pretty_json(metadata_for(final_dir))));
    // RENAME_NOREPLACE: a folder that another job created under the same name meanwhile is
    // never replaced; the next free name is tried instead.
    if (::renameat2(AT_FDCWD, partial_.c_str(), AT_FDCWD, final_dir.c_str(), RENAME_NOREPLACE) == 0) {
      committed_ = true;
      return final_dir;
    }
    if (errno != EEXIST && errno != ENOTEMPTY)
      return fail("Folder hasil tidak dapat dipindahkan ke tempatnya: " + last_os_error_text());
  }
  return fail("Folder hasil tidak dapat dipindahkan ke tempatnya: tidak ada nama folder yang bebas.");
}

namespace {
std::string numbered(int clip, const char* extension) {
  char name[32];
  std::snprintf(name, sizeof name, "clip-%02d.%s", clip, extension);
  return name;
}
}  // namespace

std::string clip_file_name(int clip) { return numbered(clip, "mp4"); }
std::string thumbnail_file_name(int clip) { return numbered(clip, "jpg"); }

}  // namespace tarvoni::worker
