#include "results/clip_results_answer.hpp"

#include <array>
#include <cstdint>
#include <vector>

#include "core/json.hpp"
#include "core/plain_json_reader.hpp"

namespace tarvoni::results {

namespace {

// The members the load sets, in their order.
constexpr std::array<std::string_view, 2> kAddedMembers = {"metadata_path", "output_dir"};

// Reads the metadata's events in order and writes the answer as it goes. A clip record is written
// in place and taken back when it is left out; so is a value that is not kept (a member the load
// replaces, an entry of "clips" that is no object).
class AnswerWriter {
 public:
  // The reader's event interface.
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  AnswerWriter(const ResultPaths& paths, const PlaceOf& place_of, std::size_t size_hint)
      : paths_(paths), place_of_(place_of) {
    out_.reserve(size_hint + paths.metadata_path.size() + paths.output_dir.size() + 64);
  }

  bool null() {
    return scalar([this] { out_ += "null"; });
  }
  bool boolean(bool value) {
    return scalar([&] { out_ += value ? "true" : "false"; });
  }
  bool number_integer(number_integer_t value) {
    return scalar([&] { append_json_number(out_, value); });
  }
  bool number_unsigned(number_unsigned_t value) {
    return scalar([&] { append_json_number(out_, value); });
  }
  bool number_float(number_float_t value, const string_t&) {
    return scalar([&] { append_json_number(out_, value); });
  }
  bool binary(binary_t&) { return give_up(); }

  bool string(string_t& value) {
    const Next role = next_;
    if (!scalar([&] { append_json_string(out_, value); })) return false;
    if (role == Next::clip_path) {
      record_path_ = std::move(value);
    } else if (role == Next::thumbnail_path) {
      record_thumbnail_ = std::move(value);
      thumbnail_end_ = out_.size();
    }
    return true;
  }

  bool start_object(std::size_t) {
    if (next_ == Next::clips) return give_up();  // "clips" is no list
    const bool record = !levels_.empty() && levels_.back().clips;
    if (!open_value(next_)) return false;
    Level level;
    level.object = true;
    if (record) {
      level.record = true;
      record_path_.reset();
      record_thumbnail_.reset();
    }
    return push(std::move(level), '{');
  }

  bool start_array(std::size_t) {
    const Next role = next_;
    if (levels_.empty()) return give_up();  // the metadata is an object
    if (!open_value(role)) return false;
    Level level;
    level.clips = role == Next::clips;
    if (level.clips) clips_seen_ = true;
    return push(std::move(level), '[');
  }

  bool key(string_t& name) {
    Level& level = levels_.back();
    if (level.has_key && !(level.last_key < name)) return give_up();  // out of order or repeated
    level.has_key = true;
    level.last_key = name;
    next_ = Next::plain;
    if (levels_.size() == 1) {
      write_added_members_before(name);
      if (added_ < kAddedMembers.size() && name == kAddedMembers[added_]) {
        write_added_member();
        next_ = Next::replaced;  // its value is left out
        return true;
      }
      if (name == "clips") next_ = Next::clips;
    }
    const std::size_t member_start = out_.size();
    if (!level.first) out_ += ',';
    level.first = false;
    append_json_string(out_, name);
    out_ += ':';
    if (level.record) {
      if (name == "path") {
        next_ = Next::clip_path;
      } else if (name == "thumbnail_path") {
        next_ = Next::thumbnail_path;
        thumbnail_start_ = member_start;
        thumbnail_first_ = member_start == record_start_ + (out_[record_start_] == ',' ? 2 : 1);
      }
    }
    return true;
  }

  bool end_object() {
    if (levels_.size() == 1) write_added_members_before({});
    const bool record = levels_.back().record;
    levels_.pop_back();
    out_ += '}';
    if (record) end_record();
    close_value();
    return true;
  }

  bool end_array() {
    levels_.pop_back();
    out_ += ']';
    close_value();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return give_up(); }

  // The answer once the whole text was read; nothing where the writer gave up.
  std::optional<Result<std::string>> answer(bool read) {
    if (!read || gave_up_ || !clips_seen_) return std::nullopt;
    if (refusal_) return fail(std::string(*refusal_));
    if (kept_ == 0) return fail(std::string(kNoClipLeft));
    return std::move(out_);
  }

 private:
  // What the value after a key or in a list is to the load.
  enum class Next { plain, clips, clip_path, thumbnail_path, replaced };

  struct Level {
    bool object = false;
    bool first = true;     // no member or element written yet
    bool clips = false;    // the metadata's "clips" list
    bool record = false;   // a clip record in that list
    bool has_key = false;  // an object's last key so far, to see that the keys come in order
    std::string last_key;
  };

  bool give_up() {
    gave_up_ = true;
    return false;
  }

  bool push(Level level, char bracket) {
    if (levels_.size() >= kMaxJsonNesting) return give_up();
    levels_.push_back(std::move(level));
    out_ += bracket;
    return true;
  }

  template <class Write>
  bool scalar(Write write) {
    const Next role = next_;
    if (levels_.empty() || role == Next::clips) return give_up();  // no object, or "clips" no list
    if (!open_value(role)) return false;
    write();
    close_value();
    return true;
  }

  // Where a value starts: the separator before it, and whether it is kept.
  bool open_value(Next role) {
    next_ = Next::plain;
    if (levels_.empty()) return true;
    Level& level = levels_.back();
    if (level.object) {
      if (role == Next::replaced) drop_from(out_.size());
      return true;
    }
    if (level.clips) {
      // Each entry is written with its separator and taken back with it, unless it is a clip
      // record the load keeps (end_record).
      record_start_ = out_.size();
      if (kept_ > 0) out_ += ',';
      drop_from(record_start_);
      return true;
    }
    if (!level.first) out_ += ',';
    level.first = false;
    return true;
  }

  // A value is taken back from here once it ends, unless it is a clip record the load keeps.
  void drop_from(std::size_t start) {
    if (dropping_from_ != kNotDropping) return;  // inside a value already left out
    dropping_from_ = start;
    dropping_level_ = levels_.size();
  }

  // Where a value ended: a value left out is taken back.
  void close_value() {
    next_ = Next::plain;
    if (dropping_from_ != kNotDropping && levels_.size() == dropping_level_) {
      out_.resize(dropping_from_);
      dropping_from_ = kNotDropping;
    }
  }

  // A clip record just written: kept as the load keeps it, or left out.
  void end_record() {
    if (!keep_record()) return;  // close_value takes it back
    dropping_from_ = kNotDropping;
    ++kept_;
  }

  bool keep_record() {
    if (refusal_ || !record_path_) return false;
    const Place clip = place_of_(*record_path_);
    if (clip == Place::missing) return false;  // deleted since
    if (clip == Place::outside) {
      refusal_ = kClipOutsideResults;
      return false;
    }
    if (record_thumbnail_) {
      const Place image = place_of_(*record_thumbnail_);
      if (image == Place::outside) {
        refusal_ = kThumbnailOutsideResults;
        return false;
      }
      if (image == Place::missing) {
        // The member goes with the separator that joined it to the others.
        std::size_t end = thumbnail_end_;
        if (thumbnail_first_ && out_[end] == ',') ++end;
        out_.erase(thumbnail_start_, end - thumbnail_start_);
      }
    }
    return true;
  }

  void write_added_members_before(std::string_view name) {
    while (added_ < kAddedMembers.size() && (name.empty() || kAddedMembers[added_] < name)) write_added_member();
  }

  void write_added_member() {
    Level& top = levels_.front();
    if (!top.first) out_ += ',';
    top.first = false;
    append_json_string(out_, kAddedMembers[added_]);
    out_ += ':';
    append_json_string(out_, added_ == 0 ? paths_.metadata_path : paths_.output_dir);
    ++added_;
  }

  static constexpr std::size_t kNotDropping = static_cast<std::size_t>(-1);

  const ResultPaths& paths_;
  const PlaceOf& place_of_;
  std::string out_;
  std::vector<Level> levels_;
  Next next_ = Next::plain;
  std::size_t added_ = 0;  // members of kAddedMembers written
  bool clips_seen_ = false;
  bool gave_up_ = false;
  std::size_t dropping_from_ = kNotDropping;
  std::size_t dropping_level_ = 0;
  // The clip record being read.
  std::size_t record_start_ = 0;
  std::optional<std::string> record_path_;
  std::optional<std::string> record_thumbnail_;
  std::size_t thumbnail_start_ = 0;
  std::size_t thumbnail_end_ = 0;
  bool thumbnail_first_ = false;
  std::size_t kept_ = 0;
  std::optional<std::string_view> refusal_;
};

}  // namespace

std::optional<Result<std::string>> write_clip_results_answer(std::string_view text, const ResultPaths& paths,
                                                             const PlaceOf& place_of) {
  {
    AnswerWriter writer(paths, place_of, text.size());
    const PlainJsonRead read = read_plain_json(text, writer);
    if (read != PlainJsonRead::not_plain) return writer.answer(read == PlainJsonRead::read);
  }
  // Escapes, or something the library's reader may refuse: read again by it, from the start.
  AnswerWriter writer(paths, place_of, text.size());
  const bool read = Json::sax_parse(text.begin(), text.end(), &writer);
  return writer.answer(read);
}

}  // namespace tarvoni::results
