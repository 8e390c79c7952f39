/*
 * Keeps a text list of absolute paths on disk, one a line. Adding a path rereads the whole list,
 * edits it in memory and replaces the file; a lookup reads it afresh, so no copy lives between
 * calls. Both hold one mutex for this, since an addition is a read followed by a write.
 */
#include "app/job_sources.hpp"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "app/folders.hpp"
#include "platform/atomic_file.hpp"

namespace tarvoni::app {

namespace fs = std::filesystem;

namespace {

std::mutex sources_mutex;

// Generous for 2,000 long paths; a larger file is not ours to trust.
constexpr std::uint64_t kMostListBytes = 16 * 1024 * 1024;

Result<fs::path> list_file() { return TRY(app_data_dir_path()) / std::string(kJobSourcesFileName); }

std::vector<std::string> read_list(const fs::path& file) {
  std::vector<std::string> lines;
  auto text = platform::read_regular_file(file, kMostListBytes, false);
  if (!text) return lines;
  std::size_t start = 0;
  while (start < text->size()) {
    std::size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    if (end > start && (*text)[start] == '/') lines.emplace_back(text->substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

Status remember_job_source(const fs::path& source) {
  // A path holding a newline would read back as two entries, so it is skipped, and the caller
  // still gets success.
  if (!source.is_absolute() || source.native().find('\n') != std::string::npos) return {};
  const fs::path file = TRY(list_file());
  std::lock_guard lock(sources_mutex);
  std::vector<std::string> lines = read_list(file);
  // Removing before appending keeps a path listed once and moves a repeated one to the newest
  // place, furthest from the cut below.
  std::erase(lines, source.native());
  lines.push_back(source.native());
  if (lines.size() > kMostJobSources) lines.erase(lines.begin(), lines.end() - kMostJobSources);
  std::string text;
  for (const auto& line : lines) text += line + '\n';
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  return platform::write_file_atomic(file, text, "tmp", 0600);
}

bool is_job_source(const fs::path& source) {
  if (!source.is_absolute()) return false;
  auto file = list_file();
  if (!file) return false;
  std::lock_guard lock(sources_mutex);
  const std::vector<std::string> lines = read_list(*file);
  return std::find(lines.begin(), lines.end(), source.native()) != lines.end();
}

}  // namespace tarvoni::app
