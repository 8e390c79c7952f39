#include "worker/media/container_duration.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <string>
#include <fstream>
#include <string_view>

namespace tarvoni::worker {

namespace {

// No header walk looks at more boxes or elements than this (a damaged file ends the walk).
constexpr int kMostHeaderEntries = 256;

class HeaderReader {
 public:
  explicit HeaderReader(const std::filesystem::path& file) : in_(file, std::ios::binary) {
    if (!in_) return;
    in_.seekg(0, std::ios::end);
    size_ = static_cast<std::uint64_t>(in_.tellg());
  }
  bool open() const { return static_cast<bool>(in_); }
  std::uint64_t size() const { return size_; }

  // Up to `count` bytes at `offset` (fewer at the file's end).
  std::string_view at(std::uint64_t offset, std::size_t count) {
    if (offset >= size_) return {};
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(buffer_.data(), static_cast<std::streamsize>(std::min(count, buffer_.size())));
    return {buffer_.data(), static_cast<std::size_t>(in_.gcount())};
  }

 private:
  std::ifstream in_;
  std::uint64_t size_ = 0;
  std::array<char, 64> buffer_{};
};

std::uint64_t big_endian_number(std::string_view bytes) {
  std::uint64_t value = 0;
  for (const char byte : bytes) value = (value << 8) | static_cast<std::uint8_t>(byte);
  return value;
}

// MP4 / QuickTime: boxes of a 32-bit size (1: a 64-bit size follows the type; 0: to the end of
// the file) and a four-letter type. The movie box may follow the media data, so the top level is
// walked box by box; inside it the movie header gives the time scale and the length.
struct Mp4Box {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t header = 0;
  std::string type;
};

std::optional<Mp4Box> mp4_box_at(HeaderReader& reader, std::uint64_t offset, std::uint64_t end) {
  const std::string_view head = reader.at(offset, 16);
  if (head.size() < 8) return std::nullopt;
  Mp4Box box{offset, big_endian_number(head.substr(0, 4)), 8, std::string(head.substr(4, 4))};
  if (box.size == 1) {
    if (head.size() < 16) return std::nullopt;
    box.size = big_endian_number(head.substr(8, 8));
    box.header = 16;
  } else if (box.size == 0) {
    box.size = end - offset;
  }
  if (box.size < box.header || box.size > end - offset) return std::nullopt;
  return box;
}

std::optional<double> movie_duration(HeaderReader& reader) {
  std::uint64_t offset = 0;
  for (int i = 0; i < kMostHeaderEntries && offset < reader.size(); ++i) {
    auto box = mp4_box_at(reader, offset, reader.size());
    if (!box) return std::nullopt;
    constexpr std::array<std::string_view, 7> kFirstBoxes{"ftyp", "moov", "mdat", "wide", "free", "skip", "pnot"};
    if (i == 0 && std::find(kFirstBoxes.begin(), kFirstBoxes.end(), box->type) == kFirstBoxes.end())
      return std::nullopt;  // not an MP4 or QuickTime file
    if (box->type == "moov") {
      // The movie header first; a movie box with fragments ("mvex") states only the length of
      // what precedes them.
      std::optional<double> duration;
      const std::uint64_t end = box->offset + box->size;
      std::uint64_t child_offset = box->offset + box->header;
      for (int j = 0; j < kMostHeaderEntries && child_offset < end; ++j) {
        auto child = mp4_box_at(reader, child_offset, end);
        if (!child) return std::nullopt;
        if (child->type == "mvex") return std::nullopt;
        if (child->type == "mvhd") {
          const std::string_view header = reader.at(child->offset + child->header, 32);
          if (header.empty()) return std::nullopt;
          const bool wide = header[0] == 1;  // version 1: 64-bit times and length
          if (header.size() < (wide ? 32u : 20u)) return std::nullopt;
          const std::uint64_t scale = big_endian_number(header.substr(wide ? 20 : 12, 4));
          const std::uint64_t length = big_endian_number(header.substr(wide ? 24 : 16, wide ? 8 : 4));
          const std::uint64_t unknown = wide ? ~std::uint64_t{0} : 0xFFFFFFFFu;
          if (scale == 0 || length == 0 || length == unknown) return std::nullopt;
          duration = static_cast<double>(length) / static_cast<double>(scale);
        }
        child_offset += child->size;
      }
      return duration;
    }
    offset += box->size;
  }
  return std::nullopt;
}

// Matroska / WebM: elements of a variable-length ID (its length marker kept) and a variable-
// length size (marker removed; all ones: unknown). The segment's information element, before its
// first cluster, holds the time scale (nanoseconds per tick, 1,000,000 unless stated) and the
// length in ticks as a float.
constexpr std::uint64_t kEbmlHeader = 0x1A45DFA3;
constexpr std::uint64_t kSegment = 0x18538067;
constexpr std::uint64_t kInfo = 0x1549A966;
constexpr std::uint64_t kCluster = 0x1F43B675;
constexpr std::uint64_t kTimecodeScale = 0x2AD7B1;
constexpr std::uint64_t kDuration = 0x4489;

struct EbmlElement {
  std::uint64_t id = 0;
  std::uint64_t size = 0;  // of the data
  std::uint64_t data = 0;  // offset of the data
  bool size_known = true;
};

// A variable-length number at the start of `bytes`: its length in bytes (0 when malformed) and
// value, with the length marker kept (IDs) or removed (sizes).
std::pair<std::size_t, std::uint64_t> ebml_vint(std::string_view bytes, bool keep_marker) {
  if (bytes.empty()) return {0, 0};
  const auto first = static_cast<std::uint8_t>(bytes[0]);
  const int length = std::countl_zero(first) + 1;
  if (length > 8 || static_cast<std::size_t>(length) > bytes.size()) return {0, 0};
  std::uint64_t value = keep_marker ? first : first & (0xFFu >> length);
  for (int i = 1; i < length; ++i) value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
  return {static_cast<std::size_t>(length), value};
}

std::optional<EbmlElement> ebml_element_at(HeaderReader& reader, std::uint64_t offset) {
  const std::string_view head = reader.at(offset, 16);
  const auto [id_length, id] = ebml_vint(head, true);
  if (id_length == 0 || id_length > 4) return std::nullopt;
  const auto [size_length, size] = ebml_vint(head.substr(id_length), false);
  if (size_length == 0) return std::nullopt;
  EbmlElement element{id, size, offset + id_length + size_length, true};
  element.size_known = size != (std::uint64_t{1} << (7 * size_length)) - 1;
  return element;
}

std::optional<double> segment_duration(HeaderReader& reader) {
  auto header = ebml_element_at(reader, 0);
  if (!header || header->id != kEbmlHeader || !header->size_known) return std::nullopt;
  auto segment = ebml_element_at(reader, header->data + header->size);
  if (!segment || segment->id != kSegment) return std::nullopt;
  const std::uint64_t segment_end = segment->size_known ? segment->data + segment->size : reader.size();
  std::uint64_t offset = segment->data;
  for (int i = 0; i < kMostHeaderEntries && offset < segment_end; ++i) {
    auto element = ebml_element_at(reader, offset);
    if (!element || !element->size_known || element->id == kCluster) return std::nullopt;
    if (element->id == kInfo) {
      double scale = 1'000'000;
      std::optional<double> ticks;
      const std::uint64_t end = element->data + element->size;
      std::uint64_t child_offset = element->data;
      for (int j = 0; j < kMostHeaderEntries && child_offset < end; ++j) {
        auto child = ebml_element_at(reader, child_offset);
        if (!child || !child->size_known) return std::nullopt;
        const std::string_view value = reader.at(child->data, child->size);
        if (child->id == kTimecodeScale && child->size >= 1 && child->size <= 8 && value.size() == child->size)
          scale = static_cast<double>(big_endian_number(value));
        if (child->id == kDuration && value.size() == child->size) {
          if (child->size == 4) {
            ticks = static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(big_endian_number(value))));
          } else if (child->size == 8) {
            ticks = std::bit_cast<double>(big_endian_number(value));
          }
        }
        child_offset = child->data + child->size;
      }
      if (!ticks || !(*ticks > 0) || !(scale > 0)) return std::nullopt;
      return *ticks * scale / 1e9;
    }
    offset = element->data + element->size;
  }
  return std::nullopt;
}

}  // namespace

std::optional<double> container_duration(const std::filesystem::path& file) {
  HeaderReader reader(file);
  if (!reader.open() || reader.size() < 8) return std::nullopt;
  const std::string_view start = reader.at(0, 4);
  const std::optional<double> duration =
      big_endian_number(start) == kEbmlHeader ? segment_duration(reader) : movie_duration(reader);
  if (!duration || !std::isfinite(*duration) || *duration <= 0) return std::nullopt;
  return duration;
}

}  // namespace tarvoni::worker
