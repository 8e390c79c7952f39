#pragma once
// The trust anchor of updates: the one download host and the publisher's Ed25519 public key.
// The shipped program has both built in; no setting or environment variable replaces them (the
// manifest-address variable may only move the manifest to another port of the same host). The
// updater's functions take the anchor as a parameter, so their tests pass a test key and host.
#include <filesystem>
#include <optional>
#include <string>

namespace tarvoni::updates {

struct UpdateTrust {
  std::string host;            // the download host, exactly as addresses must name it
  std::string public_key_b64;  // 32 bytes, standard Base64 with padding (44 characters)
  // A CA file to trust for the host's certificate instead of the system's (the test anchor's
  // fake server only); certificate and host name checks stay on.
  std::optional<std::filesystem::path> ca_file;
};

// The anchor this program was built with. (The end-to-end update test's programs, built only
// with the option TARVONI_UPDATE_TEST_PROGRAMS, link one naming 127.0.0.1 and the test key.)
UpdateTrust built_in_update_trust();

// "https://<host>/zedodavivir/latest/version.json".
std::string default_metadata_url(const UpdateTrust& trust);

}  // namespace tarvoni::updates
