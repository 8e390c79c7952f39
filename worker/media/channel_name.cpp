#include "worker/media/channel_name.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "core/utf8.hpp"
#include "worker/media/caption_look.hpp"
#include "worker/media/filter_escape.hpp"

namespace tarvoni::worker {

namespace {

constexpr std::string_view kNameFamily = "Montserrat";
constexpr int kNameWeight = 700;
constexpr std::string_view kNameFontFile = "montserrat-700.ttf";
constexpr double kMargin = 0.04;  // of the width and of the height, as the logo's
constexpr double kSize = 0.045;   // of the picture's shorter side
// The share of the width the name may take: the width less both margins, the logo (a sixth of the
// width) and a margin between them.
constexpr double kRoom = 1.0 - 3 * kMargin - 1.0 / 6.0;
// Without the face's metrics, a generous guess of the mean advance of bold text, in ems.
constexpr double kGuessedAdvance = 0.62;

double line_width(const std::string& line, const ChannelNameLook& look, const std::string& fonts_dir, double pixels) {
  if (!look.font_file.empty())
    if (const auto measured = drawn_width(fonts_dir, kNameFamily, kNameWeight, line, pixels)) return *measured;
  return static_cast<double>(utf8_length(line)) * kGuessedAdvance * pixels;
}

// The name split at the space nearest its middle, or nothing when it has no space inside.
std::optional<std::pair<std::string, std::string>> two_lines(const std::string& name) {
  std::optional<std::size_t> best;
  const std::size_t middle = name.size() / 2;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (name[i] == ' ' && (!best || std::labs(static_cast<long>(i) - static_cast<long>(middle)) <
                                        std::labs(static_cast<long>(*best) - static_cast<long>(middle))))
      best = i;
  if (!best) return std::nullopt;
  return std::pair{std::string(trim_unicode(std::string_view(name).substr(0, *best))),
                   std::string(trim_unicode(std::string_view(name).substr(*best + 1)))};
}

}  // namespace

std::string channel_name_text(std::string_view name) {
  std::string text;
  text.reserve(name.size());
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    text.push_back(byte < 0x20 || byte == 0x7f ? ' ' : c);
  }
  return std::string(trim_unicode(utf8_lossy(text)));
}

ChannelNameLook channel_name_look(const std::string& name, const std::string& fonts_dir, int width, int height,
                                  std::string_view logo_position) {
  ChannelNameLook look;
  std::error_code error;
  if (!fonts_dir.empty() && std::filesystem::is_regular_file(std::filesystem::path(fonts_dir) / kNameFontFile, error))
    look.font_file = (std::filesystem::path(fonts_dir) / kNameFontFile).string();
  look.right_side = logo_position == "top_left";
  double pixels = std::max(8.0, std::min(width, height) * kSize);
  const double room = width * kRoom;
  look.text = name;
  double widest = line_width(name, look, fonts_dir, pixels);
  if (widest > room) {
    if (const auto lines = two_lines(name)) {
      look.text = lines->first + "\n" + lines->second;
      widest = std::max(line_width(lines->first, look, fonts_dir, pixels),
                        line_width(lines->second, look, fonts_dir, pixels));
    }
  }
  if (widest > room) pixels *= room / widest;
  look.pixels = std::max(1.0, std::floor(pixels));
  return look;
}

std::string channel_name_filter(const ChannelNameLook& look, const std::string& text_file) {
  const int size = static_cast<int>(look.pixels);
  const int border = std::max(1, static_cast<int>(std::lround(look.pixels / 14)));
  std::string filter = "drawtext=textfile=" + graph_escape(text_file);
  if (!look.font_file.empty()) filter += ":fontfile=" + graph_escape(look.font_file);
  filter += ":expansion=none:fontsize=" + std::to_string(size) + ":line_spacing=" + std::to_string(size / 5) +
            ":fontcolor=white:borderw=" + std::to_string(border) + ":bordercolor=black@0.6";
  filter += look.right_side ? ":x=w-text_w-w*0.04" : ":x=w*0.04";
  filter += ":y=h*0.04";
  return filter;
}

}  // namespace tarvoni::worker
