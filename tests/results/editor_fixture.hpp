#pragma once
// The bench of the editor's runs: the fake worker as the installed worker, and a finished result
// (metadata.json, a clip file) inside the default render output root.
#include <filesystem>
#include <string>
#include <vector>

#include "processing/oneshot_fixture.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::results::test {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class EditorRunTest : public processing::test::OneShotTest {
 protected:
  fs::path root() const { return home.videos() / "Zedodavivir"; }
  fs::path result_folder() const { return root() / "CPU_ONLY" / "uncategorized" / "Judul"; }
  // metadata.json with clips 1..n, each with its clip file.
  fs::path make_result(int clips = 2) const {
    Json list = Json::array();
    for (int i = 1; i <= clips; ++i) {
      const fs::path clip = result_folder() / ("clip-0" + std::to_string(i) + ".mp4");
      testing::write_text(clip, "previous clip " + std::to_string(i));
      list.push_back({{"clip", i}, {"path", clip.string()}, {"start", 1.0 * i}, {"end", 5.0 * i}});
    }
    const fs::path metadata = result_folder() / "metadata.json";
    testing::write_text(metadata, Json{{"clips", list}, {"title", "Judul"}}.dump());
    return fs::canonical(metadata);
  }
  std::vector<fs::path> files_in(const fs::path& folder) const {
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) found.push_back(entry.path());
    return found;
  }
};

}  // namespace tarvoni::results::test
