#pragma once
// Parties of the stand-in multi-stream manager. This worker does not align the streams' audio
// nor compose a Party Clip: a party of two or more live streams is reported at once as aligned
// with offset 0 (sync quality "UNVERIFIED", with a hint saying so), with one Party Clip candidate
// whose timeline shows the members' layouts; rendering a candidate is refused through
// "party_render_failed" with kRenderRefused. Every event that ends a host operation (party sync,
// party render) carries the party id, so the host gives its busy key and slot back.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace tarvoni::worker {

inline constexpr const char* kRenderRefused = "Render Party Clip belum tersedia di worker ini.";
inline constexpr const char* kNotLive = "Party Sync membutuhkan stream yang sedang LIVE.";

struct PartyStream {
  std::string id;
  std::string url;
  bool live = false;
};

class PartyDirector {
 public:
  using Emit = std::function<void(const Json&)>;
  using Lookup = std::function<std::optional<PartyStream>(const std::string&)>;

  PartyDirector(Emit emit, Lookup lookup) : emit_(std::move(emit)), lookup_(std::move(lookup)) {}

  // Handles a party command; false when `name` is none.
  bool handle(const std::string& name, const Json& command);

 private:
  struct Party {
    Json record;
    int attempts = 0;
    std::vector<std::string> candidates;
  };

  void create(const Json& command);
  void announce_sync(Party& party);
  Json candidate_of(const Party& party, int index) const;

  Emit emit_;
  Lookup lookup_;
  std::map<std::string, Party> parties_;
};

}  // namespace tarvoni::worker
