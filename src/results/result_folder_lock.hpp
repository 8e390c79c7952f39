#pragma once
// Runs that rewrite one result folder's metadata.json (re-render, review, version restore) take
// that folder's lock for as long as their worker runs, so two of them never read and rewrite the
// file at the same time (which would lose one run's change). Folders are told apart by their
// canonical path; the lock of a folder nobody holds is forgotten.
#include <filesystem>
#include <memory>

namespace tarvoni::results {

class ResultFolderLock {
 public:
  ResultFolderLock(ResultFolderLock&&) noexcept = default;
  ResultFolderLock& operator=(ResultFolderLock&&) noexcept = default;
  ~ResultFolderLock();

 private:
  friend ResultFolderLock lock_result_folder(const std::filesystem::path& folder);
  struct Entry;
  explicit ResultFolderLock(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
  std::shared_ptr<Entry> entry_;
};

// Blocks until no other run holds the folder.
ResultFolderLock lock_result_folder(const std::filesystem::path& folder);

}  // namespace tarvoni::results
