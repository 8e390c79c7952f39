#include "core/path_containment.hpp"

namespace tarvoni {

bool path_is_within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  auto part = inner.begin();
  for (auto it = outer.begin(); it != outer.end(); ++it) {
    if (it->empty()) continue;  // the empty last component a trailing separator leaves
    if (part == inner.end() || *part != *it) return false;
    ++part;
  }
  return true;
}

}  // namespace tarvoni
