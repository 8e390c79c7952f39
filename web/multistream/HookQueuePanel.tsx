// The hook queue on the multi-stream page: its state and controls, the processing queue with
// each item's status, stage and actions, and the activity log.
import { errorText } from "../common/format";
import { localeOf, useLanguage } from "../common/language";
import { invoke } from "../host";
import { useShell } from "../shell/ShellContext";
import { hookQueueCommands, useHookQueue } from "./hookQueueStore";
import { hookActions, hookCounts, hookQueueOrder, stageLabel, statusLabel, type HookQueueItem } from "./hookQueueRules";

function HookItemRow({ item, run }: { item: HookQueueItem; run(prefix: string, action: () => Promise<unknown>): void }) {
  const actions = hookActions(item);
  return (
    <li className="hook-item" data-hook-item={item.id} data-status={item.status}>
      <div className="hook-item-head">
        <strong>{item.output_name || item.id}</strong>
        <span className={`pill hook-status hook-status-${String(item.status).toLowerCase()}`}>{statusLabel(String(item.status))}</span>
      </div>
      <p className="hook-item-detail">
        {[item.stream_title, stageLabel(item.stage), typeof item.progress === "number" ? `${Math.round(item.progress)}%` : ""]
          .filter(Boolean)
          .map((part, index) => (
            <span key={index}>
              {index > 0 && " · "}
              {part}
            </span>
          ))}
      </p>
      {item.error && <p className="hook-item-error">{item.error}</p>}
      <div className="hook-item-actions">
        {actions.open && (
          <>
            <button type="button" className="button-small" onClick={() => run("Buka hasil gagal", () => invoke("open_desktop_path", { path: item.output_path ?? "", reveal: false }))}>
              Buka
            </button>
            <button type="button" className="button-small" onClick={() => run("Buka folder gagal", () => invoke("open_desktop_path", { path: item.output_path ?? "", reveal: true }))}>
              Tampilkan di Folder
            </button>
          </>
        )}
        {actions.cancel && (
          <button type="button" className="button-small" onClick={() => run("Batalkan item gagal", () => hookQueueCommands.cancel(item.id))}>
            Batalkan
          </button>
        )}
        {actions.retry && (
          <button type="button" className="button-small" onClick={() => run("Ulangi item gagal", () => hookQueueCommands.retry(item.id))}>
            Ulangi
          </button>
        )}
        {actions.remove && (
          <button type="button" className="button-small" onClick={() => run("Hapus item gagal", () => hookQueueCommands.remove(item.id))}>
            Hapus
          </button>
        )}
      </div>
    </li>
  );
}

// A log line. Its fixed lead and the score's word stand on their own, so the page translator
// can turn them whatever the clip's name.
const LOG_LEADS = ["Hook terdeteksi:", "Percobaan ulang dijadwalkan:", "Masuk antrean:", "Pemrosesan dimulai:", "Klip siap:", "Gagal:", "Dibatalkan:"];

function LogText({ text }: { text: string }) {
  const lead = LOG_LEADS.find((candidate) => text.startsWith(`${candidate} `));
  let rest = lead ? text.slice(lead.length) : text;
  const score = / \(skor (-?\d+)\)$/.exec(rest);
  if (score) rest = rest.slice(0, score.index);
  return (
    <span>
      {lead && <span>{lead}</span>}
      {rest}
      {score && (
        <>
          {" ("}
          <span>skor</span> {score[1]})
        </>
      )}
    </span>
  );
}

export function HookQueuePanel() {
  const view = useHookQueue();
  const { showError } = useShell();
  const { language } = useLanguage();
  const counts = hookCounts(view);
  const run = (prefix: string, action: () => Promise<unknown>) => {
    action().catch((failure) => showError(`${prefix}: ${errorText(failure)}`));
  };
  const items = hookQueueOrder(view);
  return (
    <section className="panel hook-queue-panel" data-hook-queue="">
      <p className="section-label">Antrean Hook</p>
      <h2>Kandidat dan klip</h2>
      {!view.ready ? (
        <p>Memuat antrean dari backend…</p>
      ) : (
        <>
          {!view.hasSettings && <p className="hook-queue-notice">Pengaturan render belum disinkronkan ke backend; job memakai pengaturan bawaan sampai sinkronisasi berhasil.</p>}
          <p className="hook-queue-counts">
            {counts.active} <span>diproses</span> · {counts.queued} <span>antre</span> · {counts.ready} <span>siap</span> · {counts.failed}{" "}
            <span>gagal</span>
          </p>
          <div className="hook-queue-controls">
            <button type="button" className="button-secondary" onClick={() => run("Antrean hook gagal diubah", () => hookQueueCommands.setPaused(!view.paused))}>
              {view.paused ? "Lanjutkan Antrean" : "Jeda Antrean"}
            </button>
            <button
              type="button"
              className="button-small"
              aria-label="Kurangi kapasitas proses"
              disabled={view.concurrency <= 1}
              onClick={() => run("Kapasitas antrean gagal diubah", () => hookQueueCommands.setConcurrency(view.concurrency - 1))}
            >
              −
            </button>
            <span>
              Paralel <strong>{view.concurrency}</strong>
            </span>
            <button
              type="button"
              className="button-small"
              aria-label="Tambah kapasitas proses"
              disabled={view.concurrency >= 4}
              onClick={() => run("Kapasitas antrean gagal diubah", () => hookQueueCommands.setConcurrency(view.concurrency + 1))}
            >
              +
            </button>
            <button
              type="button"
              className="button-quiet"
              disabled={counts.ready + counts.failed + counts.cancelled === 0}
              onClick={() => run("Bersihkan antrean gagal", () => hookQueueCommands.clearFinished())}
            >
              Bersihkan Selesai
            </button>
          </div>
          {items.length === 0 ? (
            <p>Belum ada kandidat hook.</p>
          ) : (
            <ul className="hook-items">
              {items.map((item) => (
                <HookItemRow key={item.id} item={item} run={run} />
              ))}
            </ul>
          )}
          {view.log.length > 0 && (
            <ol className="hook-log" data-hook-log="">
              {[...view.log].reverse().slice(0, 30).map((entry) => (
                <li key={entry.id}>
                  <time>{new Date(entry.at).toLocaleTimeString(localeOf(language), { hour: "2-digit", minute: "2-digit", second: "2-digit" })}</time>{" "}
                  <LogText text={entry.text} />
                </li>
              ))}
            </ol>
          )}
        </>
      )}
    </section>
  );
}
