#pragma once
// Small helpers shared by the fuzz harnesses: the input as text, split into parts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace tarvoni::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The parts of the text between separators (a last part without one included).
inline std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return parts;
}

// The first byte as a small choice, and the rest: lets one harness cover a parser's variants.
struct Choice {
  std::uint8_t value = 0;
  std::string_view rest;
};
inline Choice take_choice(std::string_view text) {
  if (text.empty()) return {};
  return {static_cast<std::uint8_t>(text.front()), text.substr(1)};
}

// A private home for harnesses that reach the user's folders: HOME and the XDG folders (and
// LOCALAPPDATA) point into a fresh folder for the life of the process, removed at exit.
inline const std::filesystem::path& private_home() {
  static const std::filesystem::path home = [] {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("tarvoni-fuzz-home-" + std::to_string(::getpid()));
    fs::remove_all(root);
    for (const char* sub : {"config", "data", "cache", "local", "Videos"}) fs::create_directories(root / sub);
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    ::setenv("LOCALAPPDATA", (root / "local").c_str(), 1);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(private_home(), ignored);
    });
    return root;
  }();
  return home;
}

// The text with every "$DIR" replaced by `folder`: corpus files name paths inside the harness's
// own folder this way.
inline std::string with_folder(std::string_view text, const std::filesystem::path& folder) {
  std::string out;
  const std::string name = folder.string();
  while (true) {
    const auto at = text.find("$DIR");
    out.append(text.substr(0, at));
    if (at == std::string_view::npos) break;
    out += name;
    text.remove_prefix(at + 4);
  }
  return out;
}

}  // namespace tarvoni::fuzz
