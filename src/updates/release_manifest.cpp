/*
 * Turns manifest bytes into typed release data and holds it to the rules for versions, components,
 * sizes and addresses. Parsing checks only shape and types, so validate_release_metadata has to
 * follow; it takes each file through the path and address rules, then applies the rules that span
 * files. The first violated rule ends the check with its message. Whether the running program is
 * new enough is a separate question, answered by check_required_versions. No state is kept between
 * calls.
 */
#include "updates/release_manifest.hpp"

#include <algorithm>
#include <set>

#include "core/url.hpp"

namespace tarvoni::updates {

namespace {

constexpr std::string_view kInvalidMetadata = "Update metadata tidak valid.";

bool ascii_iequal(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

bool is_hex64(std::string_view text) {
  return text.size() == 64 && std::ranges::all_of(text, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// A key that is absent or null.
bool absent(const Json& object, const char* key) { return !object.contains(key) || object.at(key).is_null(); }

// bad separates a wrong type from an absent value, as both return nothing. It is set but not
// cleared here, so the caller must start it at false.
std::optional<std::string> optional_text(const Json& object, const char* key, bool& bad) {
  if (absent(object, key)) return std::nullopt;
  if (!object.at(key).is_string()) {
    bad = true;
    return std::nullopt;
  }
  return object.at(key).get<std::string>();
}

bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// Apart from the digest, everything must match exactly, including the order of dependencies and
// the spelling of path, which is not normalised here.
bool same_update_file(const UpdateFile& a, const UpdateFile& b) {
  return a.path == b.path && a.size == b.size && a.url == b.url && a.required_version == b.required_version &&
         a.dependencies == b.dependencies && ascii_iequal(a.sha256, b.sha256);
}

OrderedJson update_file_json(const UpdateFile& file) {
  OrderedJson out = OrderedJson::object();
  out["path"] = file.path;
  out["sha256"] = file.sha256;
  out["size"] = file.size;
  out["url"] = file.url;
  // Written as null rather than left out, so the object has the same keys in each case;
  // optional_text reads null back as no value.
  out["required_version"] = file.required_version ? OrderedJson(*file.required_version) : OrderedJson(nullptr);
  out["dependencies"] = file.dependencies;
  return out;
}

std::optional<UpdateFile> update_file_from_json(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  for (const char* key : {"path", "sha256", "url"})
    if (!value.contains(key) || !value.at(key).is_string()) return std::nullopt;
  // A negative number or one written as 5.0 is not of the unsigned type and is refused, so the
  // conversion below cannot wrap.
  if (!value.contains("size") || !value.at("size").is_number_unsigned()) return std::nullopt;
  UpdateFile file{.path = value.at("path").get<std::string>(),
                  .sha256 = value.at("sha256").get<std::string>(),
                  .size = value.at("size").get<std::uint64_t>(),
                  .url = value.at("url").get<std::string>()};
  bool bad = false;
  file.required_version = optional_text(value, "required_version", bad);
  if (bad) return std::nullopt;
  // The key may be missing, which leaves the list empty, but null is refused here, unlike for
  // required_version.
  if (value.contains("dependencies")) {
    const Json& dependencies = value.at("dependencies");
    if (!dependencies.is_array()) return std::nullopt;
    for (const Json& dependency : dependencies) {
      if (!dependency.is_string()) return std::nullopt;
      file.dependencies.push_back(dependency.get<std::string>());
    }
  }
  return file;
}

Result<ReleaseMetadata> parse_release_metadata(std::string_view bytes) {
  auto parsed = parse_json_strict(bytes);
  if (!parsed || !parsed->is_object()) return fail(std::string(kInvalidMetadata));
  const Json& object = *parsed;
  for (const char* key : {"version", "minimum_supported_version"})
    if (!object.contains(key) || !object.at(key).is_string()) return fail(std::string(kInvalidMetadata));
  if (!object.contains("mandatory") || !object.at("mandatory").is_boolean()) return fail(std::string(kInvalidMetadata));
  if (!object.contains("files") || !object.at("files").is_array()) return fail(std::string(kInvalidMetadata));

  ReleaseMetadata release{.version = object.at("version").get<std::string>(),
                          .minimum_supported_version = object.at("minimum_supported_version").get<std::string>(),
                          .mandatory = object.at("mandatory").get<bool>()};
  for (const Json& entry : object.at("files")) {
    auto file = update_file_from_json(entry);
    if (!file) return fail(std::string(kInvalidMetadata));
    release.files.push_back(std::move(*file));
  }
  if (!absent(object, "release_notes")) {
    const Json& notes = object.at("release_notes");
    if (notes.is_string()) {
      release.notes_text = notes.get<std::string>();
    } else if (notes.is_array()) {
      std::vector<std::string> items;
      for (const Json& item : notes) {
        if (!item.is_string()) return fail(std::string(kInvalidMetadata));
        items.push_back(item.get<std::string>());
      }
      release.notes_list = std::move(items);
    } else {
      return fail(std::string(kInvalidMetadata));
    }
  }
  bool bad = false;
  release.published_at = optional_text(object, "published_at", bad);
  if (bad) return fail(std::string(kInvalidMetadata));
  return release;
}

Result<std::string> validate_component_path(std::string_view path) {
  const std::string invalid = "Path komponen update tidak valid.";
  if (path.empty() || path.find('\\') != std::string_view::npos) return fail(invalid);
  if (path.front() == '/') return fail(invalid);
  // A drive or scheme-like prefix ("C:", "file:") is not a relative path.
  if (path.find(':') != std::string_view::npos) return fail(invalid);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // With a trailing slash start ends up equal to the size, which substr accepts and answers with
  // an empty part. Empty and "." parts are dropped, so "./bin//worker" becomes "bin/worker".
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::string_view part =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // Refused even where it would cancel out, as in "bin/../tarvoni", so no path is ever resolved
    // upwards.
    if (part == "..") return fail(invalid);
    if (!part.empty() && part != ".") parts.push_back(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (parts.empty()) return fail(invalid);
  std::string normalised;
  for (std::string_view part : parts) {
    if (!normalised.empty()) normalised += '/';
    normalised += part;
  }
  // The comparison is exact and case-sensitive, so "Bin/worker" is refused. Callers can rely on a
  // returned path being one of kAllowedComponents.
  if (std::ranges::find(kAllowedComponents, std::string_view(normalised)) == std::end(kAllowedComponents))
    return fail("Komponen update tidak diizinkan: " + normalised);
  return normalised;
}

Result<CheckedUrl> check_update_url(std::string_view url, std::string_view label, std::string_view host) {
  const std::string wrong_host = std::string(label) + " harus berasal dari " + std::string(host) + ".";
  const std::string invalid = std::string(label) + " tidak valid.";
  // Only plain printable ASCII without backslashes, so that this check and the HTTP client read
  // the same host out of the text.
  if (std::ranges::any_of(url, [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u >= 0x7f || c == '\\';
      }))
    return fail(invalid);
  auto parsed = parse_web_url(url);
  if (!parsed) return fail(invalid);
  if (parsed->scheme != "https" || !parsed->host || *parsed->host != host) return fail(wrong_host);
  // The '@' test covers the whole text, so one in the path is refused as well as one before the
  // host.
  if (parsed->has_credentials || parsed->has_fragment || url.find('@') != std::string_view::npos) return fail(invalid);
  return CheckedUrl{.path = parsed->path, .has_query = parsed->has_query};
}

Status check_component_url(std::string_view url, std::string_view version, std::string_view normalised_path,
                           std::string_view host) {
  // check_update_url parses the address again; doing it here first gives an unreadable address its
  // own message.
  if (!parse_web_url(url)) return fail("URL komponen update tidak valid.");
  const CheckedUrl checked = TRY(check_update_url(url, "Komponen update", host));
  // For version "1.2.0" and path "bin/worker" this is
  // "/zedodavivir/releases/1.2.0/components/bin/worker". Both parts are used as given, so the path
  // must already be normalised.
  const std::string expected =
      "/zedodavivir/releases/" + std::string(version) + "/components/" + std::string(normalised_path);
  if (checked.path != expected || checked.has_query) return fail("URL komponen update tidak sesuai versi atau path.");
  return {};
}

Status validate_release_metadata(const ReleaseMetadata& release, std::string_view host) {
  const ReleaseVersion version = TRY(parse_release_version(release.version));
  const ReleaseVersion minimum = TRY(parse_release_version(release.minimum_supported_version));
  if (minimum > version) return fail("Minimum supported version melebihi versi terbaru.");
  // Four is the number of allowed components, and duplicates are refused below, so a longer list
  // could not be valid.
  if (release.files.empty() || release.files.size() > 4)
    return fail("Manifest komponen update kosong atau terlalu besar.");

  std::vector<std::string> normalised_paths;
  std::uint64_t total = 0;
  for (const UpdateFile& file : release.files) {
    const std::string path = TRY(validate_component_path(file.path));
    // Paths are compared after normalisation, so "bin/worker" and "./bin/worker" count as the same
    // component.
    if (std::ranges::find(normalised_paths, path) != normalised_paths.end())
      return fail("Komponen update duplikat: " + path);
    normalised_paths.push_back(path);
    if (!is_hex64(file.sha256)) return fail("Checksum update tidak valid.");
    if (file.size < 1 || file.size > kMaxComponentBytes) return fail("Ukuran komponen update tidak valid: " + path);
    // Unsigned addition wraps on overflow, and a wrapped sum is smaller than the total it started
    // from; this must be tested before total is changed.
    if (total + file.size < total) return fail("Ukuran update melebihi batas.");
    total += file.size;
    TRY_STATUS(check_component_url(file.url, release.version, path, host));
    if (file.required_version) {
      const ReleaseVersion required = TRY(parse_release_version(*file.required_version));
      if (required > version) return fail("required_version komponen tidak valid: " + path);
    }
    for (const std::string& dependency : file.dependencies) TRY(validate_component_path(dependency));
  }
  // The bound is inclusive: two components of 1 GiB each reach 2,147,483,648 exactly and pass,
  // while a third of even one byte fails.
  if (total > kMaxReleaseBytes) return fail("Ukuran total update melebihi batas.");
  if (std::ranges::find(normalised_paths, std::string(kProgramComponent)) == normalised_paths.end())
    return fail("Manifest update wajib memuat " + std::string(kProgramComponent) +
                " agar versi aplikasi tetap sinkron.");
  // A second pass is needed because a dependency may name a component listed later in the
  // manifest.
  for (const UpdateFile& file : release.files)
    for (const std::string& dependency : file.dependencies)
      if (std::ranges::find(normalised_paths, dependency) == normalised_paths.end())
        return fail("Dependency komponen tidak ada dalam manifest: " + dependency);

  std::vector<std::string> notes;
  if (release.notes_text) notes.push_back(*release.notes_text);
  // Parsing fills at most one of the two; if both were set, the list would win, as it does in
  // release_notes_list.
  if (release.notes_list) notes = *release.notes_list;
  // Sizes count bytes, not characters: a note of 500 bytes passes, and fewer characters fit when
  // they take several bytes each in UTF-8.
  if (notes.size() > 20 || std::ranges::any_of(notes, [](const std::string& note) { return note.size() > 500; }))
    return fail("Release notes update terlalu besar.");
  return {};
}

Status check_required_versions(const std::vector<UpdateFile>& files, const ReleaseVersion& running) {
  for (const UpdateFile& file : files) {
    if (!file.required_version) continue;
    const ReleaseVersion required = TRY(parse_release_version(*file.required_version));
    // An equal version is enough. The first component that needs more ends the check and is named
    // in the message.
    if (running < required)
      return fail("Komponen " + file.path + " membutuhkan Tarvoni " + *file.required_version +
                  " atau lebih baru. Gunakan installer recovery.");
  }
  return {};
}

std::vector<std::string> release_notes_list(const ReleaseMetadata& release) {
  if (release.notes_list) return *release.notes_list;
  // all_of is true for an empty text, so that gives an empty list too. The items of a list are
  // passed on unchanged above, blank ones included.
  if (release.notes_text && !std::ranges::all_of(*release.notes_text, is_white_space)) return {*release.notes_text};
  return {};
}

}  // namespace tarvoni::updates
