// The dashboard's header: the monitoring and processing state, the shared processing budget
// with the hook queue's concurrency, the pause controls, and the two notices under it.
import { useEffect, useState } from "react";
import { errorText } from "../../common/format";
import { invoke } from "../../host";
import { useShell } from "../../common/shellContext";
import { hookQueueCommands, useHookQueue } from "../hookQueueStore";
import { hookCounts } from "../hookQueueRules";
import { useLiveMonitor } from "../liveMonitorStore";
import type { StreamSession } from "../sessions";
import {
  MAX_CONCURRENCY,
  MIN_CONCURRENCY,
  budgetTooltip,
  formatClock,
  monitoringBadge,
  monitoringState,
  processingBadge,
  shownBudget,
} from "./dashboardRules";

/** A clock from a start (seconds since the epoch) to now, redrawn every second; "—" without one. */
export function RuntimeCounter({ since }: { since: number | null | undefined }) {
  const [now, setNow] = useState(() => Date.now());
  const running = typeof since === "number" && Number.isFinite(since);
  useEffect(() => {
    if (!running) return;
    const timer = window.setInterval(() => setNow(Date.now()), 1000);
    return () => window.clearInterval(timer);
  }, [running]);
  return <span data-runtime="">{running ? formatClock(now / 1000 - since) : "—"}</span>;
}

type Kind = "monitoring" | "processing" | "workers";

export const PAUSED_NOTICE =
  "Deteksi dijeda: capture dan buffer tetap berjalan, tetapi momen yang sedang dilacak dan belum selesai dibuang. Saat dilanjutkan, deteksi mulai dari siaran terkini. Klip yang sudah antre atau berjalan tetap diproses.";
export const UNSYNCED_NOTICE =
  "Pengaturan render belum disinkronkan ke backend; job memakai pengaturan bawaan sampai sinkronisasi berhasil.";

export function MultistreamHeader({ sessions }: { sessions: readonly StreamSession[] }) {
  const { showError } = useShell();
  const view = useHookQueue();
  const detection = useLiveMonitor((state) => state.detection);
  const [running, setRunning] = useState<ReadonlySet<Kind>>(new Set());
  const monitoring = monitoringState(sessions, detection);
  const budget = shownBudget(view);
  const counts = hookCounts(view);
  const [monitorMark, monitorLabel] = monitoringBadge(monitoring);
  const [processMark, processLabel] = processingBadge(view);

  const run = (kind: Kind, prefix: string, action: () => Promise<unknown>) => {
    if (running.has(kind)) return;
    setRunning((set) => new Set(set).add(kind));
    action()
      .catch((failure) => showError(`${prefix}: ${errorText(failure)}`))
      .finally(() =>
        setRunning((set) => {
          const next = new Set(set);
          next.delete(kind);
          return next;
        }),
      );
  };
  const setConcurrency = (value: number) => run("workers", "Mengubah jumlah worker gagal", () => hookQueueCommands.setConcurrency(value));

  return (
    <>
      <header className="panel multistream-header" data-multistream-header="">
        <p className="section-label">Multi-Stream</p>
        <div className="multistream-badges">
          <span className="pill" data-monitoring-badge="">
            {monitorMark} {monitorLabel}
          </span>
          <span className="pill" data-processing-badge="">
            {processMark} {processLabel}
          </span>
        </div>
        <dl className="stream-card-facts">
          <div>
            <dt>Stream aktif</dt>
            <dd data-fact="active-streams">{monitoring.active.length}</dd>
          </div>
          <div>
            <dt>Runtime monitoring</dt>
            <dd>
              <RuntimeCounter since={monitoring.startedAt} />
            </dd>
          </div>
          <div title={budgetTooltip(budget)}>
            <dt>Proses berat aktif / kapasitas</dt>
            <dd className="multistream-capacity-fact">
              <button
                type="button"
                className="button-small"
                aria-label="Kurangi kapasitas proses"
                disabled={view.concurrency <= MIN_CONCURRENCY}
                onClick={() => setConcurrency(view.concurrency - 1)}
              >
                −
              </button>
              <span data-fact="budget">{`${budget.active} / ${budget.capacity}`}</span>
              <button
                type="button"
                className="button-small"
                aria-label="Tambah kapasitas proses"
                disabled={view.concurrency >= MAX_CONCURRENCY}
                onClick={() => setConcurrency(view.concurrency + 1)}
              >
                +
              </button>
            </dd>
          </div>
          <div>
            <dt>Klip siap</dt>
            <dd>{counts.ready}</dd>
          </div>
          <div>
            <dt>Gagal</dt>
            <dd>{counts.failed}</dd>
          </div>
        </dl>
        <div className="multistream-header-actions">
          <button
            type="button"
            className="button-secondary"
            disabled={monitoring.active.length === 0}
            title="Menjeda deteksi hook. Capture dan buffer tetap berjalan; momen yang sedang dilacak dibuang. Klip yang sudah antre atau berjalan tetap diproses."
            onClick={() =>
              run("monitoring", "Kontrol monitoring gagal", () =>
                invoke(monitoring.paused ? "resume_multistream_detection" : "pause_multistream_detection", {}),
              )
            }
          >
            {monitoring.paused ? "Resume Monitoring" : "Pause Monitoring"}
          </button>
          <button
            type="button"
            className="button-secondary"
            disabled={!view.ready}
            title="Menjeda pemrosesan baru. Hook tetap terdeteksi dan antre; job yang sedang berjalan diselesaikan."
            onClick={() => run("processing", "Kontrol pemrosesan gagal", () => hookQueueCommands.setPaused(!view.paused))}
          >
            {view.paused ? "Resume Processing" : "Pause Processing"}
          </button>
        </div>
      </header>
      {monitoring.paused && <p className="multistream-notice">{PAUSED_NOTICE}</p>}
      {view.ready && !view.hasSettings && <p className="multistream-notice">{UNSYNCED_NOTICE}</p>}
    </>
  );
}
