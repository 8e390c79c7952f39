#pragma once
// Fetching "version.json" and its detached signature from the download host, and verifying the
// Ed25519 signature over the exact bytes received before anything of them is parsed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "updates/release_http.hpp"
#include "updates/release_manifest.hpp"
#include "updates/trust_anchor.hpp"

namespace tarvoni::updates {

inline constexpr std::string_view kMetadataPath = "/zedodavivir/latest/version.json";
inline constexpr std::string_view kSignaturePath = "/zedodavivir/latest/version.json.sig";
inline constexpr std::uint64_t kMetadataCap = 1'048'576;
inline constexpr std::uint64_t kSignatureCap = 1'024;

// The manifest address: `override_url` (the value of ZEDODAVIVIR_UPDATE_METADATA_URL, taken
// unchanged) or the default, checked against the host and the fixed path.
Result<std::string> metadata_url(const UpdateTrust& trust, const std::optional<std::string>& override_url);
// The manifest address with its path replaced by the signature's.
Result<std::string> signature_url(const std::string& manifest_url, const UpdateTrust& trust);

// The body of an answer, checked: status, final address, path, size.
Result<std::string> fetch_limited(const ReleaseAnswer& answer, std::string_view label, std::string_view expected_path,
                                  std::uint64_t cap);

// Verifies `signature_text` over `manifest_bytes` with the anchor's key, then parses.
Result<ReleaseMetadata> fetch_release_metadata(std::string_view manifest_bytes, std::string_view signature_text,
                                               const UpdateTrust& trust);

// The whole fetch: both requests, the limited reads, the signature check and the parse.
Result<ReleaseMetadata> fetch_verified_manifest(const UpdateTrust& trust,
                                                const std::optional<std::string>& override_url);

}  // namespace tarvoni::updates
