/*
 * Runs an httplib server on a background thread and routes its requests through a table that tests
 * can extend at any time. The constructor prepares the certificate if needed, binds the port and
 * waits until the server runs; the destructor wakes waiting handlers, stops the server, joins the
 * thread and then deletes the certificate folder. Each request passes through dispatch(), which
 * records it and picks a route under mutex_, then calls the handler with the lock released. The
 * same mutex guards the stop flag.
 */
#include "support/loopback_server.hpp"

#include <cstdlib>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace tarvoni::test {
namespace {

// Frees an OpenSSL object at scope exit, also when check() throws. It must not be copied, since
// both copies would free the same pointer.
template <class T, void (*Free)(T*)>
struct Owned {
  T* get = nullptr;
  ~Owned() {
    if (get != nullptr) Free(get);
  }
};

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what + " failed");
}

// Issuer and subject are the same certificate because it signs itself. The "hash" key identifier
// is computed from the public key, so the key must be set before this is called.
void add_extension(X509* certificate, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  check(extension != nullptr, "extension");
  check(X509_add_ext(certificate, extension, -1) == 1, "adding an extension");
  // X509_add_ext stores a copy, so this extension is still ours to free.
  X509_EXTENSION_free(extension);
}

void write_pem(const std::filesystem::path& path, const std::function<int(FILE*)>& write) {
  FILE* file = std::fopen(path.c_str(), "wb");
  check(file != nullptr, "opening a PEM file");
  const int written = write(file);
  // Closed before the result is checked, so a failed write does not leave the file open when
  // check() throws.
  std::fclose(file);
  check(written == 1, "writing a PEM file");
}

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
  const auto found = headers.find(name);
  return found == headers.end() ? std::string() : found->second;
}

TestCertificate make_self_signed_certificate(const std::filesystem::path& folder) {
  Owned<EVP_PKEY, EVP_PKEY_free> key{EVP_EC_gen("P-256")};
  check(key.get != nullptr, "key generation");
  Owned<X509, X509_free> certificate{X509_new()};
  check(certificate.get != nullptr, "X509_new");
  X509* cert = certificate.get;

  // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
  check(X509_set_version(cert, 2) == 1, "version");
  Owned<BIGNUM, BN_free> serial{BN_new()};
  check(BN_rand(serial.get, 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1, "serial");
  check(BN_to_ASN1_INTEGER(serial.get, X509_get_serialNumber(cert)) != nullptr, "serial");
  check(X509_gmtime_adj(X509_getm_notBefore(cert), -3600) != nullptr, "validity");
  check(X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600) != nullptr, "validity");
  // This pointer belongs to the certificate and must not be freed. Using the same name as issuer
  // below is what makes the certificate self-issued.
  X509_NAME* name = X509_get_subject_name(cert);
  check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1,
                                   -1, 0) == 1,
        "subject");
  check(X509_set_issuer_name(cert, name) == 1, "issuer");
  check(X509_set_pubkey(cert, key.get) == 1, "public key");
  // CA:TRUE and keyCertSign let a client accept this one certificate as its own trust root.
  add_extension(cert, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign");
  add_extension(cert, NID_ext_key_usage, "serverAuth");
  add_extension(cert, NID_subject_key_identifier, "hash");
  // Clients that connect by address check the IP entry, not the common name, and url() uses
  // 127.0.0.1.
  add_extension(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  // Signing comes last because the signature covers all the fields set above. X509_sign returns
  // the signature's length, hence the test for more than zero.
  check(X509_sign(cert, key.get, EVP_sha256()) > 0, "signing");

  TestCertificate files{folder / "certificate.pem", folder / "private-key.pem"};
  write_pem(files.certificate, [&](FILE* file) { return PEM_write_X509(file, cert); });
  // With no cipher given the key is written unencrypted, so the server can load it without a
  // passphrase.
  write_pem(files.private_key,
            [&](FILE* file) { return PEM_write_PrivateKey(file, key.get, nullptr, nullptr, 0, nullptr, nullptr); });
  return files;
}

int unused_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname then reads back which one it was.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("bind failed");
  }
  ::close(fd);  // never listened on: connecting is refused
  return ntohs(address.sin_port);
}

LoopbackServer::LoopbackServer(Scheme scheme) : scheme_(scheme) {
  if (scheme_ == Scheme::Https) {
    // mkdtemp replaces the X characters in place, so it needs a writable string, and each HTTPS
    // server gets a folder of its own.
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvoni-tls-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    certificate_ = make_self_signed_certificate(folder_);
    server_ = std::make_unique<httplib::SSLServer>(certificate_.certificate.c_str(), certificate_.private_key.c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  if (!server_->is_valid()) throw std::runtime_error("loopback server could not be set up");
  // An idle connection is dropped after a second, so it does not occupy a worker thread for long.
  server_->set_keep_alive_timeout(1);

  // One catch-all route per method; the test's own routes are looked up under our lock, so they
  // may be added while the server runs.
  const auto forward = [this](const httplib::Request& request, httplib::Response& response) {
    dispatch(request, response);
  };
  server_->Get(".*", forward);
  server_->Post(".*", forward);
  server_->Put(".*", forward);
  server_->Patch(".*", forward);
  server_->Delete(".*", forward);
  server_->Options(".*", forward);

  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("loopback server could not bind");
  // The port is bound before the thread starts, so port_ no longer changes. The loop below holds
  // the constructor back until the server runs, so the destructor's stop() cannot come before
  // listening has begun.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Must precede the join: a handler inside wait_unless_stopping() would otherwise keep the thread
  // busy until its limit ran out.
  stopping_changed_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
  if (!folder_.empty()) {
    // Errors are swallowed because a destructor must not throw; at worst the temporary folder
    // remains.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

// An invalid pattern throws std::regex_error and adds no route.
void LoopbackServer::on(std::string method, std::string path_pattern, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_.push_back(Route{std::move(method), std::regex(path_pattern), std::move(handler)});
}

std::string LoopbackServer::url(std::string_view path) const {
  return std::string(scheme_ == Scheme::Https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
         std::string(path);
}

// Returns a copy, so a test can walk through it while new requests are being recorded.
std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t LoopbackServer::request_count() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

RecordedRequest LoopbackServer::last_request() const {
  std::lock_guard lock(mutex_);
  return requests_.empty() ? RecordedRequest{} : requests_.back();
}

bool LoopbackServer::wait_unless_stopping(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // wait_for returns the predicate's value, true when stopping, so the negation gives true only
  // after the full limit. The mutex is released during the wait, and other requests go on.
  return !stopping_changed_.wait_for(lock, limit, [this] { return stopping_; });
}

void LoopbackServer::dispatch(const httplib::Request& request, httplib::Response& response) {
  Handler handler;
  // The regex groups point into the path string they were matched against, so the match runs on
  // this copy's own path, which lives until the handler returns.
  httplib::Request matched = request;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the lookup, so requests that end in 404 are counted too.
    requests_.push_back(
        RecordedRequest{request.method, request.path, request.target, request.headers, request.params, request.body});
    // A HEAD request is answered by the GET route, as servers do.
    const std::string method = request.method == "HEAD" ? "GET" : request.method;
    for (const auto& route : routes_) {
      if (route.method == method && std::regex_match(matched.path, matched.matches, route.pattern)) {
        // Copied out because on() may reallocate routes_ once the lock is released. Calling it
        // unlocked lets a handler use on(), requests() or wait_unless_stopping() without deadlock.
        handler = route.handler;
        break;
      }
    }
  }
  if (!handler) {
    response.status = 404;
    response.set_content("no route for " + request.method + " " + request.path, "text/plain");
    return;
  }
  handler(matched, response);
}

}  // namespace tarvoni::test
