// One card of the dashboard's queue: the item's picture, status, settings chips, progress, what
// it waits for and the actions its state allows.
import type { ReactNode } from "react";
import { DeleteMenu } from "../common/controls/Popover";
import { formatBytes } from "../common/format";
import { aspectLabel, stageLabel } from "../common/queue/formats";
import type { DisplayFigures } from "./dashboardView";
import type { EngineSnapshot } from "../common/queue/queueEngine";
import { clampPercent, type ProgressState } from "../common/queue/progressModel";
import { MessageText } from "../common/MessageText";
import { OutsideFailureText } from "../common/OutsideFailureText";
import { isRetryableFailure } from "../common/queue/retryRules";
import type { QueueActions } from "./queueActions";
import { densityLabel } from "./settingsText";
import { PENDING_REASON, isPrefetchActionCode, needsCommand } from "../host";
import { itemSourcePath, type AttentionReason, type QueueItem } from "../common/queue/types";

/** What a parked download waits for, by its prefetch failure's code. */
const ATTENTION_TITLES: Readonly<Record<AttentionReason, string>> = {
  ytdlp_outdated: "yt-dlp perlu diperbarui",
  ytdlp_missing: "yt-dlp belum terpasang",
};

// An item stored by an older version may carry a reason no longer sent.
function attentionTitle(reason: string | undefined): string {
  return reason && Object.prototype.hasOwnProperty.call(ATTENTION_TITLES, reason)
    ? ATTENTION_TITLES[reason as AttentionReason]
    : "Perlu Tindakan";
}

/** The badge colour of each status: ready, waiting, at work, running, failed or neutral. */
const STATUS_TONES: Partial<Record<string, "ready" | "waiting" | "working" | "running" | "failed" | "neutral">> = {
  completed: "ready",
  waiting: "waiting",
  needs_attention: "working",
  running: "running",
  failed: "failed",
  cancelled: "neutral",
};

export interface QueueCardProps {
  item: QueueItem;
  /** The item's place in the queue, from 1. */
  position: number;
  engine: EngineSnapshot;
  progress: ProgressState;
  figures: DisplayFigures;
  localSource: boolean;
  /** The lane downloads this item now. */
  beingDownloaded: boolean;
  /** The item's place among the waiting items (-1 when it does not wait), and how many wait. */
  waitIndex: number;
  waitingCount: number;
  deleteAvailable: boolean;
  loadingResultsId: string | null;
  resultsPageAvailable: boolean;
  verificationAvailable: boolean;
  actions: QueueActions;
  thumb: (item: QueueItem, fallback: string) => ReactNode;
}

/** What a finished job's worker warned of, and clips that all scored 0: "Selesai" alone would hide it. */
function FinishedNotes({ item }: { item: QueueItem }) {
  const unscored = (item.clipsReady ?? 0) > 0 && item.clipsScored === 0;
  const warnings = item.warnings ?? [];
  if (!unscored && warnings.length === 0) return null;
  return (
    <ul className="dashboard-queue-card-warnings" aria-label="Peringatan job">
      {unscored && <li>Semua klip bernilai 0: video ini tidak punya momen yang menonjol.</li>}
      {warnings.map((warning) => (
        <li key={warning}>
          <MessageText text={warning} />
        </li>
      ))}
    </ul>
  );
}

export function QueueCard(props: QueueCardProps) {
  const { item, position, engine, progress, figures, actions, thumb, beingDownloaded, waitIndex, waitingCount } = props;
  const { localSource, deleteAvailable, loadingResultsId, resultsPageAvailable, verificationAvailable } = props;
  // Only downloads of items that still wait count.
  const entry = item.status === "waiting" ? engine.prefetch[item.id] : undefined;
  const running = item.status === "running";
  let chip = stageLabel(item.status);
  let tone = STATUS_TONES[item.status] ?? "neutral";
  if (running) chip = stageLabel(figures.download ? "downloading" : progress.stage, localSource);
  else if (entry?.state === "running") {
    chip = `Download ${Math.round(entry.progress)}%`;
    tone = "running";
  } else if (entry?.state === "done") {
    chip = "Siap render";
    tone = "ready";
  } else if (entry?.state === "failed") {
    chip = "Download gagal";
    tone = "failed";
  }
  // A failed or cancelled item shows how far it got, never a full bar it did not earn; a waiting
  // item shows its download, and a local file that waits has nothing done yet ("Menunggu 0%": a
  // full bar there would read as finished, then run backwards when its render starts).
  const ended = item.status === "failed" || item.status === "cancelled";
  const percent = item.status === "completed" ? 100 : running || ended ? clampPercent(item.progress) : (entry?.progress ?? 0);
  const barClass = ["progress-track", "progress-thin", running && "progress-live", item.status === "failed" && "progress-failed"]
    .filter(Boolean)
    .join(" ");
  const o = item.options;
  const sourcePath = itemSourcePath(item);
  return (
    <li className={`dashboard-queue-card dashboard-queue-card-${item.status}`} data-item-id={item.id}>
      <div className="dashboard-queue-card-top">
        <div className="dashboard-thumb dashboard-queue-card-thumb">
          {thumb(item, item.source === "local" ? "MP4" : "URL")}
          <span className="dashboard-queue-card-position">{String(position).padStart(2, "0")}</span>
        </div>
        <div className="dashboard-queue-card-head">
          {/* The video's own title or file name, shown as it is. */}
          <p className="dashboard-queue-card-label" title={item.label} translate="no">
            {item.label}
          </p>
          <span className={`badge badge-${tone} dashboard-queue-card-status`}>{chip}</span>
        </div>
      </div>
      <p className="dashboard-queue-card-chips">
        <span>{item.sourceHeight ? `${item.sourceHeight}p` : item.source === "local" ? "File lokal" : "Minimal 1080p"}</span>
        <span>{`${o.clip_count} klip`}</span>
        <span>{aspectLabel(o.output_preset)}</span>
        <span>{o.video_encoder === "nvenc" ? "NVENC" : String(o.video_encoder).toUpperCase()}</span>
        <span title={densityLabel(o.visual_sample_interval)}>{densityLabel(o.visual_sample_interval)}</span>
        <span className={item.customized ? "dashboard-chip-accent" : undefined}>{item.customized ? "DISESUAIKAN" : "DEFAULT"}</span>
      </p>
      <div className="dashboard-queue-card-progress">
        <p>
          {entry?.state === "done" ? "Download selesai" : chip} {`${Math.round(percent)}%`}
        </p>
        <progress
          className={barClass}
          max={100}
          value={percent}
          aria-label={running ? `Progress render ${item.label}` : `Progress download ${item.label}`}
        />
      </div>
      {item.status === "needs_attention" && (
        <div className="dashboard-queue-card-attention">
          <strong className="badge badge-working">PERLU TINDAKAN</strong>
          <p className="dashboard-queue-card-attention-title">{attentionTitle(item.attention?.reason)}</p>
          {item.attention?.message && <OutsideFailureText raw={item.attention.message} />}
          {(item.attention?.partialBytes ?? 0) > 0 && <p>{`${formatBytes(item.attention!.partialBytes)} data tersimpan`}</p>}
          <p>Video dipindahkan ke belakang. Antrean lain tetap berjalan.</p>
        </div>
      )}
      {item.error && item.status !== "needs_attention" && (
        <OutsideFailureText className="dashboard-queue-card-error" raw={item.error} code={item.errorCode} />
      )}
      {item.highlightError && <p className="dashboard-queue-card-error">{item.highlightError}</p>}
      {item.status === "completed" && <FinishedNotes item={item} />}
      <div className="dashboard-queue-card-buttons">
        {item.status === "waiting" && !beingDownloaded && (
          <>
            <button
              type="button"
              className="button-small"
              aria-label={`Naikkan urutan ${item.label}`}
              disabled={waitIndex <= 0}
              onClick={() => actions.moveQueueItem(item.id, -1)}
            >
              Naik
            </button>
            <button
              type="button"
              className="button-small"
              aria-label={`Turunkan urutan ${item.label}`}
              disabled={waitIndex === waitingCount - 1}
              onClick={() => actions.moveQueueItem(item.id, 1)}
            >
              Turun
            </button>
          </>
        )}
        {!running && item.status !== "completed" && (
          <button type="button" className="button-small" onClick={() => actions.openConfig(item, false)}>
            Konfigurasi
          </button>
        )}
        {item.status === "needs_attention" && verificationAvailable && !isPrefetchActionCode(item.attention?.reason) && (
          <button type="button" className="button-small button-start" onClick={actions.openYoutubeVerification}>
            Buka Verifikasi YouTube
          </button>
        )}
        {(item.status === "needs_attention" || (item.status === "failed" && isRetryableFailure(item.errorCode))) && (
          <button type="button" className="button-small" onClick={() => actions.retryQueueItem(item.id)}>
            Coba Lagi
          </button>
        )}
        {item.status === "completed" && item.metadataPath && (
          <button
            type="button"
            className="button-small button-start"
            {...(resultsPageAvailable ? {} : needsCommand("open_desktop_path"))}
            onClick={() => actions.openResults(item)}
          >
            {loadingResultsId === item.id ? "Memuat..." : "Buka Hasil"}
          </button>
        )}
        {item.status === "completed" && (
          <button type="button" className="button-small" onClick={() => actions.openConfig(item, true)}>
            Ulangi Render
          </button>
        )}
        {item.outputDir && (
          <button
            type="button"
            className="button-small"
            {...needsCommand("open_desktop_path")}
            onClick={() => actions.openPath(item.outputDir!, false)}
          >
            Folder
          </button>
        )}
        {item.highlightPath && (
          <button
            type="button"
            className="button-small"
            {...needsCommand("open_desktop_path")}
            onClick={() => actions.openPath(item.highlightPath!, true)}
          >
            Highlight
          </button>
        )}
        {item.highlightStatus === "failed" && sourcePath && (
          <button type="button" className="button-small" disabled={engine.busy} onClick={() => actions.startHighlightForItem(item)}>
            Ulangi Highlight
          </button>
        )}
        {item.highlightStatus === "running" && (
          <button type="button" className="button-small" onClick={() => actions.cancelHighlight(item)}>
            Batalkan Highlight
          </button>
        )}
        {item.status === "needs_attention" && (
          <button type="button" className="button-small" onClick={() => actions.removeQueueItem(item)}>
            Lewati
          </button>
        )}
        {!running && !beingDownloaded && item.status !== "needs_attention" && (
          <DeleteMenu
            items={[
              {
                label: "Hapus hasil permanen",
                disabled: !item.outputDir || !deleteAvailable,
                reason: deleteAvailable ? undefined : PENDING_REASON,
                action: () => actions.openDelete(item, "output"),
              },
              {
                label: "Hapus hasil dan sumber",
                disabled: !deleteAvailable,
                reason: PENDING_REASON,
                action: () => actions.openDelete(item, "output_and_source"),
              },
              { label: "Hapus dari aplikasi saja", action: () => actions.removeQueueItem(item) },
            ]}
          />
        )}
      </div>
    </li>
  );
}
