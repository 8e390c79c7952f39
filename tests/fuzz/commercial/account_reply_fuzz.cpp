// The account service's replies: the status (first two bytes) and the body (the rest) through
// the rules that turn a reply into a value or the message the interface shows, a token reply
// read as a session, and the upload figures a publishing reply carries.
#include <cstdlib>
#include <cstring>

#include "commercial/backend_client.hpp"
#include "commercial/identity_session.hpp"
#include "commercial/social_publish.hpp"
#include "fuzz/fuzz_input.hpp"

using namespace tarvoni;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::uint16_t code = 0;
  std::memcpy(&code, data, 2);
  HttpResponse reply;
  reply.status = 100 + code % 500;
  reply.body = std::string(fuzz::as_text(data + 2, size - 2));

  const auto read = commercial::read_backend_json(reply, "Membaca akun gagal");
  if (!read && read.error().message.empty()) std::abort();
  const auto message = commercial::backend_error_message("Membaca akun gagal", reply.status, reply.body);
  if (!message.starts_with("Membaca akun gagal: ")) std::abort();
  (void)commercial::is_session_revoked(reply.status, reply.body);
  (void)commercial::error_kind_for_status(reply.status, reply.body);

  if (const auto parsed = parse_json_strict(reply.body)) (void)commercial::session_from_record(*parsed);
  if (const auto parsed = parse_json(reply.body)) {
    (void)commercial::reported_bytes_uploaded(*parsed);
    (void)commercial::chunk_length(*parsed);
  }
  return 0;
}
