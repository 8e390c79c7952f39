#include "processing/resume_key.hpp"

#include <algorithm>

namespace tarvoni::processing {

bool is_valid_resume_key(std::string_view key) {
  return !key.empty() && key.size() <= 100 && std::ranges::all_of(key, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

}  // namespace tarvoni::processing
