// The live search panel and the TikTok Live session card against a fake host that already has
// their commands (the program's host gains them later; until then their controls are disabled).
import { afterEach, describe, expect, it } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import type { ReactElement } from "react";
import { LanguageProvider } from "../../common/language";
import { installFakeHost, Refusal, type Answer, type FakeHost } from "../fakeHost";
import { LiveSearchPanel } from "../../multistream/LiveSearchPanel";
import { TikTokLiveCard } from "../../multistream/TikTokLiveCard";
import { recommendationQuery, searchQuery } from "../../multistream/liveSearch";
import type { StreamSession } from "../../multistream/sessions";

let host: FakeHost;
afterEach(() => host?.uninstall());

const show = (ui: ReactElement) =>
  render(
    <LanguageProvider language="id" setLanguage={() => {}}>
      {ui}
    </LanguageProvider>,
  );

async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) await act(async () => {});
}

const row = (id: string, score: number, fields: Record<string, unknown> = {}) => ({
  video_id: id,
  url: `https://www.youtube.com/watch?v=${id}`,
  title: `Judul ${id}`,
  channel: "",
  thumbnail: "",
  recommended: true,
  recommendation_score: score,
  ...fields,
});

function searchHost(answer: Answer): FakeHost {
  host = installFakeHost({ answers: { search_multistream_livestreams: answer } });
  return host;
}

describe("live search", () => {
  it.each([
    [" a ", null],
    ["ab", "ab"],
    ["  Mobile   Legends  ", "Mobile   Legends"],
    ["x".repeat(150), "x".repeat(100)],
    ["🎮", null],
  ])("query %j is sent as %j", (typed, sent) => {
    expect(searchQuery(typed)).toBe(sent);
  });

  it.each([
    ["gaming", "gaming live indonesia"],
    ["talking", "podcast live indonesia"],
    ["mixed", "live indonesia"],
    ["auto", "live indonesia"],
  ])("recommendations for %s search %j", (mode, query) => {
    expect(recommendationQuery(mode)).toBe(query);
  });

  it("refuses a one-character query without calling the host", async () => {
    searchHost([]);
    show(<LiveSearchPanel mode="auto" sessions={[]} formAddress="" onPick={() => {}} />);
    fireEvent.click(screen.getAllByRole("button", { name: "Search Live" })[0]);
    fireEvent.change(screen.getByPlaceholderText("Contoh: Mobile Legends Indonesia"), { target: { value: " a " } });
    fireEvent.submit(document.querySelector(".live-search-form")!);
    await settle();
    expect(document.querySelector("[data-search-error]")?.textContent).toBe("Masukkan minimal 2 karakter.");
    expect(host.callsOf("search_multistream_livestreams")).toEqual([]);
  });

  it("lists recommendations by score, marks watched and picked rows, and picks one", async () => {
    searchHost([row("low", 1), row("high", 9, { viewers: 12345 }), row("mid", 5)]);
    const picked: string[] = [];
    const sessions: StreamSession[] = [
      { stream_id: "s", url: "https://youtu.be/high", mode: "auto", status: "live", highlights: 0 },
      { stream_id: "t", url: "https://youtu.be/low", mode: "auto", status: "stopped", highlights: 0 },
    ];
    show(
      <LiveSearchPanel
        mode="talking"
        sessions={sessions}
        formAddress="https://youtube.com/live/mid"
        onPick={(r) => picked.push(r.video_id)}
      />,
    );
    fireEvent.click(screen.getByRole("button", { name: "Rekomendasi" }));
    await settle();
    expect(host.callsOf("search_multistream_livestreams")).toEqual([{ query: "podcast live indonesia", limit: 12 }]);
    const rows = [...document.querySelectorAll<HTMLElement>("[data-video-id]")];
    expect(rows.map((r) => r.dataset.videoId)).toEqual(["high", "mid", "low"]);
    expect(rows.map((r) => within(r).getByRole("button").textContent)).toEqual(["Sudah dimonitor", "Dipilih", "Pilih"]);
    expect(rows[0].textContent).toContain("12.345 menonton");
    expect(rows[0].textContent).toContain("Channel YouTube");
    expect(screen.getByText(/Rekomendasi untuk mode/).textContent).toBe("Rekomendasi untuk mode TALKING");
    fireEvent.click(within(rows[2]).getByRole("button", { name: "Pilih" }));
    expect(picked).toEqual(["low"]);
  });

  it.each([
    [[], "Tidak ada livestream aktif yang ditemukan."],
    [new Refusal("Pencarian harus berisi 2 sampai 100 karakter."), "Pencarian live gagal: Pencarian harus berisi 2 sampai 100 karakter."],
  ])("an answer of %j shows %s", async (answer, message) => {
    searchHost(answer);
    show(<LiveSearchPanel mode="gaming" sessions={[]} formAddress="" onPick={() => {}} />);
    fireEvent.click(screen.getAllByRole("button", { name: "Search Live" })[0]);
    fireEvent.change(screen.getByPlaceholderText("Contoh: Mobile Legends Indonesia"), { target: { value: "valorant" } });
    fireEvent.submit(document.querySelector(".live-search-form")!);
    await settle();
    expect(host.callsOf("search_multistream_livestreams")).toEqual([{ query: "valorant", limit: 12 }]);
    expect(document.querySelector("[data-search-error]")?.textContent).toBe(message);
  });
});

describe("TikTok Live session card", () => {
  function tiktokHost(answers: Record<string, Answer>): FakeHost {
    host = installFakeHost({ answers });
    return host;
  }
  const message = () => document.querySelector("[data-tiktok-message]")?.textContent ?? "";

  it("waits for the login window, shows a closed window and reads the status again", async () => {
    let connected = false;
    tiktokHost({ tiktok_live_status: () => ({ connected, saved_at: connected ? 1_700_000_000 : null }), tiktok_live_login: null });
    show(<TikTokLiveCard />);
    await settle();
    expect(screen.getByText("BELUM")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Hubungkan TikTok" }));
    await settle();
    expect(screen.getByRole("button", { name: "Menunggu login…" }).hasAttribute("disabled")).toBe(true);
    await act(async () => host.emit("tiktok-live-login", { status: "cancelled", message: null }));
    await settle();
    expect(message()).toBe("Jendela login ditutup sebelum login selesai.");
    expect(screen.getByRole("button", { name: "Hubungkan TikTok" }).hasAttribute("disabled")).toBe(false);
    expect(host.callsOf("tiktok_live_status")).toHaveLength(2);

    connected = true;
    await act(async () => host.emit("tiktok-live-login", { status: "connected", message: null }));
    await settle();
    expect(message()).toBe("TikTok Live tersambung. Room yang ditahan akan dicoba ulang dengan sesi ini.");
    expect(screen.getByText("TERSAMBUNG")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Login Ulang" })).toBeTruthy();
    expect(document.querySelector(".tiktok-live-row")?.textContent).toContain(". Ini bukan koneksi publikasi TikTok.");
  });

  it("disconnects from its answer without reading the status again, and shows failures", async () => {
    tiktokHost({
      tiktok_live_status: { connected: true, saved_at: 1_700_000_000 },
      tiktok_live_disconnect: { connected: false, saved_at: null },
      tiktok_live_login: new Refusal("Jendela login TikTok tidak dapat dibuka: no display"),
    });
    show(<TikTokLiveCard />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Putuskan" }));
    await settle();
    expect(screen.getByText("BELUM")).toBeTruthy();
    expect(message()).toBe("Sesi TikTok Live dihapus dari perangkat ini.");
    expect(host.callsOf("tiktok_live_status")).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Hubungkan TikTok" }));
    await settle();
    expect(message()).toBe("Jendela login TikTok tidak dapat dibuka: no display");
    await act(async () => host.emit("tiktok-live-login", { status: "failed", message: "" }));
    await settle();
    expect(message()).toBe("Login TikTok gagal.");
  });

  it("shows an unreadable status as not connected; compact shows only buttons and message", async () => {
    tiktokHost({ tiktok_live_status: new Refusal("x") });
    show(<TikTokLiveCard compact />);
    await settle();
    expect(screen.getByRole("button", { name: "Hubungkan TikTok" })).toBeTruthy();
    expect(screen.queryByText("TikTok Live")).toBeNull();
  });
});
