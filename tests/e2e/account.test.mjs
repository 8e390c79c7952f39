// e2e-shares: login-callback
// The account sign-in through the real program against our fake account service: the page asks
// for the status, starts the sign-in, the test plays the browser (the authorisation address, then
// the loopback callback), the page hears "identity-event", and the status is online; signing out
// revokes the session; the account page's address is the configured service's.
import assert from "node:assert/strict";
import { fakeRequest, startFakeService } from "./fake_account_service.mjs";
import { openMainWindow, test, waitFor } from "./webdriver.mjs";

const service = await startFakeService();
process.env.TARVONI_ACCOUNT_SERVICE_URL = service.issuer;
process.env.TARVONI_ACCOUNT_SERVICE_CA_FILE = service.certificate;

try {
  await test("signing in through the loopback callback, status and sign-out", async (keep) => {
    const { driver } = await openMainWindow(keep);

    // The page keeps every identity-event it hears.
    const listening = await driver.inPage(`
      window.__identityEvents = [];
      const handler = shell.transformCallback((event) => window.__identityEvents.push(event.payload));
      await shell.invoke('plugin:event|listen', {event: 'identity-event', handler});
      return true;`);
    assert.equal(listening.ok, true, JSON.stringify(listening));

    const before = await driver.inPage("return shell.invoke('get_identity_status');");
    assert.equal(before.ok, true, JSON.stringify(before));
    assert.deepEqual(before.value, {
      enabled: true,
      authenticated: false,
      mode: "login-required",
      user_id: null,
      email: null,
      display_name: null,
      has_phone: false,
      message: "Login diperlukan.",
    });

    const started = await driver.inPage("return shell.invoke('begin_identity_login');");
    assert.equal(started.ok, true, JSON.stringify(started));
    const authUrl = started.value.auth_url;
    assert.ok(
      authUrl.startsWith(
        `${service.issuer}/authorize?response_type=code&client_id=zedodavivir&redirect_uri=http%3A%2F%2F127.0.0.1%3A47831%2Fcallback&code_challenge=`,
      ),
      authUrl,
    );
    const again = await driver.inPage("return shell.invoke('begin_identity_login');");
    assert.deepEqual(again, { ok: false, error: "Login lain masih berjalan." });

    // The browser: the service's sign-in page redirects to our loopback listener.
    const authorize = await fakeRequest(service, authUrl);
    assert.equal(authorize.status, 302, authorize.text);
    assert.ok(authorize.headers.location.startsWith("http://127.0.0.1:47831/callback?code="), authorize.headers.location);
    const page = await fetch(authorize.headers.location);
    assert.equal(page.status, 200);
    assert.match(await page.text(), /Login selesai\. Kembali ke Tarvoni\./);

    const events = await waitFor("identity-event", async () => {
      const heard = await driver.execute("return window.__identityEvents;");
      return heard.length > 0 ? heard : null;
    });
    assert.equal(events.length, 1);
    assert.equal(events[0].status, "connected", JSON.stringify(events[0]));
    assert.equal(events[0].message, "Akun terhubung.");
    assert.equal(events[0].commercial.email, "user@example.com");

    const online = await driver.inPage("return shell.invoke('get_identity_status');");
    assert.equal(online.ok, true, JSON.stringify(online));
    assert.equal(online.value.mode, "online");
    assert.equal(online.value.user_id, "user-1");
    assert.equal(online.value.display_name, "Pengguna Uji");

    // "Kelola Akun" opens /account under the service this run is configured with.
    const address = await driver.inPage("return shell.invoke('get_account_service_address');");
    assert.deepEqual(address, { ok: true, value: service.issuer });

    const connections = await driver.inPage("return shell.invoke('get_social_connection_status', {platform: 'x'});");
    assert.deepEqual(connections, { ok: true, value: { connected: false, enabled: true, message: "Belum terhubung." } });

    const out = await driver.inPage("return shell.invoke('logout_identity');");
    assert.equal(out.ok, true, JSON.stringify(out));
    assert.equal(out.value.message, "Anda telah logout dari perangkat ini.");
    const after = await driver.inPage("return shell.invoke('get_identity_status');");
    assert.equal(after.value.mode, "login-required");

    const log = JSON.parse((await fakeRequest(service, `${service.issuer}/__fake/requests`)).text);
    const token = log.filter((r) => r.method === "POST" && r.path === "/token");
    assert.equal(token.length, 1);
    assert.match(token[0].body, /grant_type=authorization_code/);
    assert.equal(log.filter((r) => r.path === "/revoke").length, 1);
    assert.equal(log.filter((r) => r.path === "/zedodavivir/me").length, 2);
  });
} finally {
  service.stop();
}
