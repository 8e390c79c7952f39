// The dashboard's queue: what downloads and renders now, the counts, the items waiting for
// YouTube verification, filters and one card per item with its actions.
import { useMemo, useState } from "react";
import { plainDurationParts } from "../common/queue/formats";
import { countParts, joinParts } from "../common/textParts";
import { dashboardItems, type DisplayFigures } from "./dashboardView";
import type { EngineSnapshot } from "../common/queue/queueEngine";
import type { ProgressState } from "../common/queue/progressModel";
import type { QueueActions } from "./queueActions";
import { QueueCard } from "./QueueCard";
import { QueueLanes } from "./QueueLanes";
import { hostHas, storedPictureAddress } from "../host";
import { isMultistreamItem, type QueueItem } from "../common/queue/types";

export type QueueFilter = "all" | "active" | "waiting" | "needs_attention" | "failed" | "completed";

const FILTERS: ReadonlyArray<[QueueFilter, string]> = [
  ["all", "Semua"],
  ["active", "Aktif"],
  ["waiting", "Menunggu"],
  ["needs_attention", "Perlu Tindakan"],
  ["failed", "Gagal"],
  ["completed", "Selesai"],
];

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
        <QueueLanes
          download={download}
          downloadItem={downloadItem}
          runningItem={runningItem}
          progress={progress}
          figures={figures}
          cpu={props.cpu}
          gpuUtilization={props.gpuUtilization}
          localSource={props.localSource}
          thumb={thumb}
          onOpenDetails={actions.openDetails}
        />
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
            <h2>{attention === 1 ? "1 video menunggu tindakan" : `${attention} video menunggu tindakan`}</h2>
            <p>Download lain sudah dilanjutkan. Partial tetap tersimpan.</p>
          </div>
          <div className="dashboard-attention-actions">
            {props.verificationAvailable && (
              <button
                type="button"
                className="button-primary"
                disabled={props.verificationOpening}
                onClick={actions.openYoutubeVerification}
              >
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
        {shown.map((item) => (
          <QueueCard
            key={item.id}
            item={item}
            position={items.indexOf(item) + 1}
            engine={engine}
            progress={progress}
            figures={figures}
            localSource={props.localSource}
            beingDownloaded={downloadItem?.id === item.id}
            waitIndex={waitingIds.indexOf(item.id)}
            waitingCount={waitingIds.length}
            deleteAvailable={deleteAvailable}
            loadingResultsId={props.loadingResultsId}
            resultsPageAvailable={props.resultsPageAvailable}
            verificationAvailable={props.verificationAvailable}
            actions={actions}
            thumb={thumb}
          />
        ))}
      </ol>
    </section>
  );
}
