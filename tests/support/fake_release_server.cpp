#include "support/fake_release_server.hpp"

#include <algorithm>

#include <memory>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include "core/base64.hpp"
#include "core/hashing.hpp"

namespace tarvoni::test {

namespace {

// Test-only private key; its public half is kTestReleasePublicKey.
constexpr std::string_view kTestPrivateKeyPem =
    "-----BEGIN PRIVATE KEY-----\n"
    "MC4CAQAwBQYDK2VwBCIEIKGzRGSr1YvCCTy3OMJkovYPbA/hCT36Q5iJ/mxJU8UE\n"
    "-----END PRIVATE KEY-----\n";

std::string release_path(std::string_view version, std::string_view path) {
  return "/zedodavivir/releases/" + std::string(version) + "/components/" + std::string(path);
}

}  // namespace

std::string sign_with_test_release_key(std::string_view bytes) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(kTestPrivateKeyPem.data(), int(kTestPrivateKeyPem.size())), BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr),
                                                          EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char signature[64];
  std::size_t length = sizeof signature;
  EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get());
  EVP_DigestSign(context.get(), signature, &length, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return base64_encode(std::string_view(reinterpret_cast<const char*>(signature), length));
}

FakeReleaseServer::FakeReleaseServer() : server_(LoopbackServer::Scheme::Https) {
  server_.on("GET", "/zedodavivir/latest/version\\.json", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    res.set_content(manifest_bytes_, "application/json");
  });
  server_.on("GET", "/zedodavivir/latest/version\\.json\\.sig",
             [this](const httplib::Request&, httplib::Response& res) {
               std::lock_guard lock(mutex_);
               res.set_content(signature_, "text/plain");
             });
  server_.on("GET", "/zedodavivir/releases/.*", [this](const httplib::Request& req, httplib::Response& res) {
    std::shared_ptr<const std::string> bytes;
    std::string partial_range;
    {
      std::lock_guard lock(mutex_);
      auto found = components_.find(req.path);
      if (found == components_.end()) {
        res.status = 404;
        return;
      }
      bytes = found->second;
      partial_range = partial_range_;
    }
    if (ignore_ranges_.load() || !partial_range.empty()) {
      // An explicit status with a chunked body is left whole by httplib, and its Content-Range
      // as set here.
      res.status = partial_range.empty() ? 200 : 206;
      if (!partial_range.empty()) res.set_header("Content-Range", partial_range);
      res.set_chunked_content_provider("application/octet-stream", [bytes](std::size_t sent, httplib::DataSink& sink) {
        const std::size_t length = std::min<std::size_t>(64 * 1024, bytes->size() - sent);
        if (length > 0 && !sink.write(bytes->data() + sent, length)) return false;
        if (sent + length == bytes->size()) sink.done();
        return true;
      });
      return;
    }
    // Served without a copy; httplib answers a Range with 206 and its Content-Range, asking the
    // provider for that range only.
    int left = drops_.load();
    const bool drop = left > 0 && drops_.compare_exchange_strong(left, left - 1);
    res.set_content_provider(bytes->size(), "application/octet-stream",
                             [bytes, drop](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               if (drop) {
                                 sink.write(bytes->data() + offset, length / 2);
                                 return false;  // the connection closes mid-range
                               }
                               sink.write(bytes->data() + offset, length);
                               return true;
                             });
  });
}

void FakeReleaseServer::answer_components_partial(std::string content_range) {
  std::lock_guard lock(mutex_);
  partial_range_ = std::move(content_range);
}

std::string FakeReleaseServer::component_url(std::string_view version, std::string_view path) const {
  return server_.url(release_path(version, path));
}

void FakeReleaseServer::add_component(std::string_view version, std::string_view path, std::string bytes) {
  std::lock_guard lock(mutex_);
  components_[release_path(version, path)] = std::make_shared<const std::string>(std::move(bytes));
}

Json FakeReleaseServer::manifest(std::string_view version, std::vector<std::string> paths) const {
  std::lock_guard lock(mutex_);
  const std::string prefix = release_path(version, "");
  if (paths.empty())
    for (const auto& [release, bytes] : components_)
      if (release.starts_with(prefix)) paths.push_back(release.substr(prefix.size()));
  Json files = Json::array();
  for (const std::string& path : paths) {
    const std::string& bytes = *components_.at(release_path(version, path));
    files.push_back({{"path", path},
                     {"sha256", sha256_hex(bytes)},
                     {"size", bytes.size()},
                     {"url", server_.url(release_path(version, path))}});
  }
  return {{"version", version},
          {"minimum_supported_version", "1.0.0"},
          {"mandatory", false},
          {"files", files},
          {"release_notes", Json::array({"Perbaikan kecil."})},
          {"published_at", "2026-11-04T10:00:00Z"}};
}

void FakeReleaseServer::publish(const Json& manifest) { publish_bytes(manifest.dump()); }

void FakeReleaseServer::publish_bytes(std::string manifest_bytes) {
  std::string signature = sign_with_test_release_key(manifest_bytes) + "\n";
  std::lock_guard lock(mutex_);
  manifest_bytes_ = std::move(manifest_bytes);
  signature_ = std::move(signature);
}

void FakeReleaseServer::set_signature(std::string text) {
  std::lock_guard lock(mutex_);
  signature_ = std::move(text);
}

std::size_t FakeReleaseServer::component_requests() const {
  std::size_t count = 0;
  for (const auto& request : server_.requests())
    if (request.path.starts_with("/zedodavivir/releases/")) ++count;
  return count;
}

}  // namespace tarvoni::test
