// The TikTok Live viewer session that the host keeps for the multi-stream manager: its status,
// the login in the host's own TikTok window, and removing it. In full on the configuration page;
// compact (buttons and message) on a TikTok stream that needs it.
import { useEffect, useState } from "react";
import { errorText } from "../common/format";
import { localeOf, useLanguage } from "../common/language";
import { PlatformIcon } from "./PlatformIcon";
import { hostHas, invoke, listen, needsCommand } from "../host";

export interface TikTokLiveStatus {
  connected: boolean;
  saved_at: number | null;
}

const NOT_CONNECTED: TikTokLiveStatus = { connected: false, saved_at: null };

export const TIKTOK_MESSAGES = {
  connected: "TikTok Live tersambung. Room yang ditahan akan dicoba ulang dengan sesi ini.",
  failed: "Login TikTok gagal.",
  cancelled: "Jendela login ditutup sebelum login selesai.",
  disconnected: "Sesi TikTok Live dihapus dari perangkat ini.",
} as const;

function statusFrom(answer: unknown): TikTokLiveStatus {
  if (!answer || typeof answer !== "object") return NOT_CONNECTED;
  const given = answer as Record<string, unknown>;
  return { connected: given.connected === true, saved_at: typeof given.saved_at === "number" ? given.saved_at : null };
}

export function TikTokLiveCard({ compact = false }: { compact?: boolean }) {
  const { language } = useLanguage();
  const [status, setStatus] = useState<TikTokLiveStatus>(NOT_CONNECTED);
  const [waiting, setWaiting] = useState(false);
  const [message, setMessage] = useState("");

  useEffect(() => {
    if (!hostHas("tiktok_live_status")) return;
    let alive = true;
    const readStatus = () =>
      invoke("tiktok_live_status").then(
        (answer) => alive && setStatus(statusFrom(answer)),
        () => alive && setStatus(NOT_CONNECTED),
      );
    void readStatus();
    const registration = listen<{ status?: string; message?: string | null }>("tiktok-live-login", (event) => {
      const payload = event.payload ?? {};
      setWaiting(payload.status === "waiting");
      if (payload.status === "connected") setMessage(TIKTOK_MESSAGES.connected);
      else if (payload.status === "failed") setMessage(payload.message || TIKTOK_MESSAGES.failed);
      else if (payload.status === "cancelled") setMessage(TIKTOK_MESSAGES.cancelled);
      if (payload.status !== "waiting") void readStatus();
    });
    return () => {
      alive = false;
      registration.then((unlisten) => unlisten()).catch(() => {});
    };
  }, []);

  const connect = () => {
    setMessage("");
    setWaiting(true);
    invoke("tiktok_live_login").catch((failure) => {
      setWaiting(false);
      setMessage(errorText(failure));
    });
  };

  const disconnect = () => {
    setMessage("");
    invoke("tiktok_live_disconnect").then(
      (answer) => {
        setStatus(statusFrom(answer));
        setMessage(TIKTOK_MESSAGES.disconnected);
      },
      (failure) => setMessage(errorText(failure)),
    );
  };

  const buttons = (
    <div className="tiktok-live-actions">
      <button
        type="button"
        className="button-primary"
        onClick={connect}
        disabled={waiting || undefined}
        {...needsCommand("tiktok_live_login")}
      >
        {waiting ? "Menunggu login…" : status.connected ? "Login Ulang" : "Hubungkan TikTok"}
      </button>
      {status.connected && (
        <button type="button" className="button-secondary" onClick={disconnect} {...needsCommand("tiktok_live_disconnect")}>
          Putuskan
        </button>
      )}
    </div>
  );
  const messageLine = message ? (
    <p className="tiktok-live-message" data-tiktok-message="">
      {message}
    </p>
  ) : null;

  if (compact) {
    return (
      <div className="tiktok-live-card tiktok-live-compact" data-tiktok-live="compact">
        {buttons}
        {messageLine}
      </div>
    );
  }
  const savedAt = status.saved_at !== null ? new Date(status.saved_at * 1000).toLocaleString(localeOf(language)) : "";
  return (
    <section className="panel configuration-section tiktok-live-card" data-categories="storage" data-tiktok-live="full">
      <PlatformIcon platform="tiktok" />
      <p className="section-label">Multi-Stream</p>
      <h2>TikTok Live</h2>
      <p>
        Sebagian room TikTok hanya memberi video kepada penonton yang login. Login di jendela TikTok milik Tarvoni (terpisah dari browser
        Anda); sesinya dienkripsi di perangkat ini dan hanya dipakai saat sebuah room menolak penonton anonim. Room lain tetap dibuka tanpa
        akun.
      </p>
      <div className="configuration-card tiktok-live-row">
        <div>
          <p className="field-label">Sesi penonton TikTok</p>
          <p>
            {status.connected ? (
              <>
                <span>Tersimpan</span> {savedAt}
                <span>. Ini bukan koneksi publikasi TikTok.</span>
              </>
            ) : (
              "Belum login. Room TikTok yang ditahan akan menunggu sampai Anda menghubungkan akun."
            )}
          </p>
        </div>
        <span className={status.connected ? "pill pill-ok" : "pill"}>{status.connected ? "TERSAMBUNG" : "BELUM"}</span>
      </div>
      {buttons}
      {messageLine}
    </section>
  );
}
