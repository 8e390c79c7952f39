// The dashboard's activity log (the hook queue's and the streams' entries, newest first) and the
// system status (the manager's load figures, else a note with the processing figure).
import { useLanguage } from "../../common/language";
import { useHookQueue } from "../hookQueueStore";
import { isRunning } from "../hookQueueRules";
import { useLiveMonitor } from "../liveMonitorStore";
import { LOG_SHOWN, formatDashboardBytes, formatTimeOfDay } from "./dashboardRules";
import { useStreamLog } from "./streamLog";

// A log line. Its fixed lead and the score's word stand on their own, so the page translator
// can turn them whatever the clip's name.
const LOG_LEADS = [
  "Hook terdeteksi:",
  "Percobaan ulang dijadwalkan:",
  "Masuk antrean:",
  "Pemrosesan dimulai:",
  "Klip siap:",
  "Gagal:",
  "Dibatalkan:",
  "Livestream gagal:",
  "Livestream selesai:",
];

// A stage change ("<name>: <stage> dimulai (setelah <stage>)") and a failure's stage and error:
// their fixed words stand on their own for the same reason.
const STAGE_LINE = /^(.*): (.+) dimulai(?: \(setelah (.+)\))?$/;
const FAILED_AT = / di tahap (.+?)(?: — (.*))?$/;

export function LogText({ text }: { text: string }) {
  const stage = STAGE_LINE.exec(text);
  if (stage) {
    return (
      <span>
        {stage[1]}: <span>{stage[2]}</span> <span>dimulai</span>
        {stage[3] !== undefined && (
          <>
            {" ("}
            <span>setelah</span> <span>{stage[3]}</span>)
          </>
        )}
      </span>
    );
  }
  const lead = LOG_LEADS.find((candidate) => text.startsWith(`${candidate} `));
  let rest = lead ? text.slice(lead.length) : text;
  const score = / \(skor (-?\d+)\)$/.exec(rest);
  if (score) rest = rest.slice(0, score.index);
  const failedAt = lead === "Gagal:" ? FAILED_AT.exec(rest) : null;
  if (failedAt) rest = rest.slice(0, failedAt.index);
  // A stream's failure: its sentence after the name.
  const reason = lead === "Livestream gagal:" ? / — (.*)$/.exec(rest) : null;
  if (reason) rest = rest.slice(0, reason.index);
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
      {failedAt && (
        <>
          {" "}
          <span>di tahap</span> <span>{failedAt[1]}</span>
          {failedAt[2] !== undefined && (
            <>
              {" — "}
              <span>{failedAt[2]}</span>
            </>
          )}
        </>
      )}
      {reason && (
        <>
          {" — "}
          <span>{reason[1]}</span>
        </>
      )}
    </span>
  );
}

export function ActivityLog() {
  const view = useHookQueue();
  const streams = useStreamLog();
  const { locale } = useLanguage();
  // Newest first; within one list at the same moment, the later entry first.
  const entries = [...[...view.log].reverse(), ...[...streams].reverse()].sort((a, b) => b.at - a.at).slice(0, LOG_SHOWN);
  return (
    <section className="panel hook-log-panel">
      <h2>Log aktivitas</h2>
      {entries.length === 0 ? (
        <p>Belum ada aktivitas sejak aplikasi dibuka.</p>
      ) : (
        <ol className="hook-log" data-hook-log="">
          {entries.map((entry) => (
            <li key={entry.id}>
              <time>{formatTimeOfDay(entry.at, locale)}</time> <LogText text={entry.text} />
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
