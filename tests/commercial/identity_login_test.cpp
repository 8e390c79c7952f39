// Sign-in end to end against the fake account service; the test plays the browser by following
// the authorisation address and calling the loopback callback itself.
#include "commercial/identity_login.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "account_fixture.hpp"
#include "commercial/identity_status.hpp"
#include "core/http_client.hpp"
#include "core/url.hpp"
#include "platform/tcp_listener.hpp"
#include "support/fake_worker.hpp"
#include "support/loopback_server.hpp"
#include "support/slowness.hpp"

namespace tarvoni::commercial {
namespace {

using namespace std::chrono_literals;
using testing::AccountTest;

// Plays the browser's part of a sign-in. A test starts one with begin_identity_login(), passes its
// address to authorize(), calls the returned redirect with browser_get() and waits in event() for
// the outcome, which arrives on the application handle. Each fixture uses its own port, so the
// listener does not depend on the default one being free.
class SignIn : public AccountTest {
 protected:
  // Real time: the listener's wait would run out at once in virtual time.
  SignIn() {
    // The base constructor has already installed the virtual clock, so it has to be taken out
    // again here.
    set_account_clock(nullptr);
    port = test::unused_loopback_port();
    // Read after the base constructor has pointed the issuer setting at the fake service.
    config = *identity_config();
    config.redirect_uri = "http://127.0.0.1:" + std::to_string(port) + "/callback";
  }

  // The authorisation address as the browser opens it: the service's redirect target.
  std::string authorize(const std::string& auth_url) {
    HttpRequest request;
    request.url = auth_url;
    // The fake presents its own certificate, so the request has to name it for the TLS check to
    // pass.
    request.ca_file = service.certificate();
    auto reply = http_send(request);
    EXPECT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->status, 302) << reply->body;
    // The 302 is returned and not followed, so a test can look at the target or delay the callback
    // before it makes the call.
    return reply->header("location").value_or("");
  }
  Result<HttpResponse> browser_get(const std::string& url) {
    HttpRequest request;
    request.url = url;
    // The redirect is answered once the sign-in has exchanged the code (a 20 MB answer in one
    // test), which a loaded machine takes a while for.
    request.timeout = tarvoni::testing::scaled(10s);
    return http_send(request);
  }
  std::string callback(const std::string& query) {
    // The path is deliberately not /callback: the listener recognises its redirect by the state in
    // the query, whatever the path.
    return "http://127.0.0.1:" + std::to_string(port) + "/anything?" + query;
  }
  // The one identity-event, waited for.
  Json event(std::chrono::milliseconds limit = 10s) {
    // Measured on the real steady clock and not the account clock, so the limit also holds in the
    // test that runs in virtual time.
    const auto deadline = std::chrono::steady_clock::now() + tarvoni::testing::scaled(limit);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& e : app.events_snapshot()) {
        // Returns the first matching event, so a test with several sign-ins must clear the events
        // or count them to get the latest.
        if (e.name == "identity-event") return e.payload;
      }
      std::this_thread::sleep_for(5ms);
    }
    ADD_FAILURE() << "no identity-event";
    return Json();
  }
  std::size_t event_count() {
    std::size_t n = 0;
    for (const auto& e : app.events_snapshot()) n += e.name == "identity-event";
    return n;
  }

  int port = 0;
  IdentityConfig config;
  // Passed to begin and cancel alike. It carries the running flag that refuses a second sign-in
  // and the flag that asks the current one to stop.
  IdentityState state;
};

TEST_F(SignIn, TheAuthorisationAddressCarriesItsSevenParametersInOrder) {
  const PkceValues pkce = make_pkce_values();
  EXPECT_EQ(pkce.code_verifier.size(), 108u);
  // A SHA-256 digest has 32 bytes, which make 43 characters of base64url without padding.
  EXPECT_EQ(pkce.code_challenge.size(), 43u);
  EXPECT_EQ(pkce.state.size(), 36u);
  // The known verifier and challenge pair from RFC 7636 checks the hash and its encoding apart
  // from the random values.
  EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  const auto url = build_authorize_url(config, pkce);
  ASSERT_TRUE(url);
  // Compares the whole address, so the order and the escaping count too: the redirect's colons and
  // slashes are percent-encoded, and the space in the scope becomes a plus.
  EXPECT_EQ(*url, service.issuer() +
                      "/authorize?response_type=code&client_id=zedodavivir&redirect_uri=http%3A%2F%2F127.0.0.1%3A" +
                      std::to_string(port) + "%2Fcallback&code_challenge=" + pkce.code_challenge +
                      "&code_challenge_method=S256&state=" + pkce.state + "&scope=openid+profile");
}

TEST_F(SignIn, CompletesThroughTheBrowserAndStoresTheSession) {
  auto start = begin_identity_login(app, state, config);
  ASSERT_TRUE(start) << start.error();
  // The call returns while the sign-in goes on in the background, so the flag must already be set
  // here.
  EXPECT_TRUE(state.login_running->load());
  const std::string location = authorize(start->auth_url);
  ASSERT_TRUE(location.starts_with(config.redirect_uri + "?code=")) << location;
  // Requests without the expected state get the failure page while the wait goes on.
  auto favicon = browser_get("http://127.0.0.1:" + std::to_string(port) + "/favicon.ico");
  ASSERT_TRUE(favicon) << favicon.error();
  EXPECT_NE(favicon->body.find("Login gagal."), std::string::npos);
  // This succeeds only because the request for the icon, which had no state, did not end the wait.
  auto page = browser_get(location);
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->header("content-length"), "138");
  EXPECT_NE(page->body.find("Login selesai. Kembali ke Tarvoni."), std::string::npos);

  const Json payload = event();
  EXPECT_EQ(payload["status"], "connected");
  EXPECT_EQ(payload["message"], "Akun terhubung.");
  EXPECT_EQ(payload["commercial"]["mode"], "online");
  EXPECT_EQ(payload["commercial"]["email"], "user@example.com");
  // Checked without waiting, so the flag must be cleared before the event is sent. A caller that
  // reacts to the event can then start a new sign-in at once.
  EXPECT_FALSE(state.login_running->load());

  // The fake checked the verifier against the challenge before it answered the tokens.
  const auto token = service.requests_to("POST", "/token");
  ASSERT_EQ(token.size(), 1u);
  const auto form = token[0].form();
  EXPECT_EQ(form.at("grant_type"), "authorization_code");
  // OAuth requires the exchange to repeat the redirect address used for the authorisation.
  EXPECT_EQ(form.at("redirect_uri"), config.redirect_uri);
  EXPECT_EQ(form.at("code_verifier").size(), 108u);
  const auto stored = load_identity_session(app);
  ASSERT_TRUE(stored && *stored);
  // This runs on the real clock, so a few seconds may lie between storing the session and this
  // check.
  EXPECT_NEAR(static_cast<double>((*stored)->obtained_at), static_cast<double>(unix_seconds_now()), 5.0);
}

TEST_F(SignIn, AVerifierThatDoesNotMatchTheChallengeIsRefusedByTheService) {
  auto start = begin_identity_login(app, state, config);
  ASSERT_TRUE(start);
  // A challenge swapped on the way: the service refuses the exchange.
  std::string tampered = start->auth_url;
  // The search text is 15 characters long, so this is the index of the first character of the
  // challenge. Its equals sign keeps it from matching code_challenge_method.
  const auto at = tampered.find("code_challenge=") + 15;
  // Picks a letter that is sure to differ from the present one.
  tampered[at] = tampered[at] == 'A' ? 'B' : 'A';
  const std::string location = authorize(tampered);
  auto page = browser_get(location);
  ASSERT_TRUE(page);
  // The failure page has a different length from the success page's 138. The browser can be told
  // the right outcome because it is answered only after the exchange.
  EXPECT_EQ(page->header("content-length"), "149");
  const Json payload = event();
  EXPECT_EQ(payload["status"], "failed");
  EXPECT_EQ(payload["message"], "Login gagal: PKCE verifier mismatch");
  EXPECT_TRUE(payload["commercial"].is_null());
  EXPECT_FALSE(load_identity_session(app)->has_value());
}

TEST_F(SignIn, RedirectsEndingTheWait) {
  struct Case {
    std::string query;  // STATE stands for the right state
    std::string message;
  };
  // The first row carries an error as well as a code. The error decides, and the code must not be
  // exchanged.
  const std::vector<Case> cases = {
      {"state=STATE&error=access_denied&code=c", "Login ditolak: access_denied"},
      {"state=STATE", "Authorization code tidak ditemukan."},
  };
  for (const auto& c : cases) {
    // Without this, event() would return the previous round's event.
    app.events.clear();
    IdentityState fresh;
    auto start = begin_identity_login(app, fresh, config);
    ASSERT_TRUE(start) << start.error();
    const std::string state_value = *parse_url(start->auth_url)->query_value("state");
    // A wrong state first: ignored.
    ASSERT_TRUE(browser_get(callback("state=wrong&code=x")));
    std::string query = c.query;
    // Finds only the capital letters, so the parameter name state stays. The 5 is the length of
    // the placeholder.
    query.replace(query.find("STATE"), 5, state_value);
    auto page = browser_get(callback(query));
    ASSERT_TRUE(page);
    const Json payload = event();
    EXPECT_EQ(payload["status"], "failed");
    EXPECT_EQ(payload["message"], c.message);
    EXPECT_EQ(service.count("POST", "/token"), 0u);
  }
}

TEST_F(SignIn, OneAtATimeAndAPortTakenIsReported) {
  auto first = begin_identity_login(app, state, config);
  ASSERT_TRUE(first);
  // Refused while the first sign-in waits for its redirect, and without disturbing it: the cancel
  // below still ends the first one.
  EXPECT_EQ(begin_identity_login(app, state, config).error(), "Login lain masih berjalan.");
  cancel_identity_login(state);
  // Waiting for the event matters beyond its status, since the listener must have let go of the
  // port before the test binds it below.
  EXPECT_EQ(event()["status"], "cancelled");

  auto taken = platform::TcpListener::bind("127.0.0.1", static_cast<std::uint16_t>(port));
  ASSERT_TRUE(taken);
  auto refused = begin_identity_login(app, state, config);
  ASSERT_FALSE(refused);
  // 98 is EADDRINUSE on Linux.
  EXPECT_EQ(refused.error(), "Callback login tidak dapat dibuka: Address already in use (os error 98)");
  // A start that fails must give the running flag back, or later sign-ins would be refused as
  // already running.
  EXPECT_FALSE(state.login_running->load());
}

TEST_F(SignIn, ConfigurationChecksComeFirst) {
  struct Case {
    std::string redirect;
    std::string message;
  };
  // Port 80 is the default for http and gets the same answer as no port at all. The same state
  // serves each round, so a flag left set would turn the next message into the one about another
  // sign-in.
  for (const auto& c :
       std::vector<Case>{{"http://127.0.0.1/callback", "Callback port wajib tetap untuk desktop OAuth."},
                         {"http://127.0.0.1:80/callback", "Callback port wajib tetap untuk desktop OAuth."},
                         {"::", "IDENTITY_REDIRECT_URI tidak valid."}}) {
    IdentityConfig bad = config;
    bad.redirect_uri = c.redirect;
    EXPECT_EQ(begin_identity_login(app, state, bad).error(), c.message);
    EXPECT_FALSE(state.login_running->load());
  }
  IdentityConfig disabled = config;
  disabled.enabled = false;
  EXPECT_EQ(begin_identity_login(app, state, disabled).error(), "Identity nonaktif untuk development lokal.");
}

TEST_F(SignIn, CancelWithoutASignInLeavesNothingBehind) {
  cancel_identity_login(state);
  // A cancel flag left set here could end the next sign-in before its redirect arrives.
  EXPECT_FALSE(state.cancel->load());
}

TEST_F(SignIn, NoRedirectWithinFiveMinutesEndsTheSignIn) {
  // Puts the virtual clock back before the sign-in starts, so its wait is measured in virtual
  // time. 300 s in steps of 100 ms are 3000 sleeps that return at once, well within the 30 s of
  // real time allowed below.
  set_account_clock(&clock);
  auto start = begin_identity_login(app, state, config);
  ASSERT_TRUE(start);
  const Json payload = event(30s);  // virtual time: 300 s pass in 100 ms steps
  EXPECT_EQ(payload["status"], "failed");
  EXPECT_EQ(payload["message"], "Login kedaluwarsa setelah 5 menit.");
}

// A client's socket connected to the sign-in listener on `port`, or -1.
int connect_to_listener(int port) {
  // A bare socket, because the tests need connections that stay silent or break off, which an HTTP
  // client would not make. The caller owns the returned descriptor and closes it.
  const int peer = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return peer;
  ::close(peer);
  return -1;
}

TEST_F(SignIn, CancelIsSeenWithin100MillisecondsEvenWithASilentConnectionOpen) {
  auto start = begin_identity_login(app, state, config);
  ASSERT_TRUE(start);
  // A client that connects and sends nothing must not hold up the cancel.
  const int silent = connect_to_listener(port);
  ASSERT_GE(silent, 0);
  // The kernel completes a connection before the program accepts it, so a successful connect alone
  // does not show that the listener is busy with this client.
  std::this_thread::sleep_for(300ms);  // the listener has taken the connection
  // Taken before the cancel, so the time measured includes the call itself and the polling in
  // event(), which looks every 5 ms.
  const auto cancelled_at = std::chrono::steady_clock::now();
  cancel_identity_login(state);
  const Json payload = event(2s);
  const auto took = std::chrono::steady_clock::now() - cancelled_at;
  ::close(silent);
  EXPECT_EQ(payload["status"], "cancelled");
  EXPECT_EQ(payload["message"], "Login dibatalkan.");
  EXPECT_LT(took, tarvoni::testing::scaled(200ms));
  // Both flags must be down again, the running one so that a new sign-in is allowed and the cancel
  // one so that it is not stopped.
  EXPECT_FALSE(state.login_running->load());
  EXPECT_FALSE(state.cancel->load());
}

TEST_F(SignIn, ASilentConnectionIsDroppedAndTheSignInGoesOn) {
  auto start = begin_identity_login(app, state, config);
  ASSERT_TRUE(start);
  const int silent = connect_to_listener(port);
  ASSERT_GE(silent, 0);
  // The browser's redirect arrives while the silent connection is still open.
  const std::string location = authorize(start->auth_url);
  // The silent socket is closed only after this answer, so the listener must get past it on its
  // own and not be freed by its closing.
  auto page = browser_get(location);
  ::close(silent);
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(event()["status"], "connected");
}

// Opens a connection to the listener, sends `bytes`, and ends it with a reset or a normal close.
void poke_listener(int port, std::string_view bytes, bool reset) {
  // A failed assertion here leaves only this helper, not the test that called it.
  const int peer = connect_to_listener(port);
  ASSERT_GE(peer, 0);
  ASSERT_EQ(::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  if (reset) {
    // Lingering switched on with a time of 0 makes close() send a reset in place of the normal end
    // of the connection.
    const linger abort{1, 0};
    ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  } else {
    char reply[4096];
    // Reads until the listener closes its side. Closing with unread data would make Linux send a
    // reset, and the normal case would turn into the other one.
    while (::recv(peer, reply, sizeof reply, 0) > 0) {
    }
  }
  ::close(peer);
}

TEST_F(SignIn, ResetsAndMalformedRequestsFromOtherProcessesEndNothing) {
  auto start = begin_identity_login(app, state, config);
  ASSERT_TRUE(start);
  // Breaks off in the middle of the request line, so the listener meets a reset while it is still
  // reading.
  poke_listener(port, "GET /callb", true);
  poke_listener(port, "GET :99999 HTTP/1.1\r\n\r\n", false);
  poke_listener(port, "\r\n", false);
  // The first event is the real callback's.
  const std::string location = authorize(start->auth_url);
  auto page = browser_get(location);
  ASSERT_TRUE(page) << page.error();
  // Had one of the three connections ended the sign-in, its failure would be the first event found
  // here.
  EXPECT_EQ(event()["status"], "connected");
}

TEST_F(SignIn, ADamagedSessionFileIsReplacedBySigningIn) {
  // Puts text in the session file that the store did not write. Signing in must not depend on
  // reading the old file first.
  testing::write_text(data_dir() / "identity-session.dpapi", "bm90IHByb3RlY3RlZA==");
  auto start = begin_identity_login(app, state, config);
  ASSERT_TRUE(start) << start.error();
  ASSERT_TRUE(browser_get(authorize(start->auth_url)));
  EXPECT_EQ(event()["status"], "connected");
  // Loading it back shows that the file was replaced and can be read again.
  const auto stored = load_identity_session(app);
  ASSERT_TRUE(stored && *stored) << (stored ? "" : stored.error());
}

// A token the account service answers is sent later as a header and kept in the session file:
// one with a control character (a line break would add headers of the service's choosing) or
// over the size limit fails the sign-in, and the earlier session stays.
TEST_F(SignIn, AHostileTokenFailsTheSignInAndIsNeverStored) {
  const auto earlier = sign_in();
  const auto reply = [](const std::string& access, const std::string& refresh) {
    // Dumping escapes the line breaks, so the body is valid JSON and the control characters appear
    // only once it is parsed. The refusal therefore concerns the token and not the syntax.
    return Json{{"access_token", access}, {"refresh_token", refresh}, {"token_type", "Bearer"}, {"expires_in", 60}}
        .dump();
  };
  for (const std::string& body : {reply("a\r\nX-Injected: 1", "r"), reply("a", "r\nX-Injected: 1"),
                                  reply(std::string(20 * 1024 * 1024, 'a'), "r")}) {
    service.queue("POST", "/token", {.status = 200, .body = body});
    // Events of earlier rounds stay in the list, so the new one is recognised by the count going
    // up.
    const std::size_t seen = event_count();
    auto start = begin_identity_login(app, state, config);
    ASSERT_TRUE(start) << start.error();
    ASSERT_TRUE(browser_get(authorize(start->auth_url)));
    ASSERT_TRUE(tarvoni::testing::eventually([&] { return event_count() > seen; }));
    Json payload;
    // Runs to the end without a break, so the payload kept is that of the latest event.
    for (const auto& e : app.events_snapshot()) {
      if (e.name == "identity-event") payload = e.payload;
    }
    // Cut to 80 characters so that a failure does not print the 20 MB body.
    EXPECT_EQ(payload["status"], "failed") << body.substr(0, 80);
    EXPECT_EQ(payload["message"], "Login gagal: respons server tidak valid.") << body.substr(0, 80);
    EXPECT_EQ(**load_identity_session(app), earlier);
  }
}

TEST_F(SignIn, ACancelDuringTheExchangeStoresNothingAndTheEarlierSessionStays) {
  const auto earlier = sign_in();
  // The reply is a valid session, so only the cancel can keep it from being stored. The delay
  // holds the exchange open long enough for the cancel to arrive in the middle.
  service.queue("POST", "/token",
                {.status = 200,
                 .body = R"({"access_token":"n","refresh_token":"n","token_type":"Bearer","expires_in":60})",
                 .delay = 500ms});
  auto start = begin_identity_login(app, state, config);
  ASSERT_TRUE(start);
  const std::string location = authorize(start->auth_url);
  // The page is answered only after the exchange, so this call blocks and needs its own thread.
  // Its result is dropped because the test looks at the event and the store.
  std::thread browser([&] { (void)browser_get(location); });
  while (service.count("POST", "/token") == 0) std::this_thread::sleep_for(5ms);
  // Sent only once the service has the token request, so the cancel falls within the exchange and
  // not in the wait for the redirect.
  cancel_identity_login(state);
  browser.join();
  EXPECT_EQ(event()["status"], "cancelled");
  EXPECT_EQ(**load_identity_session(app), earlier);
  // The late reply must not add a second event after the cancelled one.
  EXPECT_EQ(event_count(), 1u);
}

}  // namespace
}  // namespace tarvoni::commercial
