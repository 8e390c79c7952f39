/*
 * Resolves a caption family name to an entry of the fixed font table, and measures how wide a text
 * is drawn. Widths come from a JSON file in the fonts folder, parsed into faces once and kept for
 * the life of the process. drawn_width picks the face nearest in weight, splits the text into code
 * points and sums their advances; the two name lookups read no file.
 */
#include "worker/media/caption_look.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/json.hpp"
#include "platform/atomic_file.hpp"

namespace tarvoni::worker {

namespace {

struct FaceMetrics {
  std::string family;
  int weight = 400;
  std::unordered_map<char32_t, double> advances;  // ems
  // Stays 0.5 when the file gives the face no advance for a printable ASCII character.
  double mean = 0.5;
};

using FolderMetrics = std::vector<FaceMetrics>;

constexpr std::uint64_t kMostMetricsBytes = 4 << 20;

FolderMetrics read_metrics(const std::string& fonts_dir) {
  FolderMetrics faces;
  const auto text =
      platform::read_regular_file(std::filesystem::path(fonts_dir) / kCaptionMetricsFile, kMostMetricsBytes);
  if (!text) return faces;
  const auto document = parse_json(*text);
  if (!document || !document->is_object() || !document->contains("faces") || !(*document)["faces"].is_array())
    return faces;
  for (const auto& entry : (*document)["faces"]) {
    if (!entry.is_object() || !entry.contains("family") || !entry["family"].is_string() ||
        !entry.contains("advances") || !entry["advances"].is_object())
      continue;
    FaceMetrics face;
    face.family = entry["family"].get<std::string>();
    if (entry.contains("weight") && entry["weight"].is_number_integer()) face.weight = entry["weight"].get<int>();
    double sum = 0;
    int printable = 0;  // of the ASCII letters, digits and marks
    for (const auto& [code, advance] : entry["advances"].items()) {
      char* end = nullptr;
      const unsigned long value = std::strtoul(code.c_str(), &end, 10);
      // The key must parse as a decimal number to its very end: "65" is kept as the letter A, ""
      // and "65x" are skipped.
      if (end == code.c_str() || *end != '\0' || !advance.is_number()) continue;
      face.advances[static_cast<char32_t>(value)] = advance.get<double>();
      // The space (0x20) is left out of the mean: A at 0.7, B at 0.6 and a space at 0.25 give
      // 0.65.
      if (value >= 0x21 && value < 0x7F) {
        sum += advance.get<double>();
        ++printable;
      }
    }
    if (face.advances.empty()) continue;
    if (printable > 0) face.mean = sum / printable;
    faces.push_back(std::move(face));
  }
  return faces;
}

// The folder's metrics, read once per folder.
std::shared_ptr<const FolderMetrics> metrics_of(const std::string& fonts_dir) {
  static std::mutex lock;
  static std::map<std::string, std::shared_ptr<const FolderMetrics>> known;
  const std::lock_guard guard(lock);
  auto& entry = known[fonts_dir];
  // A folder without usable metrics is kept as an empty list too, so a file added later is not
  // seen until a restart. The lock is held during the read, so threads asking together share one
  // parse.
  if (!entry) entry = std::make_shared<const FolderMetrics>(read_metrics(fonts_dir));
  return entry;
}

// The code points of UTF-8 text; a byte that starts no character stands for itself.
std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> points;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    if (length == 0 || at + length > text.size()) {
      points.push_back(lead);
      ++at;
      continue;
    }
    // The mask drops the length bits of the lead byte: C3 A9 gives C3 & 1F = 3, then 3 << 6 | 29 =
    // E9, the code point of é.
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    points.push_back(value);
    at += length;
  }
  return points;
}

}  // namespace

const CaptionFont& caption_font(std::string_view family) {
  for (const auto& font : kCaptionFonts)
    if (font.family == family) return font;
  return kFallbackCaptionFont;
}

// Returns the table's own spelling, which the case-sensitive caption_font and drawn_width can then
// match: "montserrat" becomes "Montserrat". Only A to Z are folded, so the locale has no say.
std::string_view shipped_caption_family(std::string_view family) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (const auto& font : kCaptionFonts)
    if (std::ranges::equal(font.family, family, [&](char a, char b) { return lower(a) == lower(b); }))
      return font.family;
  return kDefaultCaptionFont;
}

std::optional<double> drawn_width(const std::string& fonts_dir, std::string_view family, int weight,
                                  std::string_view text, double pixels) {
  const auto metrics = metrics_of(fonts_dir);
  const FaceMetrics* nearest = nullptr;
  // Strictly nearer wins, so on a tie the face listed first in the file stays: asked for 600 with
  // 500 and 700 present, the earlier of the two.
  for (const auto& face : *metrics)
    if (face.family == family && (!nearest || std::abs(face.weight - weight) < std::abs(nearest->weight - weight)))
      nearest = &face;
  if (!nearest) return std::nullopt;
  double ems = 0;
  for (const char32_t c : code_points(text)) {
    const auto found = nearest->advances.find(c);
    ems += found != nearest->advances.end() ? found->second : nearest->mean;
  }
  // Advances of 0.7 and 0.6 ems at 50 pixels give 65. Empty text gives 0, not nothing, once a face
  // is found.
  return ems * pixels;
}

}  // namespace tarvoni::worker
