// A result folder's metadata.json as the host reads it: reopened from the history (clips kept
// only inside the folder), and read for the folder's description (render class, category, title).
// "$DIR" in the input stands for the result folder, which holds one clip and one thumbnail.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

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
  auto write = [&file](const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  };
  const std::string text = fuzz::with_folder(fuzz::as_text(data, size), folder);
  testing::FakeAppHandle app;
  // The same metadata with its "clips" member given twice, the same both times: a repeated member
  // sends the load through the metadata's value instead of writing the answer as it reads.
  std::optional<Result<CompactJsonText>> through_value;
  if (const auto value = parse_json(text); value && value->is_object() && value->contains("clips")) {
    const std::size_t brace = text.find('{');
    write(text.substr(0, brace + 1) + "\"clips\":" + (*value)["clips"].dump() + "," + text.substr(brace + 1));
    through_value = results::load_clip_results(app, file.string(), root.string());
  }
  write(text);
  const auto loaded = results::load_clip_results(app, file.string(), root.string());
  // Either way the same answer, or the same refusal.
  if (through_value && (loaded.has_value() != through_value->has_value() ||
                        (loaded ? loaded->text != (*through_value)->text : loaded.error() != through_value->error())))
    std::abort();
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
