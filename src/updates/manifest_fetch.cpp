/*
 * Obtains the release manifest and its signature over HTTPS and returns parsed metadata only once
 * the signature holds. The manifest address is checked and the signature's derived from it, both
 * are requested, and each answer is screened for refused redirects, status, path and size. The
 * Ed25519 check then runs over the raw manifest bytes, with parsing last. The rules on versions
 * and components are not applied here, so a result is authentic but not yet validated.
 */
#include "updates/manifest_fetch.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include <openssl/evp.h>

#include "core/base64.hpp"
#include "core/http_status.hpp"
#include "core/url.hpp"
#include "core/utf8.hpp"

namespace tarvoni::updates {

namespace {

// Encodings (y coordinate, sign bit ignored) of the eight points of small order, canonical and
// not: a key or signature point among them is refused before OpenSSL verifies.
constexpr std::array<std::array<unsigned char, 32>, 7> kSmallOrder = {{
    {0x00},
    {0x01},
    {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4, 0x89, 0xf2, 0xef, 0x98, 0xf0,
     0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6, 0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05},
    {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b, 0x76, 0x0d, 0x10, 0x67, 0x0f,
     0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39, 0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a},
    {0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0xed, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0xee, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
}};

// The point must hold at least 32 bytes; no length is checked here, and both uses come after a
// size check. The first 31 bytes must match exactly and the last without its top bit, so a final
// byte of 0xff matches 0x7f in the table.
bool has_small_order(std::string_view point) {
  return std::ranges::any_of(kSmallOrder, [&](const auto& known) {
    for (std::size_t i = 0; i < 31; ++i)
      if (static_cast<unsigned char>(point[i]) != known[i]) return false;
    return (static_cast<unsigned char>(point[31]) & 0x7f) == known[31];
  });
}

// A signature text may end in a newline: 64 bytes make 88 base64 characters, and an 89th would
// fail the multiple-of-four test in strict_base64.
std::string_view trim(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<std::string> strict_base64(std::string_view text) {
  // Standard alphabet with padding only.
  if (text.size() % 4 != 0) return std::nullopt;
  // Refusing other characters here keeps inner white space and the URL-safe alphabet out, whatever
  // the decoder tolerates. Where '=' may stand is left to base64_decode.
  if (!std::ranges::all_of(text, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
               c == '=';
      }))
    return std::nullopt;
  return base64_decode(text);
}

}  // namespace

std::string default_metadata_url(const UpdateTrust& trust) {
  return "https://" + trust.host + std::string(kMetadataPath);
}

Result<std::string> metadata_url(const UpdateTrust& trust, const std::optional<std::string>& override_url) {
  // An override that is set but empty does not fall back to the default; it is refused below.
  const std::string url = override_url ? *override_url : default_metadata_url(trust);
  if (url.empty() || !parse_web_url(url)) return fail("Update metadata URL tidak valid.");
  const CheckedUrl checked = TRY(check_update_url(url, "Update metadata", trust.host));
  // The fixed path binds an override too, and signature_url relies on it when it cuts the address
  // at the first path slash.
  if (checked.path != kMetadataPath || checked.has_query) return fail("Update metadata path tidak valid.");
  return url;
}

Result<std::string> signature_url(const std::string& manifest_url, const UpdateTrust& trust) {
  // The manifest address passed its rules: scheme, authority, the fixed path, nothing after it.
  const std::size_t authority = manifest_url.find("://") + 3;
  const std::size_t path = manifest_url.find('/', authority);
  const std::string url = manifest_url.substr(0, path) + std::string(kSignaturePath);
  TRY(check_update_url(url, "Signature update", trust.host));
  return url;
}

Result<std::string> fetch_limited(const ReleaseAnswer& answer, std::string_view label, std::string_view expected_path,
                                  std::uint64_t cap) {
  const std::string name(label);
  // This has to come before the status: a refused redirect was never requested, so its status is
  // still 0 and would read as an HTTP failure.
  if (answer.redirect_error) return fail(*answer.redirect_error);
  // The status first: a failure's page says nothing about the size of what was asked for.
  if (answer.status < 200 || answer.status > 299) return fail(name + " gagal: HTTP " + http_status_text(answer.status));
  // Then where it came from: an answer from the wrong path is refused for that, whatever its size.
  if (answer.final_address.path != expected_path || answer.final_address.has_query)
    return fail(name + " redirect tidak valid.");
  if (answer.over_cap) return fail(name + " terlalu besar.");
  for (const auto& [key, value] : answer.headers) {
    if (key != "content-length") continue;
    try {
      // A value that stoull cannot convert throws and is passed over; the size of the body
      // actually received decides below.
      if (std::stoull(value) > cap) return fail(name + " terlalu besar.");
    } catch (...) {
    }
  }
  if (answer.body.size() > cap) return fail(name + " terlalu besar.");
  return answer.body;
}

Result<ReleaseMetadata> fetch_release_metadata(std::string_view manifest_bytes, std::string_view signature_text,
                                               const UpdateTrust& trust) {
  auto key = strict_base64(trust.public_key_b64);
  if (!key || key->size() != 32) return fail("Public key update tidak valid.");
  if (!is_valid_utf8(signature_text)) return fail("Signature update tidak valid.");
  auto signature = strict_base64(trim(signature_text));
  if (!signature || signature->size() != 64) return fail("Signature update tidak valid.");

  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key->data()), 32),
      EVP_PKEY_free);
  if (!pkey) return fail("Public key update tidak valid.");

  const std::string failed = "Signature update gagal diverifikasi. Update dibatalkan.";
  // The first half of an Ed25519 signature is the point R, so both it and the key are tested. With
  // a small-order key, a signature can hold for messages that nobody signed.
  if (has_small_order(*key) || has_small_order(std::string_view(*signature).substr(0, 32))) return fail(failed);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // Ed25519 does its own hashing, so the digest argument must be null, and OpenSSL supports it
  // only through the one-shot call below.
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return fail(failed);
  const int verified =
      EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
                       reinterpret_cast<const unsigned char*>(manifest_bytes.data()), manifest_bytes.size());
  // A mismatch gives 0 and other errors may give a negative value, so only 1 counts as success; a
  // plain truth test would accept the negatives.
  if (verified != 1) return fail(failed);
  return parse_release_metadata(manifest_bytes);
}

Result<ReleaseMetadata> fetch_verified_manifest(const UpdateTrust& trust,
                                                const std::optional<std::string>& override_url) {
  const std::string manifest_address = TRY(metadata_url(trust, override_url));
  const std::string signature_address = TRY(signature_url(manifest_address, trust));
  auto manifest = release_get({.url = manifest_address, .label = "Update metadata", .cap = kMetadataCap}, trust);
  if (!manifest) return fail(manifest.error().context("Pemeriksaan update gagal: "));
  auto signature = release_get({.url = signature_address, .label = "Signature update", .cap = kSignatureCap}, trust);
  if (!signature) return fail(signature.error().context("Pemeriksaan signature update gagal: "));
  // release_get hands back HTTP failures and refused redirects as answers, so they surface here,
  // the manifest's before the signature's.
  const std::string manifest_bytes = TRY(fetch_limited(*manifest, "Update metadata", kMetadataPath, kMetadataCap));
  const std::string signature_bytes = TRY(fetch_limited(*signature, "Signature update", kSignaturePath, kSignatureCap));
  return fetch_release_metadata(manifest_bytes, signature_bytes, trust);
}

}  // namespace tarvoni::updates
