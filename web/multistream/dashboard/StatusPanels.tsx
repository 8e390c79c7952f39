// The dashboard's activity log (the hook queue's newest entries first) and the system status
// (the manager's load figures, else a note with the processing figure).
import { useHookQueue } from "../hookQueueStore";
import { isRunning } from "../hookQueueRules";
import { useLiveMonitor } from "../liveMonitorStore";
import { LOG_SHOWN, formatDashboardBytes, formatTimeOfDay } from "./dashboardRules";

// A log line. Its fixed lead and the score's word stand on their own, so the page translator
// can turn them whatever the clip's name.
const LOG_LEADS = ["Hook terdeteksi:", "Percobaan ulang dijadwalkan:", "Masuk antrean:", "Pemrosesan dimulai:", "Klip siap:", "Gagal:", "Dibatalkan:"];

export function LogText({ text }: { text: string }) {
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

export function ActivityLog() {
  const view = useHookQueue();
  const entries = [...view.log].reverse().slice(0, LOG_SHOWN);
  return (
    <section className="panel hook-log-panel">
      <h2>Log aktivitas</h2>
      {entries.length === 0 ? (
        <p>Belum ada aktivitas sejak aplikasi dibuka.</p>
      ) : (
        <ol className="hook-log" data-hook-log="">
          {entries.map((entry) => (
            <li key={entry.id}>
              <time>{formatTimeOfDay(entry.at)}</time> <LogText text={entry.text} />
            </li>
          ))}
        </ol>
      )}
    </section>
  );
}

export function SystemStatus() {
  const view = useHookQueue();
  const resources = useLiveMonitor((state) => state.resources);
  const running = Object.values(view.items).filter((item) => isRunning(item.status)).length;
  const heavy = view.budget ? `${view.budget.active} / ${view.budget.capacity}` : `${running} / ${view.concurrency}`;
  return (
    <section className="panel system-status" data-system-status="">
      <h2>Status sistem</h2>
      {resources ? (
        <dl className="stream-card-facts">
          <div>
            <dt>CPU</dt>
            <dd>{Math.round(resources.cpu)}%</dd>
          </div>
          <div>
            <dt>RAM</dt>
            <dd>{Math.round(resources.ram)}%</dd>
          </div>
          <div>
            <dt>GPU</dt>
            <dd>{Math.round(resources.gpu)}%</dd>
          </div>
          <div>
            <dt>VRAM</dt>
            <dd>{resources.vram_used_mb > 0 ? `${Math.round(resources.vram_used_mb)} MB` : "Tidak tersedia"}</dd>
          </div>
          <div>
            <dt>Buffer disk</dt>
            <dd>{formatDashboardBytes(resources.disk_bytes)}</dd>
          </div>
          <div>
            <dt>Jaringan</dt>
            <dd>{`${formatDashboardBytes(resources.network_bps)}/dtk`}</dd>
          </div>
          <div>
            <dt>Proses berat</dt>
            <dd data-fact="heavy">{heavy}</dd>
          </div>
        </dl>
      ) : (
        <p>
          <span>Belum ada data: metrik CPU, RAM, dan GPU muncul setelah Stream Manager berjalan.</span> <span>Proses berat:</span> {heavy}.
        </p>
      )}
    </section>
  );
}
