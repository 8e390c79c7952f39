#include "worker/protocol/one_answer.hpp"

namespace tarvoni::worker {

int print_answer(std::FILE* out, const Json& value) {
  const std::string text = to_compact_json(value) + "\n";
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
  return 0;
}

int print_refusal(std::FILE* err, const std::string& message, int code) {
  std::fprintf(err, "%s\n", message.c_str());
  std::fflush(err);
  return code;
}

}  // namespace tarvoni::worker
