#pragma once
// Parties of the stand-in multi-stream manager. A party of two or more live streams is aligned
// by the members' sound (party_sync.hpp) on a thread of its own: it is reported "syncing" at
// once, then ready with each member's offset, confidence and residual and the party's sync
// quality, and then with one Party Clip candidate over the newest half minute that every member's
// buffer holds, each member from its own aligned stream time, whose timeline shows the members'
// layouts; a party whose members are not all placed by their sound (UNVERIFIED or LOW) asks for
// review before its candidate is rendered. A re-sync measures again from the newest buffers and
// moves the candidates not yet rendered by what it found, and says so. Rendering a candidate composes it
// from the buffers (party_render.hpp) on a thread of its own, with progress, the finished clip or
// the failure as events; a cancel ends the running ffmpeg. Subtitles are made with the AI service
// that the host hands over ("set_ai_service") before a render that asks for them. Every event
// that ends a host operation (party sync, party render) carries the party id, so the host gives
// its busy key and slot back.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/json.hpp"
#include "worker/ai/ai_service.hpp"
#include "worker/common/tool_runner.hpp"
#include "worker/live/party_sync.hpp"
#include "worker/live/stream_buffer.hpp"

namespace tarvoni::worker {

inline constexpr const char* kNotLive = "Party Sync membutuhkan stream yang sedang LIVE.";
inline constexpr const char* kRenderCancelled = "Render Party Clip dibatalkan.";
inline constexpr double kPartyCandidateSeconds = 30;

struct PartyStream {
  std::string id;
  std::string url;
  bool live = false;
  std::string title;    // empty when not known
  std::string channel;  // empty when not known
  int width = 0, height = 0;
  bool has_audio = true;
  std::shared_ptr<const StreamBuffer> buffer;  // null in tests that render nothing
};

// Where renders work and what they run.
struct PartyRenderTools {
  std::string ffmpeg = "ffmpeg";
  std::filesystem::path work_root;          // a folder per render inside it
  std::function<std::string()> output_dir;  // the folder the host named last
};

class PartyDirector {
 public:
  using Emit = std::function<void(const Json&)>;
  using Lookup = std::function<std::optional<PartyStream>(const std::string&)>;

  // Sweeps the candidates' files an earlier director left in the work root (one that ended
  // without its own clean-up).
  PartyDirector(Emit emit, Lookup lookup, PartyRenderTools tools = {});
  ~PartyDirector();  // cancels the renders, waits for them and removes the candidates' files
  PartyDirector(const PartyDirector&) = delete;
  PartyDirector& operator=(const PartyDirector&) = delete;

  // Handles a party command; false when `name` is none.
  bool handle(const std::string& name, const Json& command);

 private:
  struct Party {
    Json record;
    int attempts = 0;
    int failures = 0;
    double drift_max = 0;
    bool proposed = false;                        // its candidate came with its first sync
    std::map<std::string, double> clock_offsets;  // of the last sync, by member
    std::map<std::string, Json> candidates;
    // The members' offsets each candidate was placed with, by candidate and member.
    std::map<std::string, std::map<std::string, double>> candidate_offsets;
  };

  void create(const Json& command);
  // Marks the party syncing and measures on a thread; called with mutex_ held.
  void start_sync(const std::string& party_id);
  void run_sync(std::string party_id, std::vector<std::string> stream_ids, std::shared_ptr<ToolRunner> runner);
  std::vector<std::string> move_proposed_candidates(Party& party, const PartySync& sync,
                                                    const std::vector<PartyStream>& streams);
  // Reports the party ready with the sync; `activity`, when given, says what the sync changed.
  void announce_sync(Party& party, const PartySync& sync, double duration_ms, const std::string& activity = {});
  Json candidate_of(const Party& party, int index, const std::vector<PartyStream>& streams) const;
  void render(const std::string& party_id, const std::string& candidate_id, const Json& command);
  void run_render(std::string party_id, std::string candidate_id, Json candidate, Json command,
                  std::shared_ptr<ToolRunner> runner, std::optional<AiServiceConfig> ai_service);
  void cancel_render(const std::string& candidate_id);
  std::filesystem::path sources_folder(const std::string& candidate_id) const;
  void forget_source_files(const std::string& candidate_id);

  Emit emit_;
  Lookup lookup_;
  PartyRenderTools tools_;
  std::mutex mutex_;  // guards parties_, syncs_, renders_ and threads_
  std::map<std::string, Party> parties_;
  std::map<std::string, std::shared_ptr<ToolRunner>> syncs_;    // party id to its running sync
  std::map<std::string, std::shared_ptr<ToolRunner>> renders_;  // candidate id to its running render
  std::vector<std::thread> threads_;
  std::optional<AiServiceConfig> ai_service_;  // for subtitles; guarded by mutex_
};

}  // namespace tarvoni::worker
