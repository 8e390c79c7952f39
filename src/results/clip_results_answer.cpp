#include "results/clip_results_answer.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "core/json.hpp"
#include "core/plain_json_reader.hpp"

namespace tarvoni::results {

namespace {

// The members the load sets.
constexpr std::array<std::string_view, 2> kAddedMembers = {"metadata_path", "output_dir"};

// Reads the metadata's events in order and writes the answer as it goes. An object's members are
// written as they come and put in order when the object ends, if they were not. A clip record is
// written in place and taken back when it is left out; so is a value that is not kept (a member
// the load replaces, an entry of "clips" that is no object).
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
    if (role == Next::clip_path) record_path_ = std::move(value);
    if (role == Next::thumbnail_path) record_thumbnail_ = std::move(value);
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
    return push(level, '{');
  }

  bool start_array(std::size_t) {
    const Next role = next_;
    if (levels_.empty()) return give_up();  // the metadata is an object
    if (!open_value(role)) return false;
    Level level;
    level.clips = role == Next::clips;
    if (level.clips) clips_seen_ = true;
    return push(level, '[');
  }

  bool key(string_t& name) {
    next_ = Next::plain;
    if (levels_.size() == 1) {
      if (name == kAddedMembers[0] || name == kAddedMembers[1]) {
        next_ = Next::replaced;  // the load sets its own
        return true;
      }
      if (name == "clips") next_ = Next::clips;
    }
    add_member(name);
    out_ += ':';
    if (levels_.back().record) {
      if (name == "path") next_ = Next::clip_path;
      if (name == "thumbnail_path") next_ = Next::thumbnail_path;
    }
    return true;
  }

  bool end_object() {
    Level& level = levels_.back();
    if (levels_.size() == 1) {
      for (std::size_t i = 0; i < kAddedMembers.size(); ++i) {
        add_member(kAddedMembers[i]);
        out_ += ':';
        append_json_string(out_, i == 0 ? paths_.metadata_path : paths_.output_dir);
        members_.back().end = out_.size();
      }
    }
    out_ += '}';
    if (!level.ordered && !sort_members(level)) return give_up();  // a repeated member
    bool kept = true;
    if (level.record) kept = end_record();
    if (kept && (!level.ordered || removed_)) write_members_in_order(level);
    removed_ = false;
    members_.resize(level.members_base);
    keys_.resize(level.keys_base);
    levels_.pop_back();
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
    bool first = true;             // no member or element written yet
    bool clips = false;            // the metadata's "clips" list
    bool record = false;           // a clip record in that list
    bool ordered = true;           // an object's members came in order so far
    std::size_t start = 0;         // where its text starts in out_
    std::size_t members_base = 0;  // its members in members_ from here
    std::size_t keys_base = 0;     // their keys in keys_ from here
  };

  // A member of an object being written: its key (in keys_) and its text in out_ (key and value,
  // without the separator before it).
  struct Member {
    std::size_t key_at = 0;
    std::size_t key_size = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    bool removed = false;
  };

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  bool give_up() {
    gave_up_ = true;
    return false;
  }

  bool push(Level level, char bracket) {
    if (levels_.size() >= kMaxJsonNesting) return give_up();
    level.start = out_.size();
    level.members_base = members_.size();
    level.keys_base = keys_.size();
    levels_.push_back(level);
    out_ += bracket;
    return true;
  }

  std::string_view key_of(const Member& member) const {
    return std::string_view(keys_).substr(member.key_at, member.key_size);
  }

  void add_member(std::string_view name) {
    Level& level = levels_.back();
    if (members_.size() > level.members_base && !(key_of(members_.back()) < name)) level.ordered = false;
    if (!level.first) out_ += ',';
    level.first = false;
    members_.push_back(Member{keys_.size(), name.size(), out_.size(), out_.size(), false});
    keys_ += name;
    append_json_string(out_, name);
  }

  // The members of `level` sorted by key, as a sorted object keeps them; false for a key given
  // twice (the reader of values keeps the last: left to it).
  bool sort_members(const Level& level) {
    const auto first = members_.begin() + static_cast<std::ptrdiff_t>(level.members_base);
    std::sort(first, members_.end(), [this](const Member& a, const Member& b) { return key_of(a) < key_of(b); });
    for (auto member = first; member != members_.end(); ++member) {
      if (member != first && key_of(*(member - 1)) == key_of(*member)) return false;
    }
    return true;
  }

  // The object's text again, its members in members_' order, without the removed ones.
  void write_members_in_order(const Level& level) {
    scratch_.assign(1, '{');
    for (std::size_t i = level.members_base; i < members_.size(); ++i) {
      const Member& member = members_[i];
      if (member.removed) continue;
      if (scratch_.size() > 1) scratch_ += ',';
      scratch_.append(out_, member.start, member.end - member.start);
    }
    scratch_ += '}';
    out_.replace(level.start, out_.size() - level.start, scratch_);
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
      const std::size_t start = out_.size();
      if (kept_ > 0) out_ += ',';
      drop_from(start);
      return true;
    }
    if (!level.first) out_ += ',';
    level.first = false;
    return true;
  }

  // A value is taken back from here once it ends, unless it is a clip record the load keeps.
  void drop_from(std::size_t start) {
    if (dropping_from_ != kNone) return;  // inside a value already left out
    dropping_from_ = start;
    dropping_level_ = levels_.size();
  }

  // Where a value ended: a value left out is taken back, a member's text ends here.
  void close_value() {
    next_ = Next::plain;
    if (dropping_from_ != kNone && levels_.size() == dropping_level_) {
      out_.resize(dropping_from_);
      dropping_from_ = kNone;
      return;
    }
    if (!levels_.empty() && levels_.back().object && members_.size() > levels_.back().members_base)
      members_.back().end = out_.size();
  }

  // A clip record just read: whether the load keeps it (else close_value takes it back).
  bool end_record() {
    if (!keep_record()) return false;
    dropping_from_ = kNone;
    ++kept_;
    return true;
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
        // Found again after the sort, if there was one.
        for (std::size_t i = levels_.back().members_base; i < members_.size(); ++i) {
          if (key_of(members_[i]) == "thumbnail_path") members_[i].removed = true;
        }
        removed_ = true;
      }
    }
    return true;
  }

  const ResultPaths& paths_;
  const PlaceOf& place_of_;
  std::string out_;
  std::vector<Level> levels_;
  std::vector<Member> members_;  // of every object still open, outermost first
  std::string keys_;             // their keys
  std::string scratch_;
  Next next_ = Next::plain;
  bool clips_seen_ = false;
  bool gave_up_ = false;
  std::size_t dropping_from_ = kNone;
  std::size_t dropping_level_ = 0;
  // The clip record being read.
  std::optional<std::string> record_path_;
  std::optional<std::string> record_thumbnail_;
  bool removed_ = false;  // a member of the record ending was removed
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
