// The hook feed (newest detections first) and the processing queue (running, waiting, failed,
// cancelled, ready) of the dashboard, drawn from the hook-queue mirror, with each item's actions.
import { memo, useMemo, useState } from "react";
import { errorText } from "../../common/format";
import { MessageText } from "../../common/MessageText";
import { useLanguage } from "../../common/language";
import { invoke } from "../../host";
import { useShell } from "../../common/shellContext";
import { hookQueueCommands, useHookQueue } from "../hookQueueStore";
import { hookActions, hookCounts, hookFeedOrder, hookQueueOrder, stageLabel, statusLabel, type HookQueueItem } from "../hookQueueRules";
import { FEED_SHOWN, QUEUE_SHOWN, formatClock, formatTimeOfDay, hookStatusMark, progressPercent, shortError } from "./dashboardRules";

const nameOf = (item: HookQueueItem) => item.output_name || item.id;
const sourceOf = (item: HookQueueItem) => item.channel || item.stream_title || "Tidak tersedia";

function StatusBadge({ status }: { status: string }) {
  return (
    <span className={`pill hook-status hook-status-${status.toLowerCase()}`} data-hook-status="">
      {hookStatusMark(status)} {statusLabel(status)}
    </span>
  );
}

function Progress({ value, label }: { value: unknown; label: string }) {
  const percent = progressPercent(value);
  return (
    <span className="hook-progress">
      <progress max={100} value={percent} aria-label={label} />
      <span>{percent}%</span>
    </span>
  );
}

/** The AI review's message of an item, the service's own words (marked as names) as written. */
function AiReviewNote({ message }: { message: string | undefined }) {
  if (!message) return null;
  return (
    <p className="hook-item-review">
      <MessageText text={message} />
    </p>
  );
}

const FeedRow = memo(function FeedRow({ item }: { item: HookQueueItem }) {
  const status = String(item.status);
  const { language, locale } = useLanguage();
  const english = language === "en";
  return (
    <li className="hook-item" data-hook-feed={item.id} data-status={status}>
      <div className="hook-item-head">
        <strong>{nameOf(item)}</strong>
        <StatusBadge status={status} />
      </div>
      <p className="hook-item-detail">
        <span>{sourceOf(item)}</span> · <span>Terdeteksi</span> {formatTimeOfDay(item.detected_at, locale)} · <span>Sumber</span>{" "}
        {typeof item.source_ts === "number" ? formatTimeOfDay(item.source_ts * 1000, locale) : "—"} · <span>Durasi</span>{" "}
        {typeof item.duration === "number" ? formatClock(item.duration) : "—"} · <span>Skor</span>{" "}
        {typeof item.hook_score === "number" ? Math.round(item.hook_score) : "—"}
      </p>
      <p className="hook-item-stage">
        <span>{stageLabel(item.stage)}</span>{" "}
        <Progress value={item.progress} label={english ? `Progress ${nameOf(item)}` : `Progres ${nameOf(item)}`} />
      </p>
      <AiReviewNote message={item.ai_review?.message} />
    </li>
  );
});

type Run = (prefix: string, action: () => Promise<unknown>) => void;

const QueueRow = memo(function QueueRow({ item, run, busy }: { item: HookQueueItem; run: Run; busy: boolean }) {
  const actions = hookActions(item);
  const status = String(item.status);
  const name = nameOf(item);
  const jobId = item.job_id ? item.job_id.slice(-10) : item.id;
  const retries = item.retry_count ?? 0;
  // Labels holding the item's name are written in the page's language here: the page
  // translator only knows whole phrases.
  const { language, locale } = useLanguage();
  const english = language === "en";
  return (
    <li className="hook-item" data-hook-item={item.id} data-status={status}>
      <div className="hook-item-head">
        <strong>{name}</strong>
        <StatusBadge status={status} />
      </div>
      <p className="hook-item-detail">
        <span>Job</span> {jobId} · <span>{sourceOf(item)}</span> · <span>Dibuat</span> {formatTimeOfDay(item.created_at, locale)}
        {retries > 0 && (
          <>
            {" · "}
            <span>Ulang</span> {`${retries}× (`}
            <span>percobaan</span> {`${item.attempts ?? 0}/${item.max_attempts ?? 0})`}
          </>
        )}
        {item.cancel_requested &&
          (status === "DOWNLOADING" ||
            status === "ANALYZING" ||
            status === "CUTTING" ||
            status === "CAPTIONS" ||
            status === "RENDERING") && (
            <>
              {" · "}
              <span>Membatalkan…</span>
            </>
          )}
      </p>
      <p className="hook-item-stage">
        <span>{stageLabel(item.stage)}</span>
        {status === "FAILED" && item.failed_stage && (
          <>
            {" ("}
            <span>gagal di</span> {`${stageLabel(item.failed_stage).toLowerCase()})`}
          </>
        )}{" "}
        <Progress value={item.progress} label={english ? `Job progress ${name}` : `Progres job ${name}`} />
      </p>
      <AiReviewNote message={item.ai_review?.message} />
      {item.error && (
        <p className={status === "FAILED" ? "hook-item-error" : "hook-item-note"} role={status === "FAILED" ? "alert" : undefined}>
          {shortError(item.error)}
        </p>
      )}
      <div className="hook-item-actions">
        {actions.open && (
          <>
            <button
              type="button"
              className="button-small"
              disabled={busy}
              onClick={() => run("Membuka hasil gagal", () => invoke("open_desktop_path", { path: item.output_path ?? "", reveal: false }))}
            >
              Buka hasil
            </button>
            <button
              type="button"
              className="button-small"
              disabled={busy}
              onClick={() => run("Membuka hasil gagal", () => invoke("open_desktop_path", { path: item.output_path ?? "", reveal: true }))}
            >
              Lokasi file
            </button>
          </>
        )}
        {actions.retry && (
          <button
            type="button"
            className="button-small"
            disabled={busy}
            onClick={() => run("Ulangi gagal", () => hookQueueCommands.retry(item.id))}
          >
            Ulangi
          </button>
        )}
        {actions.cancel && (
          <button
            type="button"
            className="button-small"
            disabled={busy}
            onClick={() => run("Pembatalan gagal", () => hookQueueCommands.cancel(item.id))}
          >
            Batalkan
          </button>
        )}
        {actions.remove && (
          <button
            type="button"
            className="button-small"
            aria-label={english ? `Remove ${name} from the queue` : `Hapus ${name} dari antrean`}
            disabled={busy}
            onClick={() => run("Menghapus gagal", () => hookQueueCommands.remove(item.id))}
          >
            Hapus
          </button>
        )}
      </div>
    </li>
  );
});

/** One row's actions run one at a time; a failure goes to the error line with its prefix. */
function useRowRunner(): { running: ReadonlySet<string>; runFor(id: string): Run } {
  const { showError } = useShell();
  const [running, setRunning] = useState<ReadonlySet<string>>(new Set());
  const runFor =
    (id: string): Run =>
    (prefix, action) => {
      setRunning((set) => new Set(set).add(id));
      action()
        .catch((failure) => showError(`${prefix}: ${errorText(failure)}`))
        .finally(() =>
          setRunning((set) => {
            const next = new Set(set);
            next.delete(id);
            return next;
          }),
        );
    };
  return { running, runFor };
}

export function HookLists() {
  const view = useHookQueue();
  const { showError } = useShell();
  const rows = useRowRunner();
  const [clearing, setClearing] = useState(false);
  const feed = useMemo(() => hookFeedOrder(view), [view.items]); // eslint-disable-line react-hooks/exhaustive-deps
  const queue = useMemo(() => hookQueueOrder(view), [view.items]); // eslint-disable-line react-hooks/exhaustive-deps
  const counts = hookCounts(view);
  const finished = counts.ready + counts.failed + counts.cancelled;
  return (
    <div className="multistream-hook-lists">
      <section className="panel hook-feed" data-hook-feed-panel="">
        <header className="hook-panel-head">
          <h2>Feed hook</h2>
          <span>
            {counts.total} <span>hook</span>
          </span>
        </header>
        {!view.ready ? (
          <p>Memuat antrean dari backend…</p>
        ) : feed.length === 0 ? (
          <p>Belum ada hook terdeteksi. Hook muncul di sini begitu sebuah momen selesai dan masuk antrean.</p>
        ) : (
          <>
            <ul className="hook-items">
              {feed.slice(0, FEED_SHOWN).map((item) => (
                <FeedRow key={item.id} item={item} />
              ))}
            </ul>
            {feed.length > FEED_SHOWN && (
              <p className="hook-more">
                <span>Menampilkan</span> {FEED_SHOWN} <span>terbaru dari</span> {feed.length} <span>hook.</span>
              </p>
            )}
          </>
        )}
      </section>
      <section className="panel hook-queue-panel" data-hook-queue="">
        <header className="hook-panel-head">
          <h2>Antrean pemrosesan</h2>
          <span>
            {counts.active} <span>berjalan</span> · {counts.queued} <span>antre</span>
          </span>
          <button
            type="button"
            className="button-quiet"
            disabled={clearing || finished === 0}
            onClick={() => {
              setClearing(true);
              hookQueueCommands
                .clearFinished()
                .catch((failure) => showError(`Membersihkan antrean gagal: ${errorText(failure)}`))
                .finally(() => setClearing(false));
            }}
          >
            Bersihkan selesai
          </button>
        </header>
        {!view.ready ? (
          <p>Memuat antrean dari backend…</p>
        ) : queue.length === 0 ? (
          <p>
            <span>Antrean kosong.</span> <span>{view.paused ? "Pemrosesan dijeda." : "Worker siaga menunggu hook berikutnya."}</span>
          </p>
        ) : (
          <>
            <ul className="hook-items">
              {queue.slice(0, QUEUE_SHOWN).map((item) => (
                <QueueRow key={item.id} item={item} run={rows.runFor(item.id)} busy={rows.running.has(item.id)} />
              ))}
            </ul>
            {queue.length > QUEUE_SHOWN && (
              <p className="hook-more">
                <span>Menampilkan</span> {QUEUE_SHOWN} <span>teratas dari</span> {queue.length} <span>job.</span>
              </p>
            )}
          </>
        )}
      </section>
    </div>
  );
}
