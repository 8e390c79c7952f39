/*
 * Turns an answer's JSON tree into compact text; strict dumping throws on invalid UTF-8, and the
 * catch makes that a failure.
 */
#include "commands/result_encoding.hpp"

namespace tarvoni::commands {

Result<std::string> encode_answer_json(const OrderedJson& value) {
  try {
    return value.dump(-1, ' ', false, OrderedJson::error_handler_t::strict);
  } catch (const std::exception& error) {
    return fail(error.what());
  }
}

Result<std::string> encode_answer_json(const Json& value) { return to_compact_json_strict(value); }

}  // namespace tarvoni::commands
