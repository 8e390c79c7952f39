#pragma once
// Where each stream of a Party Clip segment goes in the 9:16 frame: the tiles of the segment's
// layout (gameplay, cameras, picture in picture, stacked points of view), in fractions of the
// frame, drawn in order. The interface draws its layout preview by the same rules.
#include <string>
#include <vector>

#include "core/json.hpp"

namespace tarvoni::worker {

struct PartyTile {
  std::string stream;
  double x = 0, y = 0, width = 1, height = 1;
  bool border = false;  // the picture-in-picture tile
};

// The tiles of one timeline segment; `sources` are the candidate's stream ids in order. Empty
// when the segment names no stream of the candidate and the candidate has none.
std::vector<PartyTile> party_segment_tiles(const Json& segment, const std::vector<std::string>& sources);

}  // namespace tarvoni::worker
