#pragma once
// The fake release host: an HTTPS server on 127.0.0.1 serving "version.json", its signature
// (made with the test key) and release components at the release paths, with scriptable faults
// and the request log of its LoopbackServer.
//
//   FakeReleaseServer release;
//   release.add_component("2.1.0", "tarvoni", bytes);
//   release.publish(release.manifest("2.1.0"));  // signed with the test key
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "support/loopback_server.hpp"

namespace tarvoni::test {

// The test publisher key (the test anchor's, see src/updates/trust_anchor.cpp).
inline constexpr std::string_view kTestReleasePublicKey = "PJ0BoGA26fB6G0HWGCNgni6GZyx22A0unUGdeEjLzi0=";
// Base64 signature of `bytes` with the test key.
std::string sign_with_test_release_key(std::string_view bytes);

class FakeReleaseServer {
 public:
  FakeReleaseServer();

  std::string host() const { return "127.0.0.1"; }
  const std::filesystem::path& certificate() const { return server_.certificate(); }
  std::string metadata_url() const { return server_.url("/zedodavivir/latest/version.json"); }
  std::string component_url(std::string_view version, std::string_view path) const;

  // A component served at its release path.
  void add_component(std::string_view version, std::string_view path, std::string bytes);
  // A manifest object listing the given components (all added ones of the version when none).
  Json manifest(std::string_view version, std::vector<std::string> paths = {}) const;
  // Serves the manifest text and a signature of it made with the test key.
  void publish(const Json& manifest);
  void publish_bytes(std::string manifest_bytes);
  // Serves this signature text instead.
  void set_signature(std::string text);

  // Faults of component requests: the next `count` requests send half their range and then close
  // the connection.
  void drop_next_component_requests(int count) { drops_ = count; }
  // Component requests are answered 200 with the whole file (streamed in chunks), whatever their
  // Range asks for.
  void ignore_component_ranges(bool ignore) { ignore_ranges_ = ignore; }
  // Component requests are answered 206 with this Content-Range and the whole file (streamed in
  // chunks), whatever their Range asks for; empty: answered as asked.
  void answer_components_partial(std::string content_range);

  LoopbackServer& server() { return server_; }
  std::size_t component_requests() const;

 private:
  LoopbackServer server_;
  mutable std::mutex mutex_;
  std::string manifest_bytes_;
  std::string signature_;
  std::map<std::string, std::shared_ptr<const std::string>> components_;  // release path -> bytes
  std::atomic<int> drops_{0};
  std::atomic<bool> ignore_ranges_{false};
  std::string partial_range_;  // guarded by mutex_
};

}  // namespace tarvoni::test
