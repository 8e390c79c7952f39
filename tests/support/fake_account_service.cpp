/*
 * Plays the account service for tests as an HTTPS server on a loopback port: sign-in with PKCE,
 * token refresh, publishing jobs, upload addresses and platform connections. Apart from the
 * control commands, a request is logged first, then answered by the next reply queued for its
 * method and path, or else by built-in routes that read and change the shared State. The server's
 * threads and the test's own thread both use that State, so its mutex is taken on either side. The
 * built-in flows depend on order: a code comes before its tokens, and a job before its chunks.
 */
#include "support/fake_account_service.hpp"

#include <deque>
#include <set>
#include <stdexcept>

#include "core/base64.hpp"
#include "core/hashing.hpp"
#include "core/url.hpp"
#include "support/loopback_server.hpp"

namespace tarvoni::test {
namespace {

// Limits only what the log keeps of a PUT body; the logged size and hash still cover every byte.
// Bodies of the other methods are logged whole.
constexpr std::size_t kLoggedBodyBytes = 64 * 1024;

// The method is part of the key, so replies queued for "GET /token" are not used up by "POST
// /token".
std::string route_key(const std::string& method, const std::string& path) { return method + " " + path; }

// Starts at 1 to pass over the leading slash: "/storage/job-1" gives "storage" and "job-1". A
// trailing slash adds an empty last part, so "/a/" gives two parts and does not match a route of
// one. "/" gives one empty part, an empty path none.
std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 1;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    parts.push_back(path.substr(start, end - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

// "bytes <first>-<last>/<total>"
bool parse_content_range(const std::string& text, std::uint64_t& first, std::uint64_t& last, std::uint64_t& total) {
  unsigned long long a = 0, b = 0, c = 0;
  if (std::sscanf(text.c_str(), "bytes %llu-%llu/%llu", &a, &b, &c) != 3) return false;
  first = a;
  last = b;
  total = c;
  return true;
}

}  // namespace

// A header that is absent and one that is empty look the same to the caller.
std::string FakeRequest::header(const std::string& name) const {
  const auto found = headers.find(name);
  return found == headers.end() ? std::string() : found->second;
}

// Puts the body behind the question mark of a made-up address, so that parse_url takes the form
// apart like a query. Of a field sent twice the last value stays, and a body that cannot be parsed
// gives an empty map.
std::map<std::string, std::string> FakeRequest::form() const {
  std::map<std::string, std::string> fields;
  auto parsed = parse_url("http://x/?" + body);
  if (parsed) {
    for (auto& [name, value] : parsed->query) fields[name] = value;
  }
  return fields;
}

struct FakeAccountService::State {
  mutable std::mutex mutex;
  // Replies for one route are used up in the order they were queued, one for each request. When
  // none is left, the built-in route answers again.
  std::map<std::string, std::deque<FakeReply>> queues;
  std::vector<FakeRequest> requests;
  // What /authorize was given and /token has to match: the challenge for the verifier, and the
  // same redirect address.
  struct PendingCode {
    std::string challenge;
    std::string redirect_uri;
  };
  std::map<std::string, PendingCode> codes;
  std::set<std::string> access_tokens;
  std::set<std::string> refresh_tokens;
  Json account =
      Json{{"id", "user-1"}, {"email", "user@example.com"}, {"display_name", "Pengguna Uji"}, {"has_phone", false}};
  // Only told to the client as expires_in. No clock is kept here, and an access token is accepted
  // for as long as the service lives.
  std::uint64_t lifetime = 3600;
  bool rotate = true;
  // Shared by codes, tokens, publishing jobs and TikTok uploads, so a number is not used twice but
  // each kind has gaps: a first sign-in gives code-1, then refresh-2.
  int counter = 0;
  // position is the offset of the next byte expected, which is also the number of bytes received
  // so far. A job is complete when it equals size.
  struct Job {
    std::uint64_t size = 0;
    std::uint64_t position = 0;
    std::string status = "uploading";
  };
  std::map<std::string, Job> jobs;
  std::map<std::string, std::string> uploads;  // path -> sha256 of the bytes
  // Written once in the constructor before the server thread starts and only read afterwards,
  // which is why issuer() needs no lock.
  std::string issuer;
  // Members laid over the built-in answer to a publishing init, so a test can change or add one
  // field and keep the others.
  Json publish_init = Json::object();
  Json youtube_init = Json::object();
  // Platforms whose authorisation page a "browser" has visited: their status reads connected.
  std::set<std::string> connected_areas;
};

namespace {

// The status of a platform connected through its authorisation page, one account each.
Json connected_status(const std::string& area) {
  if (area == "youtube") {
    return Json{{"connected", true},
                {"enabled", true},
                {"channel_id", "UC-e2e"},
                {"channel_title", "Channel Uji"},
                {"accounts", Json::array({Json{{"channel_id", "UC-e2e"}, {"channel_title", "Channel Uji"}}})},
                {"message", "Terhubung."}};
  }
  if (area == "tiktok") {
    const Json account{
        {"account_id", "tt-e2e"}, {"display_name", "kreator"}, {"scope", "user.info.basic,video.publish"}};
    return Json{{"connected", true},
                {"enabled", true},
                {"account_id", "tt-e2e"},
                {"display_name", "kreator"},
                {"scope", "user.info.basic,video.publish"},
                {"accounts", Json::array({account})},
                {"message", "Terhubung."}};
  }
  if (area == "x") {
    const Json account{
        {"account_id", "x-e2e"}, {"display_name", "Akun X Uji"}, {"username", "uji"}, {"premium_confirmed", true}};
    return Json{{"connected", true},
                {"enabled", true},
                {"account_id", "x-e2e"},
                {"display_name", "Akun X Uji"},
                {"accounts", Json::array({account})},
                {"message", "Terhubung."}};
  }
  // Every other area name ends here, with ids made from it: "facebook" gives "facebook-e2e". The
  // name comes straight from the request's path and is not checked against a list.
  const Json target{{"id", area + "-e2e"}, {"name", "Halaman Uji"}, {"via", "facebook"}, {"connection_id", "meta-e2e"}};
  return Json{{"connected", true},
              {"enabled", true},
              {"account_id", area + "-e2e"},
              {"display_name", "Halaman Uji"},
              {"targets", Json::array({target})},
              {"message", "Terhubung."}};
}

}  // namespace

// The order of the steps matters: the certificate needs the folder, the server needs the
// certificate, and the issuer needs the port. Routes and issuer are in place before the thread
// starts, so no request can arrive ahead of them. The wait at the end lets a test connect as soon
// as the object exists.
FakeAccountService::FakeAccountService() : state_(std::make_unique<State>()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarvoni-account-XXXXXX").string();
  // mkdtemp writes the chosen name over the six X, so it needs a buffer it may change. Each
  // service gets a folder of its own, and test programs running side by side do not meet.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  const TestCertificate files = make_self_signed_certificate(folder_);
  certificate_ = files.certificate;
  server_ = std::make_unique<httplib::SSLServer>(files.certificate.c_str(), files.private_key.c_str());
  if (!server_->is_valid()) throw std::runtime_error("fake account service could not be set up");
  // An idle connection that is kept alive holds one of the pool's threads, so it is given up after
  // a second.
  server_->set_keep_alive_timeout(1);
  // Eight requests can be served at once; a reply that is delayed on purpose holds up only its own
  // thread.
  server_->new_task_queue = [] { return new httplib::ThreadPool(8); };

  // For these methods the library has already read the whole body, so size and hash are taken from
  // the same string that is logged.
  const auto buffered = [this](const httplib::Request& request, httplib::Response& response) {
    handle(request, response, request.body, request.body.size(), sha256_hex(request.body));
  };
  server_->Get(".*", buffered);
  server_->Post(".*", buffered);
  server_->Delete(".*", buffered);
  // Uploads are streamed: hashed and counted, never held whole.
  server_->Put(
      ".*", [this](const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader) {
        Sha256 hash;
        std::string head;
        std::uint64_t size = 0;
        // The fake YouTube keeps what it is sent (test clips are small); other uploads are hashed only.
        const bool keep = request.path == kFakeYouTubeUploadPath;
        std::string whole;
        reader([&](const char* data, std::size_t length) {
          hash.update(std::string_view(data, length));
          // Takes only what still fits: with 65000 bytes kept and a piece of 1000, another 536 are
          // added and the rest is only hashed and counted.
          if (head.size() < kLoggedBodyBytes) head.append(data, std::min(length, kLoggedBodyBytes - head.size()));
          if (keep) whole.append(data, length);
          size += length;
          // True asks the reader for the next piece; false would break off the upload.
          return true;
        });
        // The hash can be finished only now that the reader has delivered everything. The pointer
        // is null where the bytes were not kept, and is good only during this call.
        handle(request, response, head, size, hash.finish_hex(), keep ? &whole : nullptr);
      });

  // The system picks a free port, so several services can run at the same time.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake account service could not bind");
  state_->issuer = "https://127.0.0.1:" + std::to_string(port_);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeAccountService::~FakeAccountService() {
  // Stopping makes listen_after_bind() return, and only then can the thread be joined. The join
  // must come before the members go, as the handlers use them through this.
  server_->stop();
  if (thread_.joinable()) thread_.join();
  // With an error code remove_all reports a failure instead of throwing, which a destructor must
  // not do.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string FakeAccountService::issuer() const { return state_->issuer; }

void FakeAccountService::queue(const std::string& method, const std::string& path, FakeReply reply) {
  std::lock_guard lock(state_->mutex);
  state_->queues[route_key(method, path)].push_back(std::move(reply));
}

void FakeAccountService::queue_json(const std::string& method, const std::string& path, int status, const Json& body) {
  queue(method, path, FakeReply::json(status, body));
}

// Makes both tokens valid at once, for tests that begin signed in and skip /authorize and /token.
void FakeAccountService::add_session(const std::string& access_token, const std::string& refresh_token) {
  std::lock_guard lock(state_->mutex);
  state_->access_tokens.insert(access_token);
  state_->refresh_tokens.insert(refresh_token);
}

void FakeAccountService::set_account(Json account) {
  std::lock_guard lock(state_->mutex);
  state_->account = std::move(account);
}

// With rotate a refresh token works once and is replaced by a new one; without it the same token
// is handed back each time. Tokens already given out are not changed by this call.
void FakeAccountService::set_token_lifetime(std::uint64_t seconds, bool rotate) {
  std::lock_guard lock(state_->mutex);
  state_->lifetime = seconds;
  state_->rotate = rotate;
}

void FakeAccountService::set_youtube_init(Json members) {
  std::lock_guard lock(state_->mutex);
  state_->youtube_init = std::move(members);
}

void FakeAccountService::set_publish_init(Json members) {
  std::lock_guard lock(state_->mutex);
  state_->publish_init = std::move(members);
}

// Returns a copy, so the caller can go through it without the lock while the server logs further
// requests.
std::vector<FakeRequest> FakeAccountService::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

std::vector<FakeRequest> FakeAccountService::requests_to(const std::string& method, const std::string& path) const {
  std::vector<FakeRequest> found;
  // Goes through requests(), which takes the lock itself. Locking here as well would hang, as a
  // std::mutex cannot be taken twice by one thread.
  for (auto& request : requests()) {
    if (request.method == method && request.path == path) found.push_back(request);
  }
  return found;
}

std::size_t FakeAccountService::count(const std::string& method, const std::string& path) const {
  return requests_to(method, path).size();
}

// Empties only the log; queued replies, tokens, jobs and uploads stay as they are.
void FakeAccountService::clear_requests() {
  std::lock_guard lock(state_->mutex);
  state_->requests.clear();
}

// An unknown job gives 0, the same as a job that has received nothing yet.
std::uint64_t FakeAccountService::job_position(const std::string& job_id) const {
  std::lock_guard lock(state_->mutex);
  const auto found = state_->jobs.find(job_id);
  return found == state_->jobs.end() ? 0 : found->second.position;
}

// The key is the path alone, such as "/storage/job-1", without the issuer. For an upload sent with
// ranges the result is the hashes of its chunks, joined by commas in the order they arrived.
std::string FakeAccountService::upload_sha256(const std::string& upload_path) const {
  std::lock_guard lock(state_->mutex);
  const auto found = state_->uploads.find(upload_path);
  return found == state_->uploads.end() ? std::string() : found->second;
}

// Lets handle() take paths under /__fake/ as commands, so that a program which reaches the service
// only over HTTPS can queue replies, add sessions and read the log.
void FakeAccountService::enable_control_routes() { control_ = true; }

namespace {

Json request_json(const FakeRequest& request) {
  Json headers = Json::object();
  for (const auto& [name, value] : request.headers) {
    std::string lower = name;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char may hold. Names that differ only in case fall together, and the last value
    // stays.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    headers[lower] = value;
  }
  return Json{{"method", request.method},
              {"path", request.path},
              {"target", request.target},
              {"headers", headers},
              {"body", request.body},
              {"body_size", request.body_size},
              {"body_sha256", request.body_sha256}};
}

}  // namespace

// Runs on the server's threads, several at once. The checks stand in a fixed order: control
// commands, then the log and the queued replies, then YouTube's upload, then the built-in routes.
// A queued reply therefore wins over every built-in route and over the check of the access token.
// For a PUT, body holds at most the first 64 KiB, while body_size and body_sha256 describe all of
// it.
void FakeAccountService::handle(const httplib::Request& request, httplib::Response& response, const std::string& body,
                                std::uint64_t body_size, const std::string& body_sha256,
                                const std::string* whole_body) {
  auto& s = *state_;
  // These requests return before the logging below, so reading the log does not add to it.
  if (control_ && request.path.starts_with("/__fake/")) {
    // A body that is no JSON counts as an empty command, and each field takes its default:
    // /__fake/queue would then queue an empty 200 for "GET /".
    const auto command = parse_json(body).value_or(Json::object());
    if (request.path == "/__fake/queue") {
      // A string is sent as it stands, without quotes, so replies that are not JSON can be queued
      // too; any other value is sent as its JSON text.
      const Json& reply_body = command.value("body", Json(""));
      queue(command.value("method", "GET"), command.value("path", "/"),
            FakeReply{command.value("status", 200),
                      reply_body.is_string() ? reply_body.get<std::string>() : reply_body.dump(),
                      command.value("content_type", "application/json"),
                      {},
                      std::chrono::milliseconds(command.value("delay_ms", 0))});
    } else if (request.path == "/__fake/youtube") {
      youtube_->script(command);
    } else if (request.path == "/__fake/session") {
      add_session(command.value("access_token", ""), command.value("refresh_token", ""));
    } else if (request.path == "/__fake/requests") {
      Json log = Json::array();
      for (const auto& logged : requests()) log.push_back(request_json(logged));
      // Upload bodies are bytes, not text: whatever is no UTF-8 is shown replaced.
      response.set_content(log.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
      return;
    }
    response.set_content("{}", "application/json");
    return;
  }
  std::optional<FakeReply> scripted;
  {
    // Held only to log the request and take its reply. It is let go before the delay below, or one
    // slow reply would stop all the others.
    std::lock_guard lock(s.mutex);
    s.requests.push_back(FakeRequest{request.method, request.path, request.target, request.headers, request.params,
                                     body, body_size, body_sha256});
    auto queued = s.queues.find(route_key(request.method, request.path));
    // A queue stays in the map after its last reply is taken, so finding it is not enough.
    if (queued != s.queues.end() && !queued->second.empty()) {
      scripted = std::move(queued->second.front());
      queued->second.pop_front();
    }
  }
  // The built-in route is skipped altogether, and with it its effects: a queued answer for /token
  // makes no token that later requests could use.
  if (scripted) {
    if (scripted->delay.count() > 0) std::this_thread::sleep_for(scripted->delay);
    response.status = scripted->status;
    for (auto& [name, value] : scripted->headers) response.set_header(name, value);
    response.set_content(scripted->body, scripted->content_type);
    return;
  }
  // YouTube's upload endpoint: no account credentials; its own lock (slow mode sleeps).
  if (request.method == "PUT" && request.path == kFakeYouTubeUploadPath) {
    // Hands over the whole body, as the logged one may end after 64 KiB.
    return youtube_->handle(request, response, whole_body != nullptr ? *whole_body : body);
  }

  const auto reply = [&](int status, const Json& value) {
    response.status = status;
    response.set_content(value.dump(), "application/json");
  };
  // Held until the function returns, so the routes below use s directly. They must not call
  // queue(), add_session() or requests(), which take the same mutex and would wait forever.
  std::lock_guard lock(s.mutex);
  const std::string method = request.method;
  const std::string path = request.path;
  const auto parts = split_path(path);
  const std::string authorization = request.get_header_value("Authorization");
  // "Bearer " has seven characters, and what follows them is the token. The result is only worked
  // out here; routes that need no account come before the place where it is required.
  const bool authorised = authorization.starts_with("Bearer ") && s.access_tokens.contains(authorization.substr(7));
  // Makes a new access token each time. The refresh token is the one passed in, or a new one for
  // nullopt. The names follow from the counter alone, so the same order of requests gives the same
  // tokens.
  const auto new_tokens = [&](const std::optional<std::string>& keep_refresh) {
    ++s.counter;
    const std::string access =
        "access-" + std::to_string(s.counter) + "-" + sha256_hex(std::to_string(s.counter)).substr(0, 8);
    const std::string refresh = keep_refresh ? *keep_refresh : "refresh-" + std::to_string(s.counter);
    s.access_tokens.insert(access);
    s.refresh_tokens.insert(refresh);
    return Json{
        {"access_token", access}, {"refresh_token", refresh}, {"token_type", "Bearer"}, {"expires_in", s.lifetime}};
  };

  if (method == "GET" && path == "/authorize") {
    const auto param = [&](const char* name) { return request.get_param_value(name); };
    // Only the code flow with an S256 challenge is accepted. There is no page to click through:
    // the answer sends the browser straight back with the code, and with state unchanged so that
    // the client can compare it.
    if (param("response_type") != "code" || param("client_id").empty() || param("code_challenge").empty() ||
        param("code_challenge_method") != "S256" || param("state").empty() || param("redirect_uri").empty()) {
      return reply(400, Json{{"error", "invalid_request"}});
    }
    const std::string code = "code-" + std::to_string(++s.counter);
    s.codes[code] = State::PendingCode{param("code_challenge"), param("redirect_uri")};
    response.status = 302;
    response.set_header("Location",
                        param("redirect_uri") + "?" + form_encode({{"code", code}, {"state", param("state")}}));
    return;
  }
  if (method == "POST" && path == "/token") {
    // Built only to use form(); it is not added to the log, where the request already stands.
    FakeRequest logged{method, path, request.target, {}, {}, body, body_size, body_sha256};
    // Not const, because the lookups below use operator[]. A missing field reads as empty, so a
    // request without grant_type ends at unsupported_grant_type.
    auto fields = logged.form();
    if (fields["grant_type"] == "authorization_code") {
      const auto pending = s.codes.find(fields["code"]);
      if (pending == s.codes.end() || pending->second.redirect_uri != fields["redirect_uri"]) {
        return reply(400, Json{{"error", "invalid_grant"}});
      }
      // An S256 challenge is the base64url text of the digest's 32 raw bytes, not of its
      // hexadecimal form, hence sha256_bytes and the cast.
      const auto digest = sha256_bytes(fields["code_verifier"]);
      const std::string challenge =
          base64url_encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
      if (challenge != pending->second.challenge) {
        return reply(400, Json{{"error", "invalid_grant"}, {"detail", "PKCE verifier mismatch"}});
      }
      // The code is used up by a successful exchange, so sending it a second time gives
      // invalid_grant.
      s.codes.erase(pending);
      return reply(200, new_tokens(std::nullopt));
    }
    if (fields["grant_type"] == "refresh_token") {
      const std::string old = fields["refresh_token"];
      if (!s.refresh_tokens.contains(old)) return reply(401, Json{{"error", "invalid_grant"}});
      // After rotation the old token is gone: a client that sends refresh-2 again, once it was
      // exchanged, gets 401.
      if (s.rotate) s.refresh_tokens.erase(old);
      return reply(200, new_tokens(s.rotate ? std::nullopt : std::optional<std::string>(old)));
    }
    return reply(400, Json{{"error", "unsupported_grant_type"}});
  }
  if (method == "POST" && path == "/revoke") {
    FakeRequest logged{method, path, request.target, {}, {}, body, body_size, body_sha256};
    // A token that is not known changes nothing and still gets 200. Access tokens stay valid.
    s.refresh_tokens.erase(logged.form()["token"]);
    return reply(200, Json::object());
  }

  // TikTok's and the storage's upload addresses: no account credentials.
  if (method == "PUT" && parts.size() == 2 && (parts[0] == "tiktok-upload" || parts[0] == "storage")) {
    std::uint64_t first = 0, last = 0, total = 0;
    auto& upload = s.uploads[path];
    if (parse_content_range(request.get_header_value("Content-Range"), first, last, total)) {
      // Chunks are hashed one by one; the test compares the chunk hashes it expects.
      upload += (upload.empty() ? "" : ",") + body_sha256;
    } else {
      // A body without a range is a whole upload and replaces what was recorded, so sending it
      // again leaves one hash, not two.
      upload = body_sha256;
    }
    if (parts[0] == "storage") {
      // The second part of a storage path is the id of the job the address was made for, so the
      // job's position can follow the upload.
      auto job = s.jobs.find(parts[1]);
      if (job != s.jobs.end()) job->second.position = body_size;
    }
    return reply(parts[0] == "tiktok-upload" ? 201 : 200, Json::object());
  }

  // A platform's authorisation page, as the user's browser opens it: the platform is connected.
  if (method == "GET" && parts.size() == 2 && parts[0] == "platform-auth") {
    // From now on the status route reports this area as connected, until its connection is
    // deleted.
    s.connected_areas.insert(parts[1]);
    response.status = 200;
    response.set_content("<p>Izin diberikan.</p>", "text/html");
    return;
  }

  // Everything below needs a known access token. Routes that a browser or an upload address uses
  // without one have to stay above this line.
  if (!authorised) return reply(401, Json{{"detail", "Token tidak valid."}});

  if (method == "GET" && path == "/zedodavivir/me") return reply(200, s.account);

  // /zedodavivir/social/...
  if (parts.size() >= 3 && parts[0] == "zedodavivir" && parts[1] == "social") {
    const std::string& area = parts[2];
    if (area == "publish") {
      if (method == "POST" && parts.size() == 4 && parts[3] == "init") {
        const auto init = parse_json(request.body);
        const std::string job_id = "job-" + std::to_string(++s.counter);
        auto& job = s.jobs[job_id];
        // A body that is no JSON or names no file_size gives a job of size 0.
        job.size = init && init->contains("file_size") ? (*init)["file_size"].get<std::uint64_t>() : 0;
        Json opened{{"job_id", job_id}, {"status", "uploading"}, {"chunk_size", 8 << 20}, {"bytes_uploaded", 0}};
        // Laid over before the position is read, so a test can open a job that is partly uploaded:
        // with bytes_uploaded at 1000, the first chunk must begin at 1000.
        opened.update(s.publish_init);
        if (opened["bytes_uploaded"].is_number_integer()) job.position = opened["bytes_uploaded"].get<std::uint64_t>();
        return reply(200, opened);
      }
      // Without a job id there is no parts[3] to look up.
      if (parts.size() < 4) return reply(404, Json{{"detail", "Not Found"}});
      auto job = s.jobs.find(parts[3]);
      if (job == s.jobs.end()) return reply(404, Json{{"detail", "Job tidak ditemukan."}});
      const std::string action = parts.size() > 4 ? parts[4] : "";
      if (method == "GET" && action.empty()) {
        return reply(200, Json{{"status", job->second.status}, {"bytes_uploaded", job->second.position}});
      }
      if (method == "PUT" && action == "chunk") {
        std::uint64_t first = 0, last = 0, total = 0;
        // Chunks must follow each other without gap or overlap. The last offset is inclusive:
        // "bytes 0-8388607/20000000" needs a body of 8388608 bytes and moves the position to
        // 8388608, where the next chunk has to start. On a mismatch the 409 carries the position,
        // from which the client can go on.
        if (!parse_content_range(request.get_header_value("Content-Range"), first, last, total) ||
            first != job->second.position || last + 1 - first != body_size) {
          return reply(409, Json{{"detail", "Posisi chunk tidak cocok."}, {"bytes_uploaded", job->second.position}});
        }
        job->second.position = last + 1;
        return reply(200, Json{{"bytes_uploaded", job->second.position}});
      }
      const Json published{{"status", "published"}, {"url", "https://social.example/p/" + job->first}};
      if (method == "POST" && action == "pause") return reply(200, Json::object());
      if (method == "POST" && action == "complete") {
        // A job of 20000000 bytes that stands at 16777216 is refused, and stays open for the
        // missing chunks.
        if (job->second.position != job->second.size) return reply(409, Json{{"detail", "Upload belum lengkap."}});
        job->second.status = "published";
        return reply(200, published);
      }
      // The other way to upload: the client sends the file to this address without its token, then
      // reports through the longer path ending in storage/complete.
      if (method == "POST" && action == "storage" && parts.size() == 5) {
        return reply(200, Json{{"storage",
                                {{"state", "ready"},
                                 {"upload",
                                  {{"url", s.issuer + "/storage/" + job->first},
                                   {"headers", {{"Content-Type", "video/mp4"}, {"X-Storage-Checksum", "sha256"}}}}}}}});
      }
      // Publishes without comparing position and size, unlike the complete action for chunks.
      if (method == "POST" && action == "storage" && parts.size() == 6 && parts[5] == "complete") {
        job->second.status = "published";
        return reply(200, published);
      }
      return reply(404, Json{{"detail", "Not Found"}});
    }
    if (area == "youtube" && method == "GET" && parts.size() == 4 && parts[3] == "schedule") {
      return reply(200, Json{{"channel_id", request.get_param_value("channel_id")},
                             {"latest_publish_at", nullptr},
                             {"truncated", false}});
    }
    if (area == "youtube" && method == "POST" && parts.size() == 5 && parts[3] == "publish") {
      const auto sent = parse_json(request.body).value_or(Json::object());
      if (parts[4] == "init") {
        const std::uint64_t size = sent.value("video_size", std::uint64_t{0});
        // One session id goes into the address, the token and the job id, so a test can tell which
        // answers belong together.
        const std::string id = youtube_->open_session(size);
        // The id stands in the query, so the path stays the one constant by which the upload is
        // recognised when its PUT arrives.
        Json opened{{"upload_url", s.issuer + kFakeYouTubeUploadPath + "?uploadType=resumable&upload_id=" + id},
                    {"upload_token", "yt-token-" + id},
                    {"job_id", "yjob-" + id},
                    {"channel_id", sent.value("channel_id", "")}};
        opened.update(s.youtube_init);
        return reply(200, opened);
      }
      // Nothing is kept of these reports; a test finds them in the request log.
      if (parts[4] == "confirm" || parts[4] == "fail" || parts[4] == "uncertain") return reply(200, Json::object());
    }
    if (area == "tiktok" && parts.size() == 5 && parts[3] == "publish") {
      if (method == "POST" && parts[4] == "init") {
        // One number ties the three names together: with 7, pub-7 is both the publish_id and the
        // last part of the upload path, and the job is tjob-7.
        const std::string id = std::to_string(++s.counter);
        return reply(200, Json{{"upload_url", s.issuer + "/tiktok-upload/pub-" + id},
                               {"publish_id", "pub-" + id},
                               {"job_id", "tjob-" + id}});
      }
      if (method == "POST" && parts[4] == "status") {
        const auto status = parse_json(request.body);
        // Reports the video as published on the first question, and gives back the publish_id that
        // was asked for, or null if none was sent.
        return reply(200,
                     Json{{"status", "PUBLISH_COMPLETE"},
                          {"publish_id", status && status->contains("publish_id") ? (*status)["publish_id"] : Json()}});
      }
    }
    // The actions shared by all platforms, whatever the area is called. Connecting takes three
    // steps: connect hands out an address, a visit to that address marks the area, and status then
    // reads connected.
    if (parts.size() == 4) {
      const std::string& action = parts[3];
      if (method == "GET" && action == "status") {
        if (s.connected_areas.contains(area)) return reply(200, connected_status(area));
        return reply(200, Json{{"connected", false}, {"enabled", true}, {"message", "Belum terhubung."}});
      }
      if (method == "POST" && action == "connect") {
        return reply(200, Json{{"auth_url", s.issuer + "/platform-auth/" + area}});
      }
      if (method == "POST" && action == "target") {
        const auto target = parse_json(request.body);
        return reply(200, Json{{"connected", true}, {"account_id", target ? target->value("target_id", "") : ""}});
      }
      if (method == "DELETE" && action == "connection") {
        // Status goes back to not connected. Deleting a connection that does not exist gets the
        // same answer.
        s.connected_areas.erase(area);
        return reply(200, Json{{"ok", true}});
      }
      if (method == "POST" && action == "confirm-premium") return reply(200, Json{{"premium_confirmed", true}});
      if (method == "POST" && action == "creator-info") {
        return reply(200, Json{{"creator_nickname", "kreator"},
                               {"privacy_level_options", {"PUBLIC_TO_EVERYONE", "SELF_ONLY"}},
                               {"max_video_post_duration_sec", 600},
                               {"comment_disabled", false},
                               {"duet_disabled", false},
                               {"stitch_disabled", false}});
      }
    }
  }
  // Reached by a signed-in request that no route above took, also when the path is known but the
  // method is not.
  return reply(404, Json{{"detail", "Not Found"}});
}

}  // namespace tarvoni::test
