// A result folder's metadata.json as the host reads it: reopened from the history (clips kept
// only inside the folder), and read for the folder's description (render class, category, title).
// "$DIR" in the input stands for the result folder, which holds one clip and one thumbnail.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/output_naming.hpp"
#include "fuzz/fuzz_input.hpp"
#include "results/clip_results.hpp"
#include "support/fake_app_handle.hpp"

using namespace tarvoni;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path root = [] {
    const fs::path r = fuzz::private_home() / "results";
    fs::create_directories(r / "result");
    std::ofstream(r / "result" / "clip-01.mp4") << "clip";
    std::ofstream(r / "result" / "clip-01.jpg") << "jpg";
    std::ofstream(r / "outside.mp4") << "outside";
    return r;
  }();
  const fs::path folder = root / "result";
  const fs::path file = folder / "metadata.json";
  {
    const std::string text = fuzz::with_folder(fuzz::as_text(data, size), folder);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  testing::FakeAppHandle app;
  const auto loaded = results::load_clip_results(app, file.string(), root.string());
  if (loaded) {
    // The answer is the compact, sorted text of a result with clips, whichever way it was written.
    const Json value = Json::parse(loaded->text);
    if (!value.is_object() || !value["clips"].is_array() || value["clips"].empty()) std::abort();
    if (value.dump() != loaded->text) std::abort();
  } else if (loaded.error().empty()) {
    std::abort();
  }
  const Json description = app::read_result_description(folder);
  (void)app::render_class_of(description);
  (void)app::edit_cache_key(folder, root / "moved");
  return 0;
}
