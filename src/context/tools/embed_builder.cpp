#include "context/tools/embed_builder.hpp"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include <brotli/encode.h>

#include "core/base64.hpp"
#include "core/hashing.hpp"
#include "core/media_types.hpp"

namespace tarvoni::context::build {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

Result<std::string> read_whole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("cannot read " + file.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

Result<std::string> brotli_compress(std::string_view bytes, int quality) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 64, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    return fail("Brotli compression failed");
  out.resize(size);
  return out;
}

// Attributes of one tag: name (lower case) to value; a bare attribute has an empty value.
std::vector<std::pair<std::string, std::string>> attributes(const std::string& tag) {
  static const std::regex attribute(
      R"re(([A-Za-z_:][-A-Za-z0-9_:.]*)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'=<>`]+)))?)re");
  std::vector<std::pair<std::string, std::string>> out;
  auto begin = tag.find_first_of(" \t\r\n/");
  if (begin == std::string::npos) return out;
  std::string rest = tag.substr(begin);
  for (std::sregex_iterator it(rest.begin(), rest.end(), attribute), end; it != end; ++it) {
    const auto& m = *it;
    std::string value = m[2].matched ? m[2].str() : m[3].matched ? m[3].str() : m[4].str();
    out.emplace_back(lower(m[1].str()), value);
  }
  return out;
}

std::string attribute_value(const std::vector<std::pair<std::string, std::string>>& attrs, std::string_view name) {
  for (const auto& [key, value] : attrs)
    if (key == name) return value;
  return {};
}

// A document's reference as a table path.
std::string table_path(std::string reference) {
  if (auto cut = reference.find_first_of("?#"); cut != std::string::npos) reference.resize(cut);
  if (reference.starts_with("./")) reference.erase(0, 1);
  if (!reference.starts_with("/")) reference.insert(reference.begin(), '/');
  return reference;
}

}  // namespace

std::string script_digest(std::string_view bytes) {
  const auto digest = sha256_bytes(bytes);
  return "'sha256-" + base64_encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size())) +
         "'";
}

ScriptTags find_script_tags(std::string_view html) {
  ScriptTags tags;
  static const std::regex tag_pattern(R"(<(script|link)\b[^>]*>)", std::regex::icase);
  const std::string text(html);
  for (std::sregex_iterator it(text.begin(), text.end(), tag_pattern), end; it != end; ++it) {
    const std::string tag = it->str();
    const auto attrs = attributes(tag);
    if (lower((*it)[1].str()) == "script") {
      if (lower(attribute_value(attrs, "type")) == "module" && !attribute_value(attrs, "src").empty())
        tags.module_scripts.push_back(table_path(attribute_value(attrs, "src")));
    } else if (lower(attribute_value(attrs, "rel")) == "modulepreload" && !attribute_value(attrs, "href").empty()) {
      tags.module_preloads.push_back(table_path(attribute_value(attrs, "href")));
    }
  }
  return tags;
}

Result<BuiltTable> build_table(const fs::path& dist, int quality) {
  std::error_code ec;
  if (!fs::is_directory(dist, ec)) return fail("interface build folder not found: " + dist.string());
  BuiltTable table;
  std::vector<std::pair<std::string, std::string>> raw;  // path, bytes
  for (fs::recursive_directory_iterator it(dist, ec), end; it != end; it.increment(ec)) {
    if (ec) return fail("cannot list " + dist.string() + ": " + ec.message());
    if (!it->is_regular_file(ec)) continue;
    const auto relative = fs::relative(it->path(), dist, ec).generic_string();
    auto bytes = TRY(read_whole(it->path()));
    raw.emplace_back("/" + relative, std::move(bytes));
  }
  if (ec) return fail("cannot list " + dist.string() + ": " + ec.message());
  std::sort(raw.begin(), raw.end());

  auto find = [&](std::string_view path) -> const std::string* {
    auto it = std::lower_bound(raw.begin(), raw.end(), path,
                               [](const auto& entry, std::string_view key) { return entry.first < key; });
    return it != raw.end() && it->first == path ? &it->second : nullptr;
  };
  const std::string* index = find("/index.html");
  const std::string* splash = find("/splash.html");
  if (!index || !splash) return fail("the interface build lacks index.html or splash.html");
  const auto index_tags = find_script_tags(*index);
  const auto splash_tags = find_script_tags(*splash);
  if (index_tags.module_scripts.size() != 1 || splash_tags.module_scripts.size() != 1)
    return fail("index.html and splash.html must each load exactly one module script");
  std::string shared;
  for (const auto& preload : index_tags.module_preloads)
    if (std::find(splash_tags.module_preloads.begin(), splash_tags.module_preloads.end(), preload) !=
        splash_tags.module_preloads.end()) {
      shared = preload;
      break;
    }
  if (shared.empty()) return fail("index.html and splash.html preload no common shared chunk");
  const std::array<std::string, 3> scripts = {shared, index_tags.module_scripts[0], splash_tags.module_scripts[0]};
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    const std::string* bytes = find(scripts[i]);
    if (!bytes) return fail("script not in the interface build: " + scripts[i]);
    table.script_digests[i] = script_digest(*bytes);
  }

  for (auto& [path, bytes] : raw) {
    BuiltFile file;
    file.path = path;
    file.content_type = std::string(media_type_for(path));
    file.size = bytes.size();
    file.compressed = TRY(brotli_compress(bytes, quality));
    table.files.push_back(std::move(file));
  }
  return table;
}

namespace {

// A C++ string literal for any text.
std::string literal(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\%03o", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

std::string generated_source(const BuiltTable& table) {
  std::string out;
  out.reserve(64 * 1024 + table.files.size() * 1024);
  out += "// Generated at build time from the interface build. Do not edit.\n";
  out += "#include <array>\n#include <cstdint>\n\n#include \"context/embedded_files.hpp\"\n\n";
  out += "namespace tarvoni::context {\nnamespace {\n\n";
  for (std::size_t i = 0; i < table.files.size(); ++i) {
    const auto& file = table.files[i];
    out += "// " + file.path + "\n";
    out += "alignas(16) const std::uint8_t kFile" + std::to_string(i) + "[] = {";
    for (std::size_t b = 0; b < file.compressed.size(); ++b) {
      if (b % 24 == 0) out += "\n";
      out += std::to_string(static_cast<unsigned char>(file.compressed[b]));
      out += ',';
    }
    if (file.compressed.empty()) out += "0";
    out += "\n};\n";
  }
  out += "\nconst EmbeddedFile kFiles[] = {\n";
  for (std::size_t i = 0; i < table.files.size(); ++i) {
    const auto& file = table.files[i];
    out += "    {" + literal(file.path) + ", " + literal(file.content_type) + ", {kFile" + std::to_string(i) + ", " +
           std::to_string(file.compressed.size()) + "}, " + std::to_string(file.size) + "},\n";
  }
  out += "};\n\nconst EmbeddedAssets kAssets{\n    kFiles,\n    {";
  for (std::size_t i = 0; i < table.script_digests.size(); ++i) {
    if (i) out += ", ";
    out += literal(table.script_digests[i]);
  }
  out += "}};\n\n}  // namespace\n\nconst EmbeddedAssets& embedded_interface() { return kAssets; }\n\n";
  out += "}  // namespace tarvoni::context\n";
  return out;
}

}  // namespace tarvoni::context::build
