// The account service's reply to the account read (see reply_input.hpp): the signed-in status the
// interface shows, or the kind and message of the failure.
#include <cstdlib>

#include "commercial/identity_status.hpp"
#include "fuzz/commercial/reply_input.hpp"

using namespace tarvoni;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto reply = fuzz::account_reply(data, size);
  const auto read = commercial::read_account_reply(reply);
  if (read) {
    if (!reply.ok() || !read->authenticated || read->mode != "online" || !read->user_id || !read->email) std::abort();
    const auto shown = read->to_json();
    if (shown.size() != 8) std::abort();
    (void)to_compact_json(shown);
    return 0;
  }
  if (!read.error().message.starts_with("Membaca akun gagal: ")) std::abort();
  // A success that cannot be read is worth another try; a refusal is the service's word.
  if (reply.ok() && read.error().kind != commercial::BackendErrorKind::Temporary) std::abort();
  (void)to_compact_json(Json(read.error().message));
  return 0;
}
