/*
 * Checks a publish request field by field and builds the metadata object from it, and writes an
 * upload result as JSON. Nothing is stored or sent here; the metadata keys are the ones
 * open_session_body later copies.
 */
#include "youtube/upload_request.hpp"

#include "core/utf8.hpp"

namespace tarvoni::youtube {

OrderedJson UploadResult::to_json() const {
  OrderedJson out = OrderedJson::object();
  out["video_id"] = video_id;
  out["url"] = url;
  out["privacy_status"] = privacy_status;
  out["reused"] = reused;
  out["is_short"] = is_short;
  return out;
}

Result<Json> check_upload_request(const UploadOptions& options) {
  if (!options.consent) return fail("Konfirmasi hak konten dan izin upload terlebih dahulu.");
  const std::string& privacy = options.privacy_status;
  if (privacy != "public" && privacy != "private" && privacy != "unlisted") return fail("Privasi YouTube tidak valid.");
  // An unset choice is refused, while an explicit false passes; the dereference further down
  // relies on this test.
  if (!options.made_for_kids) return fail("Pilih apakah konten dibuat untuk anak-anak.");
  const std::string_view title = trim_unicode(options.title);
  // The title is measured in characters after trimming, the description below in bytes, so 100
  // two-byte letters are a valid title although they take 200 bytes.
  if (title.empty() || utf8_length(title) > 100 || title.find_first_of("<>") != std::string_view::npos) {
    return fail("Judul wajib diisi, maksimal 100 karakter, tanpa tanda < atau >.");
  }
  if (options.description.size() > 5000 || options.description.find_first_of("<>") != std::string::npos) {
    return fail("Deskripsi maksimal 5000 byte UTF-8, tanpa tanda < atau >.");
  }
  if (options.item_id.empty() || options.item_id.size() > 512 || options.channel_id.empty()) {
    return fail("Identitas klip atau channel kosong.");
  }
  std::optional<std::string> publish_at;
  // A blank time counts as absent, so it does not trip the rule below that a schedule needs
  // private status.
  if (options.publish_at) {
    const std::string_view trimmed = trim_unicode(*options.publish_at);
    if (!trimmed.empty()) publish_at = std::string(trimmed);
  }
  if (publish_at && privacy != "private") {
    return fail("Jadwal terbit hanya berlaku untuk privasi Private; YouTube yang menerbitkannya nanti.");
  }
  return Json{{"title", std::string(title)},
              {"description", options.description},
              {"privacy_status", privacy},
              {"made_for_kids", *options.made_for_kids},
              {"contains_synthetic_media", options.contains_synthetic_media},
              {"publish_at", publish_at ? Json(*publish_at) : Json(nullptr)}};
}

}  // namespace tarvoni::youtube
