/*
 * Runs a browser sign-in with PKCE. begin_identity_login claims the running flag, opens the local
 * callback port, and returns the address to open while a detached thread waits for the redirect.
 * That thread trades the code for a session, stores it, reads the account, answers the browser and
 * emits one identity-event with the result. Starter, thread and canceller share two atomic flags:
 * one admits a single sign-in at a time, the other asks the thread to stop.
 */
#include "commercial/identity_login.hpp"

#include <thread>

#include "commercial/account_clock.hpp"
#include "commercial/backend_client.hpp"
#include "commercial/identity_session.hpp"
#include "commercial/identity_status.hpp"
#include "core/base64.hpp"
#include "core/hashing.hpp"
#include "core/random.hpp"
#include "core/url.hpp"
#include "platform/tcp_listener.hpp"

namespace tarvoni::commercial {
namespace {

using std::chrono::milliseconds;

constexpr std::chrono::seconds kLoginLimit{300};
constexpr milliseconds kAcceptPause{100};
constexpr const char* kCancelled = "Login dibatalkan.";

struct Callback {
  std::string code;
  platform::TcpConnection connection;
};

void write_login_page(platform::TcpConnection& connection, bool success) {
  connection.write_all(login_page_response(success));
  connection.close();
}

// The request target of an HTTP request line: its second word, "/" when it has fewer.
std::string request_target(std::string_view line) {
  // Collects at most two words. "GET /callback?code=a HTTP/1.1" gives "GET" and
  // "/callback?code=a", and the second is returned.
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size() && words.size() < 2) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    const std::size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    // A line that ends in white space would otherwise add an empty word.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words.size() < 2 ? std::string("/") : std::string(words[1]);
}

Result<Callback> wait_for_login_callback(platform::TcpListener& listener, const std::string& expected_state,
                                         const std::atomic<bool>& cancel) {
  // With a blocking accept the loop could not get back to its time limit and cancel checks while
  // no browser connects.
  TRY_STATUS(listener.set_nonblocking());
  auto& clock = account_clock();
  const auto start = clock.monotonic();
  for (;;) {
    // Measured on the monotonic clock, so changing the system time neither shortens nor extends
    // the wait.
    if (clock.monotonic() - start >= kLoginLimit) return fail("Login kedaluwarsa setelah 5 menit.");
    if (cancel.load()) return fail(kCancelled);
    auto accepted = TRY(listener.accept());
    if (!accepted) {
      clock.sleep(kAcceptPause);
      continue;
    }
    platform::TcpConnection connection = std::move(*accepted);
    // A connection that sends nothing is given a short time only, so it can hold up neither the
    // time limit nor a cancel.
    // Any local process can connect: a reset, a silence or a request that is no callback of this
    // sign-in is answered (when possible) and otherwise ignored; the wait goes on.
    auto line = connection.read_line(kCallbackReadLimit, [&] { return cancel.load(); });
    if (!line || !*line) continue;
    // The request line carries only a path and query, so a host is put in front to make an address
    // that parse_url accepts. The host itself is not used.
    const auto address = parse_url("http://127.0.0.1" + request_target(**line));
    if (!address) {
      write_login_page(connection, false);
      continue;
    }
    std::optional<std::string> state;
    std::optional<std::string> error;
    std::optional<std::string> code;
    // When a name is repeated, its last value wins.
    for (const auto& [name, value] : address->query) {
      if (name == "state") state = value;
      if (name == "error") error = value;
      if (name == "code") code = value;
    }
    // Checked before error and code, so a request that does not carry this sign-in's state can
    // neither end the wait nor supply a code.
    if (!state || *state != expected_state) {
      write_login_page(connection, false);
      continue;
    }
    if (error) {
      write_login_page(connection, false);
      return fail("Login ditolak: " + *error);
    }
    if (!code) {
      write_login_page(connection, false);
      return fail("Authorization code tidak ditemukan.");
    }
    // The connection is handed back open, because the page can tell the real outcome only after
    // the code has been exchanged.
    return Callback{std::move(*code), std::move(connection)};
  }
}

Result<IdentitySession> exchange_login_code(const IdentityConfig& config, const std::string& code,
                                            const std::string& verifier) {
  const HttpClient client = TRY(backend_http_client());
  // redirect_uri must be the one sent to the authorize address, and the verifier the one its
  // challenge was made from, or the service refuses the code.
  auto session = post_token_form(client, config.issuer + "/token",
                                 {{"grant_type", "authorization_code"},
                                  {"client_id", config.client_id},
                                  {"code", code},
                                  {"redirect_uri", config.redirect_uri},
                                  {"code_verifier", verifier}},
                                 "Login gagal");
  if (!session) return fail(session.error().message);
  session->obtained_at = unix_seconds_now();
  return std::move(*session);
}

// What the detached thread owns. The flags are shared pointers, so they last even if the
// IdentityState goes first; app is a plain pointer and has to outlive the thread.
struct LoginRun {
  app::AppHandle* app;
  IdentityConfig config;
  std::string verifier;
  std::string state;
  platform::TcpListener listener;
  std::shared_ptr<std::atomic<bool>> login_running;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::optional<IdentitySession> earlier_session;
};

void run_identity_login(LoginRun run) {
  app::AppHandle& app = *run.app;
  Result<IdentityStatus> outcome = fail(kCancelled);
  std::optional<platform::TcpConnection> connection;
  auto callback = wait_for_login_callback(run.listener, run.state, *run.cancel);
  // Closed before login_running is cleared, so the next sign-in can bind the same fixed port.
  run.listener.close();
  if (!callback) {
    outcome = fail(callback.error());
  } else {
    connection.emplace(std::move(callback->connection));
    // Cancel is looked at on both sides of the exchange, which can take long with its retries. A
    // cancel that comes after the store is handled by the block that builds the event.
    if (run.cancel->load()) {
      outcome = fail(kCancelled);
    } else if (auto session = exchange_login_code(run.config, callback->code, run.verifier); !session) {
      outcome = fail(session.error());
    } else if (run.cancel->load()) {
      outcome = fail(kCancelled);
    } else if (auto stored = store_identity_session(app, *session); !stored) {
      outcome = fail(stored.error());
    } else if (auto account = read_identity_account(app, run.config, *session); !account) {
      outcome = fail(account.error().message);
    } else {
      outcome = std::move(*account);
    }
  }
  if (connection) write_login_page(*connection, outcome.has_value());

  Json event = Json::object();
  // A cancel wins even over a sign-in that succeeded, and the session held before it is written
  // back.
  if (run.cancel->load()) {
    if (run.earlier_session) (void)store_identity_session(app, *run.earlier_session);
    // Cleared before login_running: in the other order a new sign-in could start in between, and
    // this store would wipe out its cancel.
    run.cancel->store(false);
    run.login_running->store(false);
    event = Json{{"status", "cancelled"}, {"message", kCancelled}, {"commercial", nullptr}};
  } else {
    run.cancel->store(false);
    run.login_running->store(false);
    if (outcome) {
      // The account is written to text and parsed again to get a value of the event's own JSON
      // type.
      event = Json{{"status", "connected"},
                   {"message", "Akun terhubung."},
                   {"commercial", Json::parse(outcome->to_json().dump())}};
    } else {
      event = Json{{"status", "failed"}, {"message", outcome.error()}, {"commercial", nullptr}};
    }
  }
  (void)app.emit_all("identity-event", event);
}

}  // namespace

std::string pkce_challenge(std::string_view verifier) {
  const auto digest = sha256_bytes(verifier);
  // The S256 method encodes the raw digest bytes, 32 of them, and not their hexadecimal text.
  return base64url_encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

PkceValues make_pkce_values() {
  PkceValues values;
  // Three UUIDs make 108 characters with hyphens or 96 without, both within the 43 to 128 that
  // PKCE allows for a verifier.
  values.code_verifier = new_uuid_v4() + new_uuid_v4() + new_uuid_v4();
  values.code_challenge = pkce_challenge(values.code_verifier);
  values.state = new_uuid_v4();
  return values;
}

Result<std::string> build_authorize_url(const IdentityConfig& config, const PkceValues& pkce) {
  const std::string base = config.issuer + "/authorize";
  // Parsed only as a check; the address is built from the text.
  TRY(parse_url(base));
  return base + "?" +
         form_encode({{"response_type", "code"},
                      {"client_id", config.client_id},
                      {"redirect_uri", config.redirect_uri},
                      {"code_challenge", pkce.code_challenge},
                      {"code_challenge_method", "S256"},
                      {"state", pkce.state},
                      {"scope", "openid profile"}});
}

std::string login_page_response(bool success) {
  const std::string text =
      success ? "Login selesai. Kembali ke Tarvoni." : "Login gagal. Kembali ke Tarvoni untuk detail.";
  const std::string body = "<html><body style='font-family:Segoe UI;background:#111;color:#fff;padding:40px'><h1>" +
                           text + "</h1></body></html>";
  // The status is 200 for failures too, as only the text differs. Content-Length counts bytes,
  // which is what size() gives.
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

Result<IdentityLoginStart> begin_identity_login(app::AppHandle& app, IdentityState& state) {
  const IdentityConfig config = TRY(identity_config());
  return begin_identity_login(app, state, config);
}

Result<IdentityLoginStart> begin_identity_login(app::AppHandle& app, IdentityState& state,
                                                const IdentityConfig& config) {
  if (!config.enabled) return fail("Identity nonaktif untuk development lokal.");
  const auto redirect = parse_url(config.redirect_uri);
  if (!redirect) return fail("IDENTITY_REDIRECT_URI tidak valid.");
  if (redirect->host.empty()) return fail("Callback host tidak tersedia.");
  const std::uint16_t default_port = redirect->scheme == "https" ? 443 : 80;
  // The port must be written out and differ from the scheme's default: 47831 passes, while 80 with
  // http is refused.
  if (!redirect->port || *redirect->port == default_port) return fail("Callback port wajib tetap untuk desktop OAuth.");
  // exchange tests and sets in one step, so of two simultaneous calls only one gets through. From
  // here on each failing return must clear the flag; once the thread runs, it does so itself.
  if (state.login_running->exchange(true)) return fail("Login lain masih berjalan.");
  // Done only after the flag is won, so a leftover cancel cannot stop this sign-in and a refused
  // call cannot undo the cancel of a running one.
  state.cancel->store(false);

  // Bound before the address is returned, so the port is already open when the browser is sent
  // back.
  auto listener = platform::TcpListener::bind(redirect->host, *redirect->port);
  if (!listener) {
    state.login_running->store(false);
    return fail(listener.error().context("Callback login tidak dapat dibuka: "));
  }
  const PkceValues pkce = make_pkce_values();
  auto auth_url = build_authorize_url(config, pkce);
  if (!auth_url) {
    state.login_running->store(false);
    return fail(auth_url.error());
  }
  // A damaged or foreign session file does not stop a sign-in: the new session replaces it, and
  // a cancelled sign-in has nothing to put back.
  std::optional<IdentitySession> earlier;
  if (auto stored = load_identity_session(app); stored && *stored) earlier = **stored;

  std::thread(run_identity_login, LoginRun{&app, config, pkce.code_verifier, pkce.state, std::move(*listener),
                                           state.login_running, state.cancel, std::move(earlier)})
      .detach();
  return IdentityLoginStart{*auth_url};
}

void cancel_identity_login(IdentityState& state) {
  // Only raises the flag; the thread notices at its next check and emits the cancelled event. With
  // no sign-in running, nothing is set.
  if (state.login_running->load()) state.cancel->store(true);
}

}  // namespace tarvoni::commercial
