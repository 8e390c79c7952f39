// The "Social Publishing Hub" cards: one per platform with its connection state, account choice
// and actions.
import type { ReactNode } from "react";
import { useLanguage, localeOf } from "../common/language";
import { PLATFORM_LOGOS } from "../common/controls/platformLogos";
import { MessageText } from "../common/MessageText";
import { countParts, isolatedName } from "../common/textParts";
import { hasPublishScope, tikTokAccounts, xAccounts, youTubeChannels, youTubeUploadLimit } from "./connections";
import { connectionActions, useUploadSnapshot } from "./uploadRuntime";
import { PLATFORM_LABELS, type Platform, type SocialPlatform } from "./types";

// The card's headline: the connected account's name as written, else a line of our own.
type Headline = { name: string } | { text: string };

function headline(name: string | null | undefined, text: string): Headline {
  return name ? { name } : { text };
}

function Card(props: { platform: Platform; title: string; strong: Headline; pill: ReactNode; children?: ReactNode }) {
  return (
    <article className={`social-connection-card social-connection-${props.platform}`}>
      <header className="social-connection-head">
        <img src={PLATFORM_LOGOS[props.platform]} alt="" width={28} height={28} />
        <div>
          <p className="section-label">{props.title}</p>
          {"name" in props.strong ? <strong translate="no">{props.strong.name}</strong> : <strong>{props.strong.text}</strong>}
        </div>
        <span className="pill">{props.pill}</span>
      </header>
      {props.children}
    </article>
  );
}

function SignInFirst({ onLogin }: { onLogin(): void }) {
  return (
    <div className="social-connection-actions">
      <button type="button" className="button-primary" onClick={onLogin}>
        Login
      </button>
    </div>
  );
}

export function ConnectionCards({ onLogin }: { onLogin(): void }) {
  return (
    <div className="social-connection-grid">
      <YouTubeCard onLogin={onLogin} />
      <TikTokCard onLogin={onLogin} />
      <SocialCard platform="instagram" onLogin={onLogin} />
      <SocialCard platform="facebook" onLogin={onLogin} />
      <SocialCard platform="x" onLogin={onLogin} />
    </div>
  );
}

function limitTime(resetsAt: string | null | undefined, locale: string): string | null {
  if (!resetsAt) return null;
  const time = new Date(resetsAt);
  if (Number.isNaN(time.getTime())) return null;
  return time.toLocaleString(locale, {
    year: "numeric",
    month: "short",
    day: "numeric",
    hour: "2-digit",
    minute: "2-digit",
    timeZoneName: "short",
  });
}

function YouTubeCard({ onLogin }: { onLogin(): void }) {
  const snapshot = useUploadSnapshot();
  const { language } = useLanguage();
  const actions = connectionActions();
  const { connections } = snapshot;
  const status = connections.youtube;
  const channels = youTubeChannels(status);
  const active = channels.find((channel) => channel.channel_id === connections.active.youtube) ?? channels[0];
  const busy = snapshot.cardBusy.youtube === true;
  const awaiting = snapshot.awaiting.youtube === true;
  const connected = status?.connected === true;
  const strong = headline(active?.channel_title || status?.channel_title, "Channel belum terhubung");
  const pill = connected ? countParts(Math.max(1, channels.length), "AKUN", "1 AKUN") : status?.enabled === false ? "SERVER OFF" : "SETUP";
  const limit = connected ? youTubeUploadLimit(status, active?.channel_id) : null;
  const resets = limitTime(limit?.resets_at, localeOf(language));
  return (
    <Card platform="youtube" title="Integrasi YouTube Shorts" strong={strong} pill={pill}>
      <p>Upload Shorts langsung melalui YouTube Data API. Jadwal publikasi hanya tersedia untuk YouTube.</p>
      {!connections.signedIn ? (
        <SignInFirst onLogin={onLogin} />
      ) : connected ? (
        <>
          <label className="field">
            <span>Channel aktif</span>
            <select
              value={active?.channel_id ?? ""}
              onChange={(event) => {
                actions.setActive("youtube", event.target.value);
                void actions.readYouTubeSchedule(event.target.value);
              }}
            >
              {channels.map((channel) => (
                <option key={channel.channel_id} value={channel.channel_id} translate="no">
                  {channel.channel_title || channel.channel_id}
                </option>
              ))}
            </select>
          </label>
          <p>{`${channels.length} channel terhubung. Tambah channel tidak mengganti channel lama.`}</p>
          {limit && (
            <div className="upload-alert" role="alert">
              <strong>
                {limit.scope === "global"
                  ? "BATAS UPLOAD HARIAN YOUTUBE UNTUK SEMUA PENGGUNA Tarvoni TELAH TERCAPAI"
                  : "CHANNEL YOUTUBE INI TELAH MENCAPAI BATAS UPLOAD HARIAN"}
              </strong>
              <p>
                {resets
                  ? `${limit.scope === "global" ? "Limit direset" : "Coba lagi setelah"} ${resets}.`
                  : "Periksa kembali beberapa saat lagi."}
              </p>
            </div>
          )}
          <div className="social-connection-actions">
            <button type="button" className="button-quiet" disabled={busy || awaiting} onClick={() => void actions.connectYouTube()}>
              Tambah Channel
            </button>
            <button type="button" className="button-quiet" onClick={() => void actions.refreshYouTubeConnection()}>
              Refresh
            </button>
            <button type="button" className="button-quiet" disabled={busy} onClick={() => actions.disconnectYouTube()}>
              Putuskan
            </button>
          </div>
        </>
      ) : (
        <>
          <p>{status?.message || "Hubungkan channel untuk mengunggah Shorts langsung dari hasil klip."}</p>
          <div className="social-connection-actions">
            <button
              type="button"
              className="button-primary"
              disabled={busy || awaiting || status?.enabled === false}
              onClick={() => void actions.connectYouTube()}
            >
              {busy ? "Memeriksa..." : awaiting ? "Menunggu izin..." : "Hubungkan YouTube"}
            </button>
          </div>
        </>
      )}
    </Card>
  );
}

function TikTokCard({ onLogin }: { onLogin(): void }) {
  const snapshot = useUploadSnapshot();
  const actions = connectionActions();
  const { connections } = snapshot;
  const status = connections.tiktok;
  const accounts = tikTokAccounts(status);
  const active = accounts.find((account) => account.account_id === connections.active.tiktok) ?? accounts[0];
  const permitted = !!active && hasPublishScope(active.scope);
  const connected = status?.connected === true;
  const busy = snapshot.cardBusy.tiktok === true;
  const awaiting = snapshot.awaiting.tiktok === true;
  const strong = headline(active?.display_name || status?.display_name, "Akun belum terhubung");
  const pill = connected
    ? permitted
      ? countParts(Math.max(1, accounts.length), "AKUN", "1 AKUN")
      : "RECONNECT"
    : status?.enabled === false
      ? "SERVER OFF"
      : "SETUP";
  return (
    <Card platform="tiktok" title="Integrasi TikTok" strong={strong} pill={pill}>
      {connected && permitted ? (
        <>
          <p>Direct Post aktif. Video dipublikasikan langsung tanpa masuk Inbox atau draft.</p>
          <p className="field-note">
            TikTok membatasi Direct Post dalam jendela 24 jam. Batas tiap creator dapat berbeda dan biasanya sekitar 15 post.
          </p>
        </>
      ) : connected ? (
        <p>Akun ini belum memberikan izin video.publish. Hubungkan ulang agar Direct Post aktif.</p>
      ) : (
        <p>Hubungkan TikTok untuk menerbitkan video langsung melalui Direct Post.</p>
      )}
      {!connections.signedIn ? (
        <SignInFirst onLogin={onLogin} />
      ) : connected ? (
        <>
          <label className="field">
            <span>Akun aktif</span>
            <select value={active?.account_id ?? ""} onChange={(event) => actions.setActive("tiktok", event.target.value)}>
              {accounts.map((account) => (
                <option key={account.account_id} value={account.account_id} translate="no">
                  {account.display_name || account.account_id}
                </option>
              ))}
            </select>
          </label>
          <p>{`${accounts.length} akun terhubung. Setiap akun memiliki job dan batas sendiri.`}</p>
          <div className="social-connection-actions">
            <button type="button" className="button-quiet" disabled={busy || awaiting} onClick={() => void actions.connectTikTok()}>
              {permitted ? "Tambah Akun" : "Hubungkan Ulang untuk Direct Post"}
            </button>
            <button type="button" className="button-quiet" disabled={busy} onClick={() => void actions.refreshTikTokConnection()}>
              Refresh
            </button>
            <button type="button" className="button-quiet" disabled={busy} onClick={() => actions.disconnectTikTok()}>
              Putuskan
            </button>
          </div>
        </>
      ) : (
        <>
          <p>{status?.message || "Hubungkan TikTok untuk menyiapkan antrean publikasi."}</p>
          <div className="social-connection-actions">
            <button
              type="button"
              className="button-primary"
              disabled={busy || awaiting || status?.enabled === false}
              onClick={() => void actions.connectTikTok()}
            >
              {awaiting ? "Menunggu izin..." : "Hubungkan TikTok"}
            </button>
          </div>
        </>
      )}
    </Card>
  );
}

// Written out per platform so that each title is a whole phrase of the table.
const TITLES: Readonly<Record<SocialPlatform, string>> = {
  instagram: "Integrasi Instagram Reels",
  facebook: "Integrasi Facebook Reels",
  x: "Integrasi X",
};

const DEFAULT_REQUIREMENT: Readonly<Record<SocialPlatform, string>> = {
  facebook: "Publikasi hanya ke Facebook Page.",
  instagram: "Creator atau Business; Meta Verified tidak wajib.",
  x: "Kebijakan Tarvoni memerlukan X Premium/verified.",
};

function SocialCard({ platform, onLogin }: { platform: SocialPlatform; onLogin(): void }) {
  const snapshot = useUploadSnapshot();
  const actions = connectionActions();
  const { connections } = snapshot;
  const status = connections.social[platform] ?? null;
  const label = PLATFORM_LABELS[platform];
  const connected = status?.connected === true;
  const busy = snapshot.cardBusy[platform] === true;
  const awaiting = snapshot.awaiting[platform] === true;
  const accounts = platform === "x" ? xAccounts(status) : [];
  const activeX = accounts.find((account) => account.account_id === connections.active.x) ?? accounts[0];
  const targets = status?.targets ?? [];
  const strong = headline(status?.display_name, platform === "x" ? "Akun X" : "Belum memilih tujuan");
  const pill = connected ? "CONNECTED" : status?.enabled === false ? "SERVER OFF" : "SETUP";
  const needsPremium =
    platform === "x" && connected && status?.premium_required === true && !(activeX?.premium_confirmed || status?.premium_confirmed);
  const connectLabel =
    platform === "x"
      ? "Hubungkan X"
      : platform === "instagram" && status?.connect_provider === "instagram"
        ? "Hubungkan Instagram"
        : "Hubungkan Meta";
  return (
    <Card platform={platform} title={TITLES[platform]} strong={strong} pill={pill}>
      <p>{status?.requirement || DEFAULT_REQUIREMENT[platform]}</p>
      {!connections.signedIn ? (
        <SignInFirst onLogin={onLogin} />
      ) : connected ? (
        <>
          {platform !== "x" && targets.length > 0 && (
            <label className="field">
              <span>Tujuan publikasi</span>
              <select
                value={connections.active[platform] ?? ""}
                disabled={busy}
                onChange={(event) => void actions.selectSocialTarget(platform, event.target.value)}
              >
                {targets.map((target) => (
                  <option key={target.id} value={target.id} translate="no">
                    {target.name || target.id}
                  </option>
                ))}
              </select>
            </label>
          )}
          {platform === "x" && accounts.length > 0 && (
            <label className="field">
              <span>Akun aktif</span>
              <select value={activeX?.account_id ?? ""} onChange={(event) => actions.setActive("x", event.target.value)}>
                {accounts.map((account) => (
                  <option key={account.account_id} value={account.account_id} translate="no">
                    {account.display_name || account.username || account.account_id}
                  </option>
                ))}
              </select>
            </label>
          )}
          {needsPremium && (
            <div className="upload-alert">
              <strong>Konfirmasi kebijakan</strong>
              <p>
                API X tidak menyediakan verifikasi Premium yang andal. Konfirmasi ini disimpan sebagai kebijakan produk, bukan hasil
                pembacaan badge.
              </p>
              <button type="button" className="button-quiet" disabled={busy} onClick={() => void actions.confirmXPremium()}>
                Saya memakai X Premium/verified
              </button>
            </div>
          )}
          <div className="social-connection-actions">
            <button type="button" className="button-quiet" disabled={busy || awaiting} onClick={() => void actions.connectSocial(platform)}>
              Tambah Akun
            </button>
            <button type="button" className="button-quiet" onClick={() => void actions.refreshSocialConnections()}>
              Refresh
            </button>
            <button type="button" className="button-quiet" disabled={busy} onClick={() => actions.disconnectSocial(platform)}>
              Putuskan
            </button>
          </div>
        </>
      ) : (
        <>
          <p>
            <MessageText text={status?.message || `Hubungkan ${isolatedName(label)} untuk mulai.`} />
          </p>
          <div className="social-connection-actions">
            <button
              type="button"
              className="button-primary"
              disabled={busy || awaiting || status?.enabled === false}
              onClick={() => void actions.connectSocial(platform)}
            >
              {awaiting ? "Menunggu izin..." : connectLabel}
            </button>
          </div>
        </>
      )}
    </Card>
  );
}
