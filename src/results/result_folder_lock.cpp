/*
 * Keeps one process-wide table of held folders under a mutex: lock_result_folder waits until its
 * key is absent and adds it, and the destructor erases it and wakes the waiters.
 */
#include "results/result_folder_lock.hpp"

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace tarvoni::results {

struct ResultFolderLock::Entry {
  std::string key;
};

namespace {

struct FolderTable {
  std::mutex mutex;
  std::condition_variable released;
  std::map<std::string, int> held;  // folder -> 1 while held (a set with waiting)
};

FolderTable& table() {
  static FolderTable* instance = new FolderTable;  // never destroyed: runs may end during exit
  return *instance;
}

}  // namespace

ResultFolderLock lock_result_folder(const std::filesystem::path& folder) {
  auto entry = std::make_shared<ResultFolderLock::Entry>();
  // This tidies the text only ("a/./b" becomes "a/b") and resolves no links, so callers must pass
  // the canonical path.
  entry->key = folder.lexically_normal().string();
  auto& t = table();
  std::unique_lock lock(t.mutex);
  // A thread that already holds the folder would wait here for itself.
  t.released.wait(lock, [&] { return !t.held.contains(entry->key); });
  t.held.emplace(entry->key, 1);
  return ResultFolderLock(std::move(entry));
}

ResultFolderLock::~ResultFolderLock() {
  if (!entry_) return;
  auto& t = table();
  {
    std::lock_guard lock(t.mutex);
    t.held.erase(entry_->key);
  }
  // Waiters for different folders share one condition variable, so waking just one could pick a
  // thread whose folder is still held.
  t.released.notify_all();
}

}  // namespace tarvoni::results
