// The account page's sign-in and the upload page's controls in the application shell.
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { AppRoot } from "../../app/AppRoot";
import { Refusal, installFakeHost, type FakeHost } from "../fakeHost";
import { resetDashboardRuntime } from "../../common/queue/dashboardRuntime";
import { makeUpload } from "./helpers";

const SIGNED_OUT = {
  enabled: true,
  authenticated: false,
  mode: "login-required",
  user_id: null,
  email: null,
  display_name: null,
  has_phone: false,
  message: "Login diperlukan.",
};
const SIGNED_IN = {
  ...SIGNED_OUT,
  authenticated: true,
  mode: "online",
  user_id: "u",
  display_name: "Pengguna Uji",
  message: "Akun terhubung.",
};

let host: FakeHost;

function startHost(answers: Record<string, unknown> = {}): void {
  host = installFakeHost({
    answers: {
      check_dependencies: {
        worker: true,
        ffmpeg: true,
        ffprobe: true,
        speech_model: true,
        writable_directories: true,
        development_mode: false,
      },
      get_output_directories: { download_dir: "/d", render_dir: "/r" },
      cleanup_cache: 0,
      shutdown_multistream: null,
      get_identity_status: SIGNED_OUT,
      get_youtube_connection_status: { connected: false, enabled: true },
      "plugin:app|version": "2.0.3",
      "plugin:deep-link|get_current": null,
      ...answers,
    } as never,
  });
}

async function settle(): Promise<void> {
  for (let i = 0; i < 6; i++) await act(async () => {});
}

async function openPage(label: string) {
  render(<AppRoot initialLanguage="id" editorId="" />);
  await settle();
  fireEvent.click(within(screen.getByRole("navigation")).getByText(label));
  await settle();
}

afterEach(() => resetDashboardRuntime());

describe("account page", () => {
  it("starts one sign-in for two quick presses; Cancel stays busy until the host's outcome", async () => {
    startHost({ begin_identity_login: { auth_url: "https://akun.example/authorize?x=1" }, cancel_identity_login: null });
    await openPage("Akun");
    const login = screen.getByRole("button", { name: "Login" });
    fireEvent.click(login);
    fireEvent.click(login);
    await settle();
    expect(host.callsOf("begin_identity_login")).toHaveLength(1);
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByText("https://akun.example/authorize?x=1")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Menunggu login..." })).toHaveProperty("disabled", true);
    fireEvent.click(within(dialog).getByRole("button", { name: "Batal" }));
    await settle();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByRole("button", { name: "Membatalkan..." })).toHaveProperty("disabled", true);
    act(() => host.emit("identity-event", { status: "cancelled", message: "Login dibatalkan.", commercial: SIGNED_OUT }));
    await settle();
    expect(screen.getByRole("button", { name: "Login" })).toHaveProperty("disabled", false);
    expect(screen.getAllByText("Login dibatalkan.").length).toBeGreaterThan(0);
  });

  it("says inside the sign-in dialog in a plain sentence when the address cannot be opened, the opener's text under the details", async () => {
    // gio's own words, as the opener's refusal carries them: the whole address inside.
    const address = `https://akun.example/authorize?${"state=abc&".repeat(30)}x=1`;
    const gio = `gio: ${address}: Operation not supported`;
    startHost({
      begin_identity_login: { auth_url: address },
      "plugin:opener|open_url": new Refusal(gio),
    });
    await openPage("Akun");
    fireEvent.click(screen.getByRole("button", { name: "Login" }));
    await settle();
    const dialog = screen.getByRole("dialog");
    fireEvent.click(within(dialog).getByRole("button", { name: "Buka" }));
    await settle();
    const alert = within(screen.getByRole("dialog")).getByRole("alert");
    const sentence = alert.querySelector(".sign-in-link-error")!.textContent!;
    expect(sentence).toBe("Tautan login gagal dibuka di browser default. Pilih Salin, lalu tempelkan tautan ke browser Anda.");
    expect(sentence).not.toContain("gio");
    const details = alert.querySelector("details")!;
    expect(details.open).toBe(false);
    expect(details.querySelector("summary")!.textContent).toBe("Rincian teknis");
    expect(details.querySelector("pre")!.textContent).toBe(gio);
    // The address is still there to copy.
    expect(within(screen.getByRole("dialog")).getByRole("button", { name: "Salin" })).toBeTruthy();
    expect(screen.getByRole("dialog").querySelector(".sign-in-address")!.textContent).toBe(address);
  });

  it("signs in through the outcome event and out again; a switched-off sign-in cannot be pressed", async () => {
    startHost({ logout_identity: { ...SIGNED_OUT, message: "Anda telah logout dari perangkat ini." } });
    await openPage("Akun");
    // The connection in words, not the host's inner name.
    const mode = () => document.querySelector(".account-mode")?.textContent;
    expect(mode()).toBe("Login diperlukan");
    act(() => host.emit("identity-event", { status: "connected", message: "Akun terhubung.", commercial: SIGNED_IN }));
    await settle();
    expect(screen.getByRole("heading", { name: "Pengguna Uji" })).toBeTruthy();
    expect(mode()).toBe("Terhubung");
    expect(host.callsOf("get_tiktok_connection_status").length).toBeGreaterThan(0);
    fireEvent.click(screen.getByRole("button", { name: "Keluar" }));
    await settle();
    expect(screen.getAllByText("Anda telah logout dari perangkat ini.").length).toBeGreaterThan(0);
    act(() =>
      host.emit("identity-event", { status: "failed", message: "x", commercial: { ...SIGNED_OUT, enabled: false, mode: "development" } }),
    );
    await settle();
    expect(screen.getByRole("button", { name: "Identity nonaktif di development" })).toHaveProperty("disabled", true);
    expect(mode()).toBe("Mode pengembangan");
  });

  it("Kelola Akun opens /account of the service the host is configured with; a failure is shown", async () => {
    startHost({ get_identity_status: SIGNED_IN, get_account_service_address: "https://127.0.0.1:4431", "plugin:opener|open_url": null });
    await openPage("Akun");
    fireEvent.click(screen.getByRole("button", { name: "Kelola Akun" }));
    await settle();
    expect(host.callsOf("plugin:opener|open_url").map((args) => args.url)).toEqual(["https://127.0.0.1:4431/account"]);
    host.answer("get_account_service_address", new Refusal("IDENTITY_ISSUER harus HTTPS di production."));
    fireEvent.click(screen.getByRole("button", { name: "Kelola Akun" }));
    await settle();
    expect(host.callsOf("plugin:opener|open_url")).toHaveLength(1);
    expect(document.querySelector("[role='alert']")?.textContent).toContain("IDENTITY_ISSUER harus HTTPS di production.");
  });
});

describe("upload page", () => {
  it("holds every column without consent, locks finished details, and removes items", async () => {
    window.localStorage.setItem(
      "zedodavivir.upload-queue",
      JSON.stringify([makeUpload("x", { id: "w" }), makeUpload("x", { id: "done", status: "completed", title: "Sudah terbit" })]),
    );
    window.localStorage.setItem("zedodavivir.active-upload-platform", JSON.stringify("x"));
    startHost({
      get_identity_status: SIGNED_IN,
      get_tiktok_connection_status: { connected: false },
      get_social_connection_status: { connected: true, account_id: "x-a", accounts: [{ account_id: "x-a", display_name: "X A" }] },
    });
    await openPage("Upload");
    const start = screen.getByRole("button", { name: "Mulai Antrean" });
    expect(start).toHaveProperty("disabled", true);
    expect(start.getAttribute("title")).toBe("Centang pernyataan hak konten di panel atas sebelum antrean dapat berjalan.");
    expect(screen.getByText("Antrean menunggu pernyataan di atas sebelum mengirim apa pun.")).toBeTruthy();

    const done = screen.getByText("Sudah terbit").closest("article")!;
    fireEvent.click(within(done as HTMLElement).getByRole("button", { name: "Detail" }));
    expect((done.querySelector("fieldset.upload-detail") as HTMLFieldSetElement).disabled).toBe(true);
    fireEvent.click(within(done as HTMLElement).getByRole("button", { name: "Hapus" }));
    await settle();
    expect(screen.queryByText("Sudah terbit")).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: /Jadwal Antrean/ }));
    fireEvent.click(screen.getByRole("checkbox", { name: /Saya memiliki hak atas konten ini/ }));
    await settle();
    expect(screen.getByRole("button", { name: "Mulai Antrean" })).toHaveProperty("disabled", false);
  });
});

describe("upload page in English", () => {
  // Account names that happen to be phrases of the tables: the page must still show them as written.
  const CHANNEL = "Channel aktif";
  const TIKTOK = "Akun belum terhubung";

  async function openInEnglish(): Promise<void> {
    window.localStorage.setItem(
      "zedodavivir.upload-queue",
      JSON.stringify([makeUpload("youtube", { id: "yt", accountId: "youtube-a", accountLabel: CHANNEL, title: "Judul siap" })]),
    );
    window.localStorage.setItem("zedodavivir.active-upload-platform", JSON.stringify("youtube"));
    startHost({
      get_identity_status: SIGNED_IN,
      get_youtube_connection_status: {
        connected: true,
        enabled: true,
        channel_id: "youtube-a",
        channel_title: CHANNEL,
        accounts: [
          { channel_id: "youtube-a", channel_title: CHANNEL },
          { channel_id: "youtube-b", channel_title: "Channel B" },
        ],
      },
      get_tiktok_connection_status: {
        connected: true,
        account_id: "tiktok-a",
        display_name: TIKTOK,
        scope: "video.publish",
        accounts: [{ account_id: "tiktok-a", display_name: TIKTOK, scope: "video.publish" }],
      },
      get_social_connection_status: { connected: false, enabled: true },
    });
    render(<AppRoot initialLanguage="en" editorId="" />);
    await settle();
    fireEvent.click(within(screen.getByRole("navigation")).getByText("Upload"));
    await settle();
  }

  const card = (platform: string) => document.querySelector(`.social-connection-${platform}`) as HTMLElement;
  const head = (platform: string) => {
    const element = card(platform);
    return {
      title: element.querySelector(".section-label")?.textContent,
      strong: element.querySelector("strong")?.textContent,
      pill: element.querySelector(".pill")?.textContent,
    };
  };

  it("translates the cards' titles, placeholders and account counts, and keeps account names as written", async () => {
    await openInEnglish();
    expect(Object.fromEntries(["youtube", "tiktok", "instagram", "facebook", "x"].map((platform) => [platform, head(platform)]))).toEqual({
      youtube: { title: "YouTube Shorts Integration", strong: CHANNEL, pill: "2 ACCOUNTS" },
      tiktok: { title: "TikTok Integration", strong: TIKTOK, pill: "1 ACCOUNT" },
      instagram: { title: "Instagram Reels Integration", strong: "No target chosen", pill: "SETUP" },
      facebook: { title: "Facebook Reels Integration", strong: "No target chosen", pill: "SETUP" },
      x: { title: "X Integration", strong: "X account", pill: "SETUP" },
    });
    expect([...card("youtube").querySelectorAll("option")].map((option) => option.textContent)).toEqual([CHANNEL, "Channel B"]);
    expect(card("tiktok").querySelector("option")?.textContent).toBe(TIKTOK);

    const row = document.querySelector('[data-item-id="yt"]') as HTMLElement;
    expect(row.querySelector(".upload-row-meta span")?.textContent).toBe(CHANNEL);
    fireEvent.click(within(row).getByRole("button", { name: "Upload Now" }));
    await settle();
    const summary = document.querySelector(".publish-now-summary p") as HTMLElement;
    expect(summary.textContent?.trim()).toBe(`YouTube Shorts · ${CHANNEL}`);
  });
});

describe("browser extension reminder", () => {
  it("opens 700 ms after a YouTube address is queued; Nanti keeps it away for the session", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    window.localStorage.removeItem("zedodavivir.browser-extension-connected");
    window.localStorage.setItem(
      "zedodavivir.queue",
      JSON.stringify([
        {
          id: "q1",
          label: "Video",
          source: "url",
          value: "https://m.youtube.com/watch?v=a",
          resumeKey: "k",
          status: "waiting",
          progress: 0,
          options: {},
          origin: "dashboard",
          customized: false,
          attempt: 0,
        },
      ]),
    );
    startHost({ prepare_browser_extension: "/home/u/.local/share/tarvoni/browser-extension" });
    render(<AppRoot initialLanguage="id" editorId="" />);
    await settle();
    expect(screen.queryByText("Pasang ekstensi Tarvoni")).toBeNull();
    await act(async () => vi.advanceTimersByTime(700));
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Buka Folder Ekstensi" }));
    await settle();
    expect(screen.getByText("/home/u/.local/share/tarvoni/browser-extension")).toBeTruthy();
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Nanti" }));
    await act(async () => vi.advanceTimersByTime(5000));
    expect(screen.queryByText("Pasang ekstensi Tarvoni")).toBeNull();
    vi.useRealTimers();
  });
});

describe("browser extension on the configuration page", () => {
  const stored = () => window.localStorage.getItem("zedodavivir.browser-extension-connected");
  const dialogOpen = () => screen.queryByText("Pasang ekstensi Tarvoni") !== null;

  it("Tandai Belum Terpasang marks it unconfirmed and opens the dialog; Sudah Terpasang confirms it again", async () => {
    startHost();
    await openPage("Konfigurasi");
    expect(screen.getByText("PERNAH TERHUBUNG")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Tandai Belum Terpasang" }));
    await settle();
    expect(stored()).toBe("false");
    expect(screen.getByText("BELUM DIKONFIRMASI")).toBeTruthy();
    expect(dialogOpen()).toBe(true);
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Sudah Terpasang" }));
    await settle();
    expect(dialogOpen()).toBe(false);
    expect(stored()).toBe("true");
    expect(screen.getByText("PERNAH TERHUBUNG")).toBeTruthy();
  });

  it("without reminders marking does not open it; the switch opens and closes it; the guide button opens it", async () => {
    window.localStorage.setItem("zedodavivir.browser-extension-prompt-enabled", "false");
    startHost();
    await openPage("Konfigurasi");
    fireEvent.click(screen.getByRole("button", { name: "Tandai Belum Terpasang" }));
    await settle();
    expect(stored()).toBe("false");
    expect(dialogOpen()).toBe(false);
    const reminders = screen.getByLabelText("Pengingat instalasi ekstensi");
    fireEvent.click(reminders);
    await settle();
    expect(dialogOpen()).toBe(true);
    fireEvent.click(reminders);
    await settle();
    expect(dialogOpen()).toBe(false);
    expect(window.localStorage.getItem("zedodavivir.browser-extension-prompt-enabled")).toBe("false");
    fireEvent.click(screen.getByRole("button", { name: "Panduan Instalasi" }));
    await settle();
    expect(dialogOpen()).toBe(true);
  });
});
