#pragma once
// Build-time side of the embedded interface: reads the interface build folder, compresses every
// file with Brotli, finds the three script digests from the HTML documents, and writes the C++
// source that holds the table.
#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tarvoni::context::build {

struct BuiltFile {
  std::string path;  // "/assets/x.js"
  std::string content_type;
  std::string compressed;
  std::size_t size = 0;
};

struct BuiltTable {
  std::vector<BuiltFile> files;  // sorted by path
  // "'sha256-<Base64>'" of the shared chunk, the main script and the splash script.
  std::array<std::string, 3> script_digests;
};

// "'sha256-<Base64 of the SHA-256 of the bytes>'".
std::string script_digest(std::string_view bytes);

struct ScriptTags {
  std::vector<std::string> module_scripts;   // src of <script type="module">
  std::vector<std::string> module_preloads;  // href of <link rel="modulepreload">
};
// The module scripts and module preloads of an HTML document, as table paths.
ScriptTags find_script_tags(std::string_view html);

// The table of a build folder ("index.html" and "splash.html" must be there, each with one module
// script, and both preloading the shared chunk).
Result<BuiltTable> build_table(const std::filesystem::path& dist, int quality = 11);

// The generated C++ source defining `tarvoni::context::embedded_interface()`.
std::string generated_source(const BuiltTable& table);

}  // namespace tarvoni::context::build
