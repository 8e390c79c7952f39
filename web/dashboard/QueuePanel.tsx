// The dashboard's queue: what downloads and renders now, the counts, the items waiting for
// YouTube verification, filters and one card per item with its actions.
import { useMemo, useState } from "react";
import { DeleteMenu } from "../common/controls/Popover";
import { formatBytes } from "../common/format";
import { aspectLabel, formatSpeed, plainDurationParts, remainingParts, stageLabel } from "../common/queue/formats";
import { countParts, joinParts } from "../common/textParts";
import { dashboardItems, type DisplayFigures } from "./dashboardView";
import type { EngineSnapshot } from "../common/queue/queueEngine";
import type { ProgressState } from "../common/queue/progressModel";
import { densityLabel } from "./settingsText";
import { PENDING_REASON, hostHas, needsCommand, storedPictureAddress } from "../host";
import { isMultistreamItem, itemSourcePath, type QueueItem } from "../common/queue/types";

export type QueueFilter = "all" | "active" | "waiting" | "needs_attention" | "failed" | "completed";

const FILTERS: ReadonlyArray<[QueueFilter, string]> = [
  ["all", "Semua"],
  ["active", "Aktif"],
  ["waiting", "Menunggu"],
  ["needs_attention", "Perlu Tindakan"],
  ["failed", "Gagal"],
  ["completed", "Selesai"],
];

/** The badge colour of each status: ready, waiting, at work, running, failed or neutral. */
const STATUS_TONES: Partial<Record<string, "ready" | "waiting" | "working" | "running" | "failed" | "neutral">> = {
  completed: "ready",
  waiting: "waiting",
  needs_attention: "working",
  running: "running",
  failed: "failed",
  cancelled: "neutral",
};

export interface QueueActions {
  togglePause(): void;
  stopActiveJob(): void;
  askStopAll(): void;
  resumeQueue(failedOnly: boolean): void;
  retryQueueItem(id: string): void;
  retryAttentionItems(): void;
  openYoutubeVerification(): void;
  moveQueueItem(id: string, direction: -1 | 1): void;
  removeQueueItem(item: QueueItem): void;
  clearCompletedItems(): void;
  startHighlightForItem(item: QueueItem): void;
  cancelHighlight(item: QueueItem): void;
  openConfig(item: QueueItem, retryMode: boolean): void;
  openDelete(item: QueueItem, mode: "output" | "output_and_source"): void;
  openDetails(): void;
  openResults(item: QueueItem): void;
  openPath(path: string, reveal: boolean): void;
}

export interface QueuePanelProps {
  engine: EngineSnapshot;
  progress: ProgressState;
  figures: DisplayFigures;
  cpu: number | null;
  gpuUtilization: number | null;
  localSource: boolean;
  verificationOpening: boolean;
  loadingResultsId: string | null;
  /** "Buka Hasil" opens the results page; without it, it opens the result folder. */
  resultsPageAvailable: boolean;
  /** Whether "Buka Verifikasi" can open the YouTube verification. */
  verificationAvailable: boolean;
  actions: QueueActions;
}

function matches(filter: QueueFilter, item: QueueItem, downloading: string | null): boolean {
  switch (filter) {
    case "all":
      return true;
    case "active":
      return item.status === "running" || item.id === downloading;
    default:
      return item.status === filter;
  }
}

export function QueuePanel(props: QueuePanelProps) {
  const { engine, progress, figures, actions } = props;
  const [filter, setFilter] = useState<QueueFilter>("all");
  const [brokenImages, setBrokenImages] = useState<ReadonlySet<string>>(new Set());
  const items = useMemo(() => dashboardItems(engine.queue), [engine.queue]);
  const multistreamPending = engine.queue.filter(
    (item) => isMultistreamItem(item) && ["waiting", "failed", "cancelled"].includes(item.status),
  ).length;
  if (items.length === 0 && multistreamPending === 0) return null;

  const download = Object.values(engine.prefetch).find(
    (entry) => entry.state === "running" && engine.queue.find((item) => item.id === entry.itemId)?.status === "waiting",
  );
  const downloadItem = download && items.find((item) => item.id === download.itemId);
  const runningItem = items.find((item) => item.status === "running");
  const completed = items.filter((item) => item.status === "completed").length;
  const count = (status: QueueItem["status"]) => items.filter((item) => item.status === status).length;
  const anyWaitingOrCancelled = engine.queue.some((item) => item.status === "waiting" || item.status === "cancelled");
  const anyFailed = engine.queue.some((item) => item.status === "failed");
  const attention = count("needs_attention");
  const hasStopTarget = !!engine.currentJobId || !!download || !!engine.currentItemId;
  const deleteAvailable = hostHas("delete_job_artifacts");

  const shown = items
    .filter((item) => matches(filter, item, downloadItem?.id ?? null))
    .sort((a, b) => Number(a.status === "needs_attention") - Number(b.status === "needs_attention"));
  const grid = shown.length > 6;
  const waitingIds = items.filter((item) => item.status === "waiting").map((item) => item.id);

  const placeholder = (item: QueueItem) => (item.source === "local" ? "MP4" : "URL");
  const thumb = (item: QueueItem | undefined, fallback: string) =>
    item?.thumbnail && !brokenImages.has(item.thumbnail) ? (
      <img
        src={storedPictureAddress(item.thumbnail)}
        alt=""
        loading="lazy"
        onError={() => setBrokenImages((set) => new Set(set).add(item.thumbnail!))}
      />
    ) : (
      <span className="dashboard-thumb-placeholder">{fallback}</span>
    );

  const renderDetail = runningItem
    ? joinParts(
        [
          [stageLabel(figures.download ? "downloading" : progress.stage, props.localSource)],
          progress.stageEstimate !== null ? remainingParts(progress.stageEstimate) : [],
          props.cpu !== null ? [`CPU ${Math.round(props.cpu)}%`] : [],
          props.gpuUtilization !== null ? [`GPU ${Math.round(props.gpuUtilization)}%`] : [],
        ],
        " · ",
      )
    : [];

  return (
    <section className="panel dashboard-panel dashboard-queue-panel" aria-label="Antrean Dashboard">
      <header className="dashboard-panel-head">
        <div>
          <p className="section-label">Antrean Dashboard</p>
          <h2 className="dashboard-panel-title">{[`${completed}/${items.length}`, " ", "selesai"]}</h2>
          <p className="dashboard-panel-text">Download dan render berjalan serial pada jalur terpisah.</p>
          {multistreamPending > 0 && (
            <p className="dashboard-panel-text">{`${multistreamPending} item Multi-Stream juga menunggu -- tombol Lanjutkan menjalankannya bersama antrean.`}</p>
          )}
          {/* Why the next download does not start (low disk, a disk check that fails, a YouTube
              verification): without it a held item only says "Menunggu 0%". */}
          {engine.downloadStatus && !download && (
            <p className="dashboard-panel-text dashboard-download-status" role="status">
              {engine.downloadStatus}
            </p>
          )}
        </div>
        <div className="dashboard-queue-actions">
          {engine.busy ? (
            <>
              <button type="button" className="button-quiet" onClick={actions.togglePause}>
                {engine.paused ? "Lanjutkan" : "Jeda Setelah Job"}
              </button>
              <button type="button" className="button-quiet" disabled={engine.stopping || !hasStopTarget} onClick={actions.stopActiveJob}>
                {engine.stopping ? "Membatalkan..." : "Hentikan Job Aktif"}
              </button>
              <button type="button" className="button-danger" disabled={engine.stopping} onClick={actions.askStopAll}>
                {engine.stopping ? "Membatalkan..." : "Batalkan Semua"}
              </button>
            </>
          ) : (
            <>
              {anyWaitingOrCancelled && (
                <button type="button" className="button-primary" onClick={() => actions.resumeQueue(false)}>
                  Lanjutkan
                </button>
              )}
              {anyFailed && (
                <button type="button" className="button-quiet" onClick={() => actions.resumeQueue(true)}>
                  Ulangi yang Gagal
                </button>
              )}
            </>
          )}
          {completed > 0 && (
            <button
              type="button"
              className="button-quiet"
              title="Hapus kartu job selesai dari antrean; file video dan riwayat tetap tersimpan."
              onClick={actions.clearCompletedItems}
            >
              Hapus yang Selesai
            </button>
          )}
        </div>
      </header>

      {(downloadItem || runningItem) && (
        <div className="dashboard-lanes" aria-live="polite">
          <div className={download ? "dashboard-lane dashboard-lane-active" : "dashboard-lane"}>
            <div className="dashboard-lane-head">
              <p className="section-label">Download sekarang</p>
              <span className="dashboard-lane-percent">{download ? `${Math.round(download.progress)}%` : "Menunggu"}</span>
            </div>
            {download ? (
              <div className="dashboard-lane-item">
                <div className="dashboard-thumb dashboard-lane-thumb">{thumb(downloadItem, "URL")}</div>
                <div className="dashboard-lane-text">
                  <p className="dashboard-lane-label" title={download.label}>
                    {download.label}
                  </p>
                  <p className="dashboard-lane-detail">
                    {joinParts(
                      [
                        [download.speed > 0 ? formatSpeed(download.speed) : "Menghubungkan"],
                        download.eta > 0 ? remainingParts(download.eta) : [],
                        ["minimal 1080p"],
                      ],
                      " · ",
                    )}
                  </p>
                </div>
              </div>
            ) : (
              <p className="dashboard-lane-empty">Tidak ada download aktif.</p>
            )}
            <progress
              className={download ? "progress-track progress-live" : "progress-track"}
              max={100}
              value={download?.progress ?? 0}
              aria-label="Progress download"
            />
          </div>
          <div className={runningItem ? "dashboard-lane dashboard-lane-active" : "dashboard-lane"}>
            <div className="dashboard-lane-head">
              <p className="section-label">Render sekarang</p>
              <span className="dashboard-lane-percent">{runningItem ? `${Math.round(figures.progress)}%` : "Menunggu"}</span>
            </div>
            {runningItem ? (
              <div className="dashboard-lane-item">
                <div className="dashboard-thumb dashboard-lane-thumb">{thumb(runningItem, "MP4")}</div>
                <div className="dashboard-lane-text">
                  <p className="dashboard-lane-label" title={runningItem.label}>
                    {runningItem.label}
                  </p>
                  <p className="dashboard-lane-detail">{renderDetail}</p>
                </div>
              </div>
            ) : (
              <p className="dashboard-lane-empty">Source berikutnya belum siap dirender.</p>
            )}
            <div className="dashboard-lane-foot">
              <progress
                className={runningItem ? "progress-track progress-live" : "progress-track"}
                max={100}
                value={runningItem ? figures.progress : 0}
                aria-label="Progress render"
              />
              <button type="button" className="button-small" onClick={actions.openDetails}>
                Detail proses
              </button>
            </div>
          </div>
        </div>
      )}

      <p className="dashboard-queue-summary">
        {joinParts(
          [
            countParts(count("running") + (downloadItem ? 1 : 0), "aktif"),
            countParts(count("waiting"), "menunggu"),
            attention > 0 ? countParts(attention, "perlu tindakan", "1 perlu tindakan") : [],
            countParts(count("failed"), "gagal"),
            figures.queueEstimate !== null ? ["ETA seluruh antrean", " ", ...plainDurationParts(figures.queueEstimate)] : [],
          ],
          " · ",
        )}
      </p>

      {attention > 0 && (
        <div className="notice-banner notice-banner-warning dashboard-attention" role="status">
          <div>
            <h2>{attention === 1 ? "1 video menunggu verifikasi YouTube" : `${attention} video menunggu verifikasi YouTube`}</h2>
            <p>Download lain sudah dilanjutkan. Partial tetap tersimpan.</p>
          </div>
          <div className="dashboard-attention-actions">
            {props.verificationAvailable && (
              <button type="button" className="button-primary" disabled={props.verificationOpening} onClick={actions.openYoutubeVerification}>
                Buka Verifikasi
              </button>
            )}
            <button type="button" className="button-quiet" onClick={actions.retryAttentionItems}>
              Coba Semua
            </button>
          </div>
        </div>
      )}

      <div className="dashboard-queue-toolbar">
        <div className="dashboard-queue-filters" role="group" aria-label="Filter antrean">
          {FILTERS.map(([id, label]) => (
            <button
              key={id}
              type="button"
              aria-pressed={filter === id}
              className={filter === id ? "button-chip button-chip-active" : "button-chip"}
              onClick={() => setFilter(id)}
            >
              {label}
            </button>
          ))}
        </div>
        <p className="dashboard-hint">{grid ? "Semua item tampil sebagai grid" : "Geser horizontal untuk melihat video berikutnya"}</p>
      </div>
      <ol className={grid ? "dashboard-queue-cards dashboard-queue-cards-grid" : "dashboard-queue-cards dashboard-queue-cards-strip"}>
        {shown.map((item) => {
          const position = items.indexOf(item) + 1;
          // Only downloads of items that still wait count.
          const entry = item.status === "waiting" ? engine.prefetch[item.id] : undefined;
          const beingDownloaded = downloadItem?.id === item.id;
          const running = item.status === "running";
          let chip = stageLabel(item.status);
          let tone = STATUS_TONES[item.status] ?? "neutral";
          if (running) chip = stageLabel(figures.download ? "downloading" : progress.stage, props.localSource);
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
          const percent =
            item.status === "completed" ? 100 : running ? item.progress : item.source === "local" ? 100 : (entry?.progress ?? 0);
          const o = item.options;
          const sourcePath = itemSourcePath(item);
          const waitIndex = waitingIds.indexOf(item.id);
          return (
            <li key={item.id} className={`dashboard-queue-card dashboard-queue-card-${item.status}`} data-item-id={item.id}>
              <div className="dashboard-queue-card-top">
                <div className="dashboard-thumb dashboard-queue-card-thumb">
                  {thumb(item, placeholder(item))}
                  <span className="dashboard-queue-card-position">{String(position).padStart(2, "0")}</span>
                </div>
                <div className="dashboard-queue-card-head">
                  <p className="dashboard-queue-card-label" title={item.label}>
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
                  className={running ? "progress-track progress-thin progress-live" : "progress-track progress-thin"}
                  max={100}
                  value={percent}
                  aria-label={running ? `Progress render ${item.label}` : `Progress download ${item.label}`}
                />
              </div>
              {item.status === "needs_attention" && (
                <div className="dashboard-queue-card-attention">
                  <strong className="badge badge-working">PERLU TINDAKAN</strong>
                  <p>{item.attention?.reason === "youtube_session" ? "Sesi YouTube perlu diverifikasi" : "Login YouTube perlu diverifikasi"}</p>
                  {(item.attention?.partialBytes ?? 0) > 0 && <p>{`${formatBytes(item.attention!.partialBytes)} data tersimpan`}</p>}
                  <p>Video dipindahkan ke belakang. Antrean lain tetap berjalan.</p>
                </div>
              )}
              {item.error && item.status !== "needs_attention" && <p className="dashboard-queue-card-error">{item.error}</p>}
              {item.highlightError && <p className="dashboard-queue-card-error">{item.highlightError}</p>}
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
                      disabled={waitIndex === waitingIds.length - 1}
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
                {item.status === "needs_attention" && props.verificationAvailable && (
                  <button type="button" className="button-small button-start" onClick={actions.openYoutubeVerification}>
                    Buka Verifikasi YouTube
                  </button>
                )}
                {(item.status === "failed" || item.status === "needs_attention") && (
                  <button type="button" className="button-small" onClick={() => actions.retryQueueItem(item.id)}>
                    Coba Lagi
                  </button>
                )}
                {item.status === "completed" && item.metadataPath && (
                  <button
                    type="button"
                    className="button-small button-start"
                    {...(props.resultsPageAvailable ? {} : needsCommand("open_desktop_path"))}
                    onClick={() => actions.openResults(item)}
                  >
                    {props.loadingResultsId === item.id ? "Memuat..." : "Buka Hasil"}
                  </button>
                )}
                {item.status === "completed" && (
                  <button type="button" className="button-small" onClick={() => actions.openConfig(item, true)}>
                    Ulangi Render
                  </button>
                )}
                {item.outputDir && (
                  <button type="button" className="button-small" {...needsCommand("open_desktop_path")} onClick={() => actions.openPath(item.outputDir!, false)}>
                    Folder
                  </button>
                )}
                {item.highlightPath && (
                  <button type="button" className="button-small" {...needsCommand("open_desktop_path")} onClick={() => actions.openPath(item.highlightPath!, true)}>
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
        })}
      </ol>
    </section>
  );
}
