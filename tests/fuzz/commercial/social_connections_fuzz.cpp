// The account service's replies to the social-connection commands (see reply_input.hpp), read as
// each command answers them: the reply unchanged or the command's message, and for YouTube the
// not-supported forms.
#include <cstdlib>

#include "commercial/backend_client.hpp"
#include "commercial/social_connections.hpp"
#include "fuzz/commercial/reply_input.hpp"

using namespace tarvoni;

namespace {

// What backend_get_json / backend_post_json / single_attempt_request answer for the final reply.
Result<Json> command_answer(const HttpResponse& reply, std::string_view context) {
  auto value = commercial::read_backend_json(reply, context);
  if (!value) return fail(value.error().message);
  return std::move(*value);
}

void check(const Result<Json>& answer, std::string_view context) {
  if (answer) {
    (void)to_compact_json(*answer);
    return;
  }
  if (!answer.error().starts_with(std::string(context) + ": ")) std::abort();
  (void)to_compact_json(Json(answer.error()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto reply = fuzz::account_reply(data, size);
  for (const char* context :
       {"Membaca koneksi sosial gagal", "Memulai koneksi sosial gagal", "Memilih target sosial gagal",
        "Memutus koneksi sosial gagal", "Konfirmasi akun X gagal", "Memulai login TikTok gagal",
        "Membaca koneksi TikTok gagal", "Membaca pengaturan kreator TikTok gagal", "Memutus koneksi TikTok gagal"}) {
    check(command_answer(reply, context), context);
  }
  // YouTube: a service without its support answers not found.
  const auto status =
      commercial::youtube_connection_status_answer(command_answer(reply, "Membaca koneksi YouTube gagal"));
  if (status) {
    (void)to_compact_json(*status);
  } else {
    check(status, "Membaca koneksi YouTube gagal");
    if (status.error().ends_with(": Not Found")) std::abort();
  }
  for (const char* context : {"Memulai login YouTube gagal", "Memutus koneksi YouTube gagal"}) {
    auto answer = command_answer(reply, context);
    if (!answer) answer = fail(commercial::youtube_backend_unsupported(std::move(answer).error()));
    if (!answer && answer.error() != commercial::kYoutubeUnsupported) check(answer, context);
  }
  return 0;
}
