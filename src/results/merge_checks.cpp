/*
 * Turns one merge item from JSON into a settled form, or gives the first error it meets.
 * normalize_merge_item reads members through number_member and text_member, fills in defaults and
 * checks ranges, and only then lets validate_merge_clip touch the file system. The character scan
 * for file names stands apart: it only reports what it finds and changes nothing. No state is kept
 * between calls.
 */
#include "results/merge_checks.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <system_error>

#include "app/approved_folders.hpp"
#include "core/path_containment.hpp"
#include "core/utf8.hpp"
#include "results/canonical_path.hpp"

namespace tarvoni::results {

namespace fs = std::filesystem;

namespace {

std::optional<double> number_member(const Json& item, const char* name) {
  // An item that is not an object reads as if each member were absent, so normalize_merge_item
  // rejects it for its missing path.
  if (!item.is_object()) return std::nullopt;
  const auto member = item.find(name);
  if (member == item.end() || !member->is_number()) return std::nullopt;
  return member->get<double>();
}

std::optional<std::string> text_member(const Json& item, const char* name) {
  if (!item.is_object()) return std::nullopt;
  const auto member = item.find(name);
  if (member == item.end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

// Both bounds are included, so a zoom of exactly 1 or 3 passes, while NaN and the infinities fail.
bool within(double value, double low, double high) { return std::isfinite(value) && value >= low && value <= high; }

}  // namespace

Result<Json> normalize_merge_item(const fs::path& render_dir, const Json& item) {
  const auto path = text_member(item, "path");
  if (!path) return fail("Path klip merge tidak valid.");

  const double start = number_member(item, "start").value_or(0.0);
  const auto end = number_member(item, "end");
  // A missing end is accepted; a given one must lie strictly after start, so start 2 with end 2
  // fails, and so does end 0 with start left at its default of 0.
  if (!std::isfinite(start) || start < 0 || (end && (!std::isfinite(*end) || *end <= start)))
    return fail("Trim klip merge tidak valid.");

  const std::string layout = text_member(item, "layout").value_or("fit");
  const std::string transition = text_member(item, "transition").value_or("");
  if ((layout != "fit" && layout != "fill") || (!transition.empty() && transition != "cut" && transition != "fade"))
    return fail("Pengaturan layout/transisi klip merge tidak valid.");

  const double zoom = number_member(item, "crop_zoom").value_or(1.0);
  const double pan_x = number_member(item, "crop_pan_x").value_or(0.0);
  const double pan_y = number_member(item, "crop_pan_y").value_or(0.0);
  const double gain = number_member(item, "audio_gain_db").value_or(0.0);
  if (!within(zoom, 1, 3) || !within(pan_x, -1, 1) || !within(pan_y, -1, 1) || !within(gain, -24, 12))
    return fail("Pengaturan crop/audio klip merge melewati batas aman.");

  const fs::path clip = TRY(validate_merge_clip(render_dir, *path));
  const std::string clip_text = clip.string();
  // A JSON string has to be UTF-8 to be written out, and file names on Linux may hold other bytes.
  // The test is on the resolved path because that is the text stored in the answer.
  if (!is_valid_utf8(clip_text)) return fail("Path klip merge tidak valid.");

  Json normalised = Json::object();
  normalised["path"] = clip_text;
  normalised["start"] = start;
  normalised["end"] = end ? Json(*end) : Json(nullptr);
  normalised["layout"] = layout;
  normalised["transition"] = transition;
  normalised["crop_zoom"] = zoom;
  normalised["crop_pan_x"] = pan_x;
  normalised["crop_pan_y"] = pan_y;
  normalised["audio_gain_db"] = gain;
  return normalised;
}

Result<fs::path> validate_merge_clip(const fs::path& render_dir, std::string_view clip_path) {
  auto clip = canonical_path(fs::path(std::string(clip_path)));
  if (!clip) return fail("Klip tidak ditemukan.");
  std::error_code error;
  // Containment is tested on the canonical path, so ".." or a link is judged by where it leads. A
  // failing file status gives false here rather than throwing.
  if (!path_is_within(*clip, render_dir) || !fs::is_regular_file(*clip, error))
    return fail("Klip harus berada di folder render aktif.");
  if (lowered_extension(*clip) != "mp4") return fail("Merge hanya menerima file MP4.");
  return *clip;
}

bool sanitize_file_name_chars(std::string_view text) {
  // The decoding below takes each length from the lead byte alone, which works only on valid
  // UTF-8.
  const std::string valid = utf8_lossy(text);
  for (std::size_t i = 0; i < valid.size();) {
    const auto lead = static_cast<unsigned char>(valid[i]);
    char32_t scalar = 0;
    std::size_t length = 1;
    if (lead < 0x80) {
      scalar = lead;
    } else if ((lead >> 5) == 0x6) {
      scalar = lead & 0x1F;
      length = 2;
    } else if ((lead >> 4) == 0xE) {
      scalar = lead & 0x0F;
      length = 3;
    } else {
      scalar = lead & 0x07;
      length = 4;
    }
    // Whole code points are compared, not bytes: C2 85 gives (2 << 6) | 5 = U+0085, a control
    // character, while C3 85 gives U+00C5, a plain letter, although both end in the same byte.
    for (std::size_t k = 1; k < length && i + k < valid.size(); ++k)
      scalar = (scalar << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
    i += length;
    if (scalar <= 0x1F || (scalar >= 0x7F && scalar <= 0x9F)) return true;
    // Without the limit of 0x80 the cast could cut a larger code point down to a listed character:
    // U+013C would become 0x3C, which is "<".
    if (scalar < 0x80 && std::string_view("<>:\"/\\|?*").find(static_cast<char>(scalar)) != std::string_view::npos)
      return true;
  }
  return false;
}

}  // namespace tarvoni::results
