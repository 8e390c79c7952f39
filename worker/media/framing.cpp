#include "worker/media/framing.hpp"

#include "worker/common/json_values.hpp"
#include "worker/common/time_text.hpp"
#include "worker/media/sound_sync.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace tarvoni::worker {

namespace {

std::string lower_text(const Json& options, const char* key, const std::string& fallback) {
  if (!options.is_object()) return fallback;
  auto found = options.find(key);
  if (found == options.end() || !found->is_string()) return fallback;
  std::string text = found->get<std::string>();
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text.empty() ? fallback : text;
}

double number(const Json& options, const char* key, double fallback, double low, double high) {
  if (!options.is_object()) return fallback;
  auto found = options.find(key);
  if (found == options.end() || !found->is_number()) return fallback;
  const double value = found->get<double>();
  return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

int even_down(double value) { return std::max(2, static_cast<int>(std::floor(value / 2.0)) * 2); }

double lerp(double a, double b, double f) { return a + (b - a) * f; }

constexpr std::size_t kTermsPerSum = 32;

// One person's face from sample to sample.
struct FaceTrack {
  int id = 0;
  FaceBox box;  // where it was last seen
  double last_seen = 0;
  double presence = 0;  // seconds seen in all
};

// A face belongs to a track when its middle is within the larger one's width of the track's
// last place (more after a gap) and its width within half to twice the track's.
constexpr double kSameFaceDistance = 1.0;
constexpr double kSameFaceGrowth = 0.5;  // of the width, for each second unseen
// Tracks unseen this long are forgotten (seconds).
constexpr double kForgetSeconds = 8.0;
// A face narrower than this share of a lost main face is someone in the background.
constexpr double kBackgroundShare = 0.6;
// Presence counts up to this long (seconds) in the choice of a new main face.
constexpr double kStaySeconds = 2.0;

// Follows the sample's faces on from the tracks and forgets tracks unseen too long; answers the
// track of each of the sample's faces, in their order.
std::vector<int> follow_faces(std::vector<FaceTrack>& tracks, const FaceSample& sample, double dt, int& next_id) {
  std::vector<int> ids(sample.faces.size(), -1);
  std::vector<bool> taken(tracks.size(), false);
  std::vector<const FaceBox*> faces;
  for (const auto& face : sample.faces) faces.push_back(&face);
  std::stable_sort(faces.begin(), faces.end(),
                   [](const FaceBox* a, const FaceBox* b) { return a->area() > b->area(); });
  std::vector<FaceTrack> born;
  for (const FaceBox* face : faces) {
    int pick = -1;
    double nearest = 1e18;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      const FaceTrack& track = tracks[i];
      if (taken[i]) continue;
      const double ratio = face->w / std::max(1e-6, track.box.w);
      if (ratio < 0.5 || ratio > 2.0) continue;
      const double distance =
          std::hypot(face->centre_x() - track.box.centre_x(), face->centre_y() - track.box.centre_y());
      const double reach = std::max(face->w, track.box.w) *
                           (kSameFaceDistance + kSameFaceGrowth * std::max(0.0, sample.time - track.last_seen));
      if (distance <= reach && distance < nearest) {
        nearest = distance;
        pick = static_cast<int>(i);
      }
    }
    const auto index = static_cast<std::size_t>(face - sample.faces.data());
    if (pick < 0) {
      ids[index] = next_id;
      born.push_back({next_id++, *face, sample.time, 0});
      continue;
    }
    FaceTrack& track = tracks[static_cast<std::size_t>(pick)];
    taken[static_cast<std::size_t>(pick)] = true;
    track.box = *face;
    track.last_seen = sample.time;
    track.presence += dt;
    ids[index] = track.id;
  }
  tracks.insert(tracks.end(), born.begin(), born.end());
  std::erase_if(tracks, [&](const FaceTrack& t) { return sample.time - t.last_seen > kForgetSeconds; });
  return ids;
}

// A face speaks in a sample when its mouth moves by at least kSpeakFloor grey levels and
// kSpeakLead times as much as any other face's then. Speech pauses between words, so a face
// takes the crop when it speaks in kSpeakShare of the samples of the kSpeakWindow seconds from
// there on (at least kSpeakSustain of them): a twitch or a nod is no speech.
constexpr double kSpeakFloor = 1.0;
constexpr double kSpeakLead = 2.0;
constexpr double kSpeakWindow = 1.5;
constexpr double kSpeakShare = 0.6;
constexpr double kSpeakSustain = 1.0;

// Where the sound is given, how each face's mouth rises and falls with it over the kSyncReach
// seconds on either side of a sample tells speech from sway: a face whose mouth follows the sound
// (by kSyncFloor at least) clearly better than every other face's (by kSyncLead) speaks, in the
// pauses between its words too, however much more another face's picture changes; the face that
// moves most but follows the sound clearly worse than another does not.
constexpr double kSyncReach = 1.25;
constexpr double kSyncFloor = 0.3;
constexpr double kSyncLead = 0.15;

// The track of each face of each sample (as plan_crop_path follows them, so the same ids).
std::vector<std::vector<int>> face_tracks(const std::vector<FaceSample>& samples) {
  std::vector<std::vector<int>> ids;
  std::vector<FaceTrack> tracks;
  int next_id = 0;
  for (std::size_t i = 0; i < samples.size(); ++i)
    ids.push_back(
        follow_faces(tracks, samples[i], i == 0 ? 0 : std::max(0.0, samples[i].time - samples[i - 1].time), next_id));
  return ids;
}

// The face that speaks at each sample by its mouth's motion alone, or -1.
std::vector<int> speaking_by_motion(const std::vector<std::vector<int>>& ids, const MouthMotion& mouths) {
  std::vector<int> speaking(ids.size(), -1);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    double best = 0;
    double others = 0;
    for (std::size_t f = 0; f < ids[i].size() && f < mouths[i].size(); ++f) {
      const double motion = mouths[i][f];
      if (motion > best) {
        others = best;
        best = motion;
        speaking[i] = ids[i][f];
      } else {
        others = std::max(others, motion);
      }
    }
    if (best < kSpeakFloor || best < kSpeakLead * others) speaking[i] = -1;
  }
  return speaking;
}

// The motion's choice of each sample corrected by the sound (see kSyncReach).
void correct_by_sound(std::vector<int>& speaking, const std::vector<FaceSample>& samples,
                      const std::vector<std::vector<int>>& ids, const MouthMotion& mouths,
                      const std::vector<double>& sound) {
  const double floor = quiet_level(sound);
  // The first sample has no motion of its own.
  for (std::size_t i = 1; i < samples.size(); ++i) {
    std::size_t from = i;
    while (from > 1 && samples[from - 1].time >= samples[i].time - kSyncReach - 1e-6) --from;
    std::size_t to = i + 1;
    while (to < samples.size() && samples[to].time <= samples[i].time + kSyncReach + 1e-6) ++to;
    struct Sync {
      int id;
      double sync;
      double motion;
    };
    std::vector<Sync> faces;
    for (std::size_t f = 0; f < ids[i].size() && f < mouths[i].size(); ++f) {
      std::vector<double> mouth;
      std::vector<double> heard;
      double moved = 0;
      for (std::size_t j = from; j < to; ++j)
        for (std::size_t g = 0; g < ids[j].size() && g < mouths[j].size(); ++g)
          if (ids[j][g] == ids[i][f]) {
            mouth.push_back(mouths[j][g]);
            heard.push_back(sound[j]);
            moved += mouths[j][g];
          }
      const auto sync = sound_sync(mouth, heard, floor);
      if (!sync) continue;
      faces.push_back({ids[i][f], *sync, moved / static_cast<double>(mouth.size())});
    }
    if (faces.size() < 2) continue;
    std::ranges::sort(faces, std::ranges::greater{}, &Sync::sync);
    const Sync& best = faces[0];
    if (best.sync >= kSyncFloor && best.sync >= faces[1].sync + kSyncLead && best.motion >= kSpeakFloor) {
      speaking[i] = best.id;
      continue;
    }
    const auto leader = std::ranges::find(faces, speaking[i], &Sync::id);
    if (leader != faces.end() && leader->sync + kSyncLead <= best.sync) speaking[i] = -1;
  }
}

// The track that starts to speak at each sample and goes on (as above), or -1; at the first
// sample, the one that speaks most in the time from it (the clip opens on the speaker). The tracks are
// those plan_crop_path follows (the same following, so the same ids).
std::vector<int> lasting_speakers(const std::vector<FaceSample>& samples, const MouthMotion& mouths,
                                  const std::vector<double>& sound) {
  const std::size_t n = samples.size();
  std::vector<int> lasting(n, -1);
  if (mouths.size() != n) return lasting;
  const auto ids = face_tracks(samples);
  std::vector<int> speaking = speaking_by_motion(ids, mouths);
  if (sound.size() == n) correct_by_sound(speaking, samples, ids, mouths, sound);
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t end = i;
    while (end + 1 < n && samples[end + 1].time <= samples[i].time + kSpeakWindow + 1e-6) ++end;
    if (samples[end].time - samples[i].time < kSpeakSustain - 1e-6) break;  // too near the end to tell
    // The first sample has no motion of its own: the clip opens on the face that speaks most in
    // the time after it.
    const auto from = speaking.begin() + static_cast<std::ptrdiff_t>(i == 0 ? std::min<std::size_t>(1, end) : i);
    const auto to = speaking.begin() + static_cast<std::ptrdiff_t>(end + 1);
    int who = speaking[i];
    if (i == 0)
      for (auto it = from; it != to; ++it)
        if (*it >= 0 && (who < 0 || std::count(from, to, *it) > std::count(from, to, who))) who = *it;
    if (who >= 0 && static_cast<double>(std::count(from, to, who)) >= kSpeakShare * static_cast<double>(to - from))
      lasting[i] = who;
  }
  return lasting;
}

}  // namespace

FramingChoice framing_choice(const Json& options) {
  FramingChoice choice;
  choice.requested = lower_text(options, "framing_mode", "auto");
  choice.zoom = number(options, "crop_zoom", 1, 1, 2);
  choice.pan_x = number(options, "crop_pan_x", 0, -1, 1);
  choice.pan_y = number(options, "crop_pan_y", 0, -1, 1);
  const bool faces_on = flag_or(options, "detect_faces", true);
  const bool smart_on = flag_or(options, "smart_framing", true);
  const std::string layout =
      flag_or(options, "smart_layout_enabled", true) ? lower_text(options, "smart_layout_layout", "auto") : "auto";

  static const std::set<std::string> follow = {"face", "track", "follow", "smart", "speaker", "face_track"};
  static const std::set<std::string> centre = {"center", "centre", "fill", "static", "crop"};
  static const std::set<std::string> fit = {"fit", "contain", "letterbox", "blur", "pad"};
  auto use = [&](FramingKind kind, std::string note = {}) {
    choice.kind = kind;
    choice.used = kind == FramingKind::FollowFace ? "face" : kind == FramingKind::Fit ? "fit" : "center";
    choice.note = std::move(note);
    return choice;
  };
  if (centre.contains(choice.requested)) return use(FramingKind::Centre);
  if (fit.contains(choice.requested)) return use(FramingKind::Fit);
  const bool asked_follow = follow.contains(choice.requested);
  if (!asked_follow && choice.requested != "auto")
    return use(FramingKind::Centre, "unknown framing mode \"" + choice.requested + "\"");
  if (!faces_on) return use(FramingKind::Centre, "face detection is off");
  if (!asked_follow && !smart_on) return use(FramingKind::Centre);
  if (layout == "gameplay_only") return use(FramingKind::Fit);
  if (layout == "two_speaker_split" || layout == "cam_top" || layout == "cam_bottom" || layout == "stream_map" ||
      layout == "concert")
    return use(FramingKind::FollowFace, "layout \"" + layout + "\" is drawn as one crop following the main face");
  return use(FramingKind::FollowFace);
}

CropSize crop_size(int source_width, int source_height, const OutputRatio& ratio, double zoom) {
  const double rw = ratio.width;
  const double rh = ratio.height;
  double w = std::min<double>(source_width, source_height * rw / rh);
  double h = std::min<double>(source_height, source_width * rh / rw);
  zoom = std::clamp(zoom, 1.0, 2.0);
  return {even_down(w / zoom), even_down(h / zoom)};
}

double panned_centre(double base, double pan) {
  const double b = std::clamp(base, 0.0, 1.0);
  const double p = std::clamp(pan, -1.0, 1.0);
  return p < 0 ? b * (1 + p) : b + (1 - b) * p;
}

CropKey fixed_crop(int source_width, int source_height, const CropSize& crop, double pan_x, double pan_y) {
  const double room_x = std::max(0, source_width - crop.width);
  const double room_y = std::max(0, source_height - crop.height);
  return {0, std::round(room_x / 2 * (1 + std::clamp(pan_x, -1.0, 1.0))),
          std::round(room_y / 2 * (1 + std::clamp(pan_y, -1.0, 1.0)))};
}

std::vector<CropKey> plan_crop_path(const std::vector<FaceSample>& samples, int source_width, int source_height,
                                    const CropSize& crop, const FollowTuning& tuning, const MouthMotion& mouths,
                                    const std::vector<double>& sound) {
  const double max_x = std::max(0, source_width - crop.width);
  const double max_y = std::max(0, source_height - crop.height);
  const CropKey centre = fixed_crop(source_width, source_height, crop, 0, 0);
  // The crop's top-left for a face: the face's centre in the middle across, and a little above
  // the middle down (heads sit in the upper part of a portrait picture).
  auto place_for = [&](const FaceBox& face) {
    const double x = face.centre_x() * source_width - crop.width / 2.0;
    const double y = face.centre_y() * source_height - crop.height * 0.4;
    return std::pair{std::clamp(x, 0.0, max_x), std::clamp(y, 0.0, max_y)};
  };

  std::vector<CropKey> keys;
  std::vector<FaceTrack> tracks;
  int next_id = 0;
  int main_id = -1;
  FaceTrack last_main;  // the main face as last seen, also once it is lost
  bool had_main = false;
  double x = centre.x;
  double y = centre.y;
  double last_time = 0;
  bool first = true;
  const std::vector<int> speakers = lasting_speakers(samples, mouths, sound);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const FaceSample& sample = samples[i];
    const double dt = first ? 0 : std::max(0.0, sample.time - last_time);
    follow_faces(tracks, sample, dt, next_id);

    auto main = std::find_if(tracks.begin(), tracks.end(), [&](const FaceTrack& t) { return t.id == main_id; });
    if (speakers[i] >= 0 && speakers[i] != main_id) {
      // The face that speaks, seen now, takes over.
      main_id = speakers[i];
      main = std::find_if(tracks.begin(), tracks.end(), [&](const FaceTrack& t) { return t.id == main_id; });
    } else if (main == tracks.end() || sample.time - main->last_seen > tuning.hold_seconds) {
      // A new main face among those seen now; a small one does not stand in for a lost speaker.
      const bool speaker_may_return = had_main && sample.time - last_main.last_seen <= kForgetSeconds;
      main = tracks.end();
      double best = 0;
      for (auto t = tracks.begin(); t != tracks.end(); ++t) {
        if (t->last_seen != sample.time) continue;
        if (speaker_may_return && t->box.w < kBackgroundShare * last_main.box.w) continue;
        const double score = t->box.w * (1 + std::min(t->presence, kStaySeconds) / kStaySeconds);
        if (score > best) {
          best = score;
          main = t;
        }
      }
      main_id = main == tracks.end() ? -1 : main->id;
    }
    double target_x = centre.x;
    double target_y = centre.y;
    if (main != tracks.end()) {
      last_main = *main;
      had_main = true;
      std::tie(target_x, target_y) = place_for(main->box);
    }
    if (first) {
      // The clip opens on the face, not on a crop travelling towards it.
      x = target_x;
      y = target_y;
      first = false;
    } else {
      const double f = 1.0 - std::exp(-dt / std::max(1e-3, tuning.ease_seconds));
      auto ease = [&](double from, double to, double dead, double limit) {
        if (std::abs(to - from) <= dead) return from;
        return from + std::clamp((to - from) * f, -limit * dt, limit * dt);
      };
      x = ease(x, target_x, tuning.dead_zone * crop.width, tuning.max_speed * source_width);
      y = ease(y, target_y, tuning.dead_zone * crop.height, tuning.max_speed * source_height);
    }
    last_time = sample.time;
    keys.push_back({sample.time, std::clamp(std::round(x), 0.0, max_x), std::clamp(std::round(y), 0.0, max_y)});
  }
  if (keys.empty()) return {centre};

  // Thin out keys that lie on the line between their neighbours.
  std::vector<CropKey> thin = {keys.front()};
  for (std::size_t i = 1; i + 1 < keys.size(); ++i) {
    const CropKey& a = thin.back();
    const CropKey& c = keys[i + 1];
    const CropKey& b = keys[i];
    const double span = c.time - a.time;
    const double f = span > 0 ? (b.time - a.time) / span : 0;
    if (std::abs(lerp(a.x, c.x, f) - b.x) > 0.5 || std::abs(lerp(a.y, c.y, f) - b.y) > 0.5) thin.push_back(b);
  }
  if (keys.size() > 1) thin.push_back(keys.back());
  return thin;
}

Json framing_path_record(const std::vector<CropKey>& path, const CropSize& crop, int source_width, int source_height) {
  Json record = Json::array();
  if (source_width <= 0 || source_height <= 0) return record;
  for (const auto& key : path)
    record.push_back(Json{{"time", round_ms(key.time)},
                          {"x", std::round((key.x + crop.width / 2.0) / source_width * 1e4) / 1e4},
                          {"y", std::round((key.y + crop.height / 2.0) / source_height * 1e4) / 1e4}});
  return record;
}

std::vector<CropKey> framing_path_keys(const Json& record, const CropSize& crop, int source_width, int source_height,
                                       double time_shift) {
  std::vector<CropKey> keys;
  if (!record.is_array()) return keys;
  const double max_x = std::max(0, source_width - crop.width);
  const double max_y = std::max(0, source_height - crop.height);
  for (const auto& key : record) {
    if (!key.is_object()) continue;
    keys.push_back({number_or(key, "time", 0) + time_shift,
                    std::clamp(std::round(number_or(key, "x", 0.5) * source_width - crop.width / 2.0), 0.0, max_x),
                    std::clamp(std::round(number_or(key, "y", 0.5) * source_height - crop.height / 2.0), 0.0, max_y)});
  }
  std::ranges::stable_sort(keys, {}, &CropKey::time);
  return keys;
}

std::string path_expression(const std::vector<CropKey>& keys, bool vertical) {
  auto value = [&](const CropKey& key) { return vertical ? key.y : key.x; };
  if (keys.empty()) return "0";
  // A sum of ramps, one for each piece, so long paths stay cheap to parse.
  std::vector<std::string> terms = {display_to_string(value(keys.front()))};
  for (std::size_t i = 1; i < keys.size(); ++i) {
    const double span = keys[i].time - keys[i - 1].time;
    const double rise = value(keys[i]) - value(keys[i - 1]);
    if (span <= 0 || rise == 0) continue;
    terms.push_back(display_to_string(std::round(rise / span * 1e4) / 1e4) + "*clip(t-" +
                    display_to_string(keys[i - 1].time) + "\\,0\\," + display_to_string(span) + ")");
  }
  // ffmpeg's expression parser refuses a run of more than about a hundred terms, which a face
  // moving through a whole minute gives: longer sums are split into bracketed sums of at most
  // kTermsPerSum terms, nested as deep as needed.
  auto sum = [&](std::size_t from, std::size_t to) {
    std::string text = terms[from];
    for (std::size_t i = from + 1; i < to; ++i) text += "+" + terms[i];
    return text;
  };
  while (terms.size() > kTermsPerSum) {
    std::vector<std::string> groups;
    for (std::size_t i = 0; i < terms.size(); i += kTermsPerSum)
      groups.push_back("(" + sum(i, std::min(terms.size(), i + kTermsPerSum)) + ")");
    terms = std::move(groups);
  }
  return sum(0, terms.size());
}

std::string framing_filter(const FramingChoice& choice, const CropSize& crop, const std::vector<CropKey>& path,
                           int output_width, int output_height) {
  const std::string size = std::to_string(output_width) + ":" + std::to_string(output_height);
  const std::string tail = ",setsar=1,format=yuv420p";
  if (choice.kind == FramingKind::Fit) {
    // The picture whole in the middle, over a blurred, filled copy of itself.
    return "split=2[fill][pic];[fill]scale=" + size + ":force_original_aspect_ratio=increase,crop=" + size +
           ",boxblur=20:2[bg];[pic]scale=" + size +
           ":force_original_aspect_ratio=decrease[fg];[bg][fg]overlay=(W-w)/2:(H-h)/2" + tail;
  }
  const std::string x = path.empty() ? "0" : path_expression(path, false);
  const std::string y = path.empty() ? "0" : path_expression(path, true);
  // A crop smaller than the frame is scaled up with lanczos, which keeps edges sharper than bicubic.
  const bool up = crop.width < output_width || crop.height < output_height;
  return "crop=w=" + std::to_string(crop.width) + ":h=" + std::to_string(crop.height) + ":x=" + x + ":y=" + y +
         ":exact=1,scale=" + size + ":flags=" + (up ? "lanczos" : "bicubic") + tail;
}

}  // namespace tarvoni::worker
