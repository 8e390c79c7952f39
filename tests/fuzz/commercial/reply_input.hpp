#pragma once
// The harnesses of account-service replies: the status from the first two bytes, the body the rest.
#include <cstring>

#include "core/http_client.hpp"
#include "fuzz/fuzz_input.hpp"

namespace tarvoni::fuzz {

inline HttpResponse account_reply(const std::uint8_t* data, std::size_t size) {
  HttpResponse reply;
  if (size < 2) return reply;
  std::uint16_t code = 0;
  std::memcpy(&code, data, 2);
  reply.status = 100 + code % 500;
  reply.body = std::string(as_text(data + 2, size - 2));
  return reply;
}

}  // namespace tarvoni::fuzz
