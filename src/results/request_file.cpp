#include "results/request_file.hpp"

#include <fstream>
#include <utility>

#include "app/folders.hpp"
#include "core/os_error.hpp"
#include "core/random.hpp"

namespace tarvoni::results {

namespace fs = std::filesystem;

Result<RequestFile> RequestFile::write(const fs::path& folder, std::string_view text) {
  TRY_STATUS(app::create_dir_all(folder));
  RequestFile file(folder / (new_uuid_v4() + ".json"));
  std::ofstream out(file.path_, std::ios::binary | std::ios::trunc);
  if (!out) return fail(last_os_error_text());
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) return fail(last_os_error_text());
  return file;
}

RequestFile::RequestFile(RequestFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}

RequestFile::~RequestFile() {
  if (path_.empty()) return;
  std::error_code ignored;
  fs::remove(path_, ignored);
}

}  // namespace tarvoni::results
