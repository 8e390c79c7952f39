#pragma once
// Aligns the members of a party by their sound. Each stream has its own clock (stream seconds
// since its reader started) and its own latency, so the same moment sits at different stream
// times. From the newest minute of every buffer the sound is decoded, cut into 10 ms frames of
// band energy (four bands, log scale, slow level changes removed, normalised), and every member's
// frames are cross-correlated with the reference's over a window of lags around two estimates:
// the wall clock (the buffers' newest segments were written at known times) and the buffers'
// newest ends taken as the same moment. The best lag
// gives the member's offset; how far it stands out gives the confidence; lags found again on
// short stretches of the window give the residual.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "worker/common/tool_runner.hpp"
#include "worker/live/stream_buffer.hpp"

namespace tarvoni::worker {

inline constexpr double kSyncFrameSeconds = 0.01;

// Frames of band energy: `bands` values per frame, frame after frame.
struct SoundEnvelope {
  int bands = 0;
  std::vector<float> values;
  std::size_t frames() const { return bands > 0 ? values.size() / static_cast<std::size_t>(bands) : 0; }
};

// Mono samples at `rate` into the normalised envelope.
SoundEnvelope sound_envelope(const std::vector<float>& samples, int rate);

struct EnvelopeMatch {
  double lag = 0;                      // seconds: member frame time = reference frame time + lag
  double confidence = 0;               // 0 to 1
  std::optional<double> residual_p95;  // seconds, when stretches of the window could be matched
  double window_gap = 0;               // share of the reference window the member does not cover
};

// The member's lag against the reference, searched in [min_lag, max_lag] seconds; none when the
// two overlap too little at every lag or either is silent throughout.
std::optional<EnvelopeMatch> match_envelopes(const SoundEnvelope& reference, const SoundEnvelope& member,
                                             double min_lag, double max_lag);

struct SyncStream {
  std::string id;
  std::shared_ptr<const StreamBuffer> buffer;
  bool has_audio = true;
};

struct MemberSync {
  std::string id;
  bool reference = false;
  bool measured = false;    // found by its sound (else the clocks' estimate is used)
  bool compared = false;    // its sound and the reference's were long enough to compare
  double clock_offset = 0;  // member stream seconds minus reference stream seconds, same moment
  double latency = 0;       // how much later than the reference the member shows that moment,
                            // by the wall clock (0 when unmeasured)
  double confidence = 0;
  std::optional<double> residual_p95;
  std::optional<double> window_gap;
};

struct PartySync {
  std::vector<MemberSync> members;  // in the order given; the first is the reference
  std::string quality;              // "GOOD", "FAIR", "LOW" or "UNVERIFIED"
  std::string hint;                 // empty when "GOOD"
};

struct PartySyncTools {
  std::string ffmpeg = "ffmpeg";
  std::filesystem::path work_dir;  // removed afterwards
};

// Aligns the streams to the first. A cancel through `runner` fails with kToolCancelled; a stream
// whose sound cannot be placed is left at the buffers' ends' estimate, unmeasured.
Result<PartySync> align_party(const std::vector<SyncStream>& streams, const PartySyncTools& tools, ToolRunner& runner);

}  // namespace tarvoni::worker
