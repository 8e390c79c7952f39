// One watched stream: platform, title, status, live picture, figures from the hook queue,
// activity and error, the layout controls and the per-stream buttons.
import { memo } from "react";
import { useTranslated } from "../common/translator";
import { useLanguage } from "../common/language";
import { SMART_LAYOUTS } from "../common/jobOptions";
import { RuntimeCounter } from "./dashboard/MultistreamHeader";
import { LiveChatPanel } from "./dashboard/LiveChatPanel";
import { StreamFailure } from "./dashboard/StreamFailure";
import { formatTimeOfDay, humanizeStreamError, streamDetectionPaused } from "./dashboard/dashboardRules";
import { useHookQueue } from "./hookQueueStore";
import { hookCounts } from "./hookQueueRules";
import { livePlatformOfUrl, platformName } from "./liveAddress";
import { useLiveMonitor } from "./liveMonitorStore";
import { PlatformIcon } from "./PlatformIcon";
import { isActiveStatus, isEndedStatus, type StreamSession } from "./sessions";
import { TikTokLiveCard } from "./TikTokLiveCard";
import { LAYOUT_LABELS } from "./layouts";

const STATUS_TEXT: Readonly<Record<string, [badge: string, connection: string, mark: string]>> = {
  connecting: ["Menghubungkan", "Menghubungkan", "○"],
  live: ["LIVE", "Terhubung", "●"],
  upcoming: ["Terjadwal", "Menunggu siaran dimulai", "○"],
  reconnecting: ["Menyambung ulang", "Koneksi terputus, mencoba lagi", "○"],
  finished: ["Selesai", "Siaran selesai", "✓"],
  failed: ["Gagal", "Livestream tidak dapat dibuka", "✕"],
  stopped: ["Berhenti", "Monitoring berhenti", "–"],
};

export interface StreamCardActions {
  busy: boolean;
  stop(session: StreamSession): void;
  restore(session: StreamSession): void;
  remove(session: StreamSession): void;
  processAsVideo(session: StreamSession): void;
  changeLayout(session: StreamSession, layout: string): void;
  reanalyze(session: StreamSession): void;
  openStreamMap(session: StreamSession): void;
  /** Opens the stream's address in the browser. */
  open(session: StreamSession): void;
  /** Pauses (true) or resumes the stream's detection. */
  setDetectionPaused(session: StreamSession, paused: boolean): void;
}

const count = (stats: Record<string, unknown> | undefined, field: string) =>
  typeof stats?.[field] === "number" ? (stats[field] as number) : 0;

export const StreamCard = memo(function StreamCard({ session, actions }: { session: StreamSession; actions: StreamCardActions }) {
  const view = useHookQueue();
  // The live picture's description: its fixed words translated here (the page translator only
  // handles whole attributes), the stream's title as written.
  const translated = useTranslated();
  const { locale } = useLanguage();
  const preview = useLiveMonitor((state) => state.previews[session.stream_id]);
  const chat = useLiveMonitor((state) => state.chats[session.stream_id]);
  const detectionPaused = useLiveMonitor((state) => streamDetectionPaused(session, state.detection));
  const platform = livePlatformOfUrl(session.url);
  const counts = hookCounts(view, session.stream_id);
  let [badge, connection, mark] = STATUS_TEXT[session.status] ?? [
    session.status || "Tidak tersedia",
    session.status || "Tidak tersedia",
    "○",
  ];
  if (session.status === "upcoming" && (platform === "twitch" || platform === "tiktok")) {
    badge = "Menunggu live";
    connection = "Kanal belum live; menunggu siaran dimulai";
  }
  if (session.status === "reconnecting" && session.error) connection = `${connection}: ${humanizeStreamError(session.error)}`;
  const active = isActiveStatus(session.status);
  const ended = isEndedStatus(session.status);
  const layout = session.smart_layout?.layout;
  const streamMapRequested = session.requested_layout === "stream_map" || layout === "stream_map";
  const stats = session.detection_stats;
  const title = session.title || session.url;
  return (
    <article className="panel stream-card" data-stream-id={session.stream_id} data-status={session.status}>
      <header className="stream-card-head">
        <span title={platformName(platform)}>
          <PlatformIcon platform={platform} />
        </span>
        <div>
          <h3>{title}</h3>
          <p>
            {session.channel || "Tidak tersedia"}
            {" · "}
            {platformName(platform)}
          </p>
        </div>
        <span className="pill stream-status" data-stream-status="">
          {mark} {badge}
          {active && detectionPaused && <span> · deteksi dijeda</span>}
        </span>
      </header>
      {preview ? (
        <figure className="stream-card-picture">
          <img
            src={preview.image}
            alt={`${translated("Gambar live")} ${title}, ${translated("tayang pukul")} ${formatTimeOfDay(preview.captured_at * 1000, locale)}`}
          />
          <figcaption>
            <span>{active ? "Gambar live · diperbarui tiap 1 menit" : "Gambar terakhir sebelum monitoring berhenti"}</span>
            {` · ${formatTimeOfDay(preview.captured_at * 1000, locale)}`}
          </figcaption>
        </figure>
      ) : (
        active && <p className="stream-card-waiting">Gambar live: menunggu segmen pertama selesai direkam…</p>
      )}
      <dl className="stream-card-facts">
        <div>
          <dt>Penonton</dt>
          <dd>{typeof chat?.stats?.viewers === "number" ? chat.stats.viewers.toLocaleString("id-ID") : "Tidak tersedia"}</dd>
        </div>
        <div>
          <dt>Chat / menit</dt>
          <dd>{chat?.connected ? (chat.per_minute ?? 0) : "—"}</dd>
        </div>
        <div>
          <dt>Durasi monitoring</dt>
          <dd>{active ? <RuntimeCounter since={session.started_at} /> : "—"}</dd>
        </div>
        <div>
          <dt>Hook terdeteksi</dt>
          <dd data-fact="hooks">{counts.total}</dd>
        </div>
        <div>
          <dt>Diproses / antre</dt>
          <dd>{counts.active + counts.queued}</dd>
        </div>
        <div>
          <dt>Siap</dt>
          <dd data-fact="ready">{counts.ready}</dd>
        </div>
        {counts.failed > 0 && (
          <div>
            <dt>Gagal</dt>
            <dd>{counts.failed}</dd>
          </div>
        )}
        <div>
          <dt>Skor terakhir</dt>
          <dd>{typeof session.last_score === "number" ? `${Math.round(session.last_score)}%` : "—"}</dd>
        </div>
        <div
          title={
            stats
              ? `Gagal dianalisis ${count(stats, "analysis_failed")} · dilewati karena tertinggal ${count(stats, "skipped")} · kedaluwarsa ${count(stats, "expired")}`
              : undefined
          }
        >
          <dt>Segmen dianalisis</dt>
          <dd>{stats ? count(stats, "analyzed") : "—"}</dd>
        </div>
        <div
          title={
            stats
              ? `Momen: lolos ${count(stats, "moments_pass")} · perlu ditinjau ${count(stats, "moments_review")} · ditolak gerbang kualitas ${count(stats, "moments_rejected")} · konfirmasi ucapan gagal ${count(stats, "asr_failed")}`
              : undefined
          }
        >
          <dt>Puncak / momen</dt>
          <dd>{stats ? `${count(stats, "peaks")} / ${count(stats, "moments_opened")}` : "—"}</dd>
        </div>
      </dl>
      <p className="stream-card-health">
        Koneksi <span data-connection="">{connection}</span>
      </p>
      {session.error && session.status === "failed" && <StreamFailure raw={session.error} />}
      {session.error && session.status !== "reconnecting" && session.status !== "failed" && (
        <p className="stream-card-error">{session.error}</p>
      )}
      {platform === "tiktok" && /tiktok live di konfigurasi/i.test(session.error ?? "") && <TikTokLiveCard compact />}
      {active && <LiveChatPanel streamId={session.stream_id} platform={platform} />}
      {session.activity && <p className="stream-card-activity">{session.activity}</p>}
      <div className="stream-card-actions">
        <button type="button" className="button-quiet" onClick={() => actions.open(session)}>
          Buka
        </button>
        {active && (
          <button type="button" className="button-secondary" onClick={() => actions.setDetectionPaused(session, !detectionPaused)}>
            {detectionPaused ? "Resume Deteksi" : "Pause Deteksi"}
          </button>
        )}
        {!ended && session.layout_map_pending && (
          <button type="button" className="button-secondary" disabled={actions.busy} onClick={() => actions.openStreamMap(session)}>
            Pilih Frame Peta Stream
          </button>
        )}
        {!ended && !session.layout_map_pending && streamMapRequested && (
          <button type="button" className="button-secondary" disabled={actions.busy} onClick={() => actions.openStreamMap(session)}>
            Ubah Frame Peta Stream
          </button>
        )}
        {layout && (
          <>
            <label className="stream-card-layout">
              <span className="field-label">Layout stream</span>
              <select
                value={SMART_LAYOUTS.includes(layout) ? layout : "auto"}
                disabled={actions.busy || session.status === "stopped"}
                onChange={(event) => actions.changeLayout(session, event.target.value)}
              >
                {LAYOUT_LABELS.map(([value, label]) => (
                  <option key={value} value={value}>
                    {label}
                  </option>
                ))}
              </select>
            </label>
            <button
              type="button"
              className="button-quiet"
              disabled={actions.busy || session.status === "stopped"}
              onClick={() => actions.reanalyze(session)}
            >
              Analisis Ulang Layout
            </button>
          </>
        )}
        {session.status === "finished" && (
          <>
            <button type="button" className="button-secondary" disabled={actions.busy} onClick={() => actions.processAsVideo(session)}>
              Proses sebagai Video
            </button>
            <button type="button" className="button-quiet" disabled={actions.busy} onClick={() => actions.remove(session)}>
              Hapus Sesi
            </button>
          </>
        )}
        {(session.status === "stopped" || session.status === "failed") && (
          <>
            <button type="button" className="button-primary" disabled={actions.busy} onClick={() => actions.restore(session)}>
              Pulihkan
            </button>
            <button type="button" className="button-quiet" disabled={actions.busy} onClick={() => actions.remove(session)}>
              Hapus Sesi
            </button>
          </>
        )}
        {!ended && (
          <button type="button" className="button-danger" disabled={actions.busy} onClick={() => actions.stop(session)}>
            Hentikan Stream
          </button>
        )}
      </div>
    </article>
  );
});
