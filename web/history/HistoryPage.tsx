// The page "Riwayat": the clip jobs that ended on this computer, grouped by day, with search and a
// status filter. Records reload their clips onto the dashboard, relink a moved source, open the
// result folder or are deleted (never their files).
import { useState, useSyncExternalStore } from "react";
import { useLanguage } from "../common/language";
import { countParts, type TextParts } from "../common/textParts";
import { errorText } from "../common/format";
import { StoredMessage } from "../common/OutsideFailureText";
import { invoke, needsCommand, pickFiles, storedPictureAddress } from "../host";
import { stageLabel } from "../common/queue/formats";
import { useShell } from "../common/shellContext";
import { resultsActions, useResultsPanel } from "../common/results/resultsRuntime";
import {
  HISTORY_LIMIT,
  groupByDay,
  historyStore,
  timeParts,
  visibleRecords,
  type HistoryRecord,
  type StatusFilter,
} from "../common/historyStore";
import "./history.css";

const VIDEO_FILTER = { name: "Video", extensions: ["mp4", "mov", "mkv", "webm", "avi", "m4v"] };

export function HistoryPage({ now = () => new Date() }: { now?: () => Date }) {
  const shell = useShell();
  const { language } = useLanguage();
  const locale = language === "en" ? "en-US" : "id-ID";
  const store = historyStore();
  const records = useSyncExternalStore(store.subscribe, store.getSnapshot);
  const panel = useResultsPanel();
  const [search, setSearch] = useState("");
  const [status, setStatus] = useState<StatusFilter>("all");
  const shown = visibleRecords(records, search, status);
  const today = now();
  const completedCount = records.filter((r) => r.status === "completed").length;

  const relinkSource = async (record: HistoryRecord) => {
    if (!record.metadataPath) {
      shell.showError("Metadata hasil belum tersedia.");
      return;
    }
    const chosen = await pickFiles({ multiple: false, filters: [VIDEO_FILTER] }).catch(() => null);
    const file = Array.isArray(chosen) ? chosen[0] : chosen;
    if (!file) return;
    try {
      await invoke("relink_clip_source", { metadataPath: record.metadataPath, sourcePath: file });
      store.update(record.id, { sourcePath: file, source: "local" });
      shell.showError(null);
      shell.showNotice("Source berhasil dihubungkan kembali. Hasil kini dapat diedit tanpa analisis ulang selama cache masih valid.");
    } catch (error) {
      shell.showError(`Relink source gagal: ${errorText(error)}`);
    }
  };

  const filters: ReadonlyArray<[StatusFilter, TextParts]> = [
    ["all", ["Semua", " ", String(records.length)]],
    ["completed", ["Selesai", " ", String(completedCount)]],
    ["failed", ["Gagal/Batal", " ", String(records.length - completedCount)]],
  ];

  return (
    <div className="history-page">
      <section className="panel history-header">
        <div>
          <p className="section-label">Riwayat Proyek</p>
          <h2>{records.length > 0 ? countParts(records.length, "job tersimpan", "1 job tersimpan") : "Belum ada job"}</h2>
          <p>{`Menyimpan maksimal ${HISTORY_LIMIT} job terakhir di perangkat ini. Menghapus riwayat tidak menghapus file klip.`}</p>
        </div>
        <button
          type="button"
          className="button-quiet"
          disabled={records.length === 0}
          onClick={() =>
            shell.askConfirmation({
              title: "Hapus seluruh riwayat?",
              body: `${records.length} entri riwayat dihapus dari aplikasi. File klip dan folder output tetap aman.`,
              confirmLabel: "Ya, Hapus Riwayat",
              onConfirm: () => store.clear(),
            })
          }
        >
          Hapus Riwayat
        </button>
      </section>
      {records.length === 0 ? (
        <div className="history-empty">
          <span className="history-empty-mark">R</span>
          <strong>Belum ada riwayat</strong>
          <p>Job yang selesai, gagal, atau dibatalkan akan muncul di sini.</p>
        </div>
      ) : (
        <>
          <div className="history-toolbar">
            <input
              type="search"
              className="text-input"
              aria-label="Cari riwayat"
              placeholder="Cari judul atau jenis job"
              value={search}
              onChange={(event) => setSearch(event.target.value)}
            />
            <div role="radiogroup" aria-label="Filter status" className="history-filters">
              {filters.map(([id, label]) => (
                <button
                  key={id}
                  type="button"
                  role="radio"
                  aria-checked={status === id}
                  className={status === id ? "button-chip button-chip-active" : "button-chip"}
                  onClick={() => setStatus(id)}
                >
                  {label}
                </button>
              ))}
            </div>
          </div>
          {shown.length === 0 ? (
            <div className="history-empty">
              <span className="history-empty-mark">0</span>
              <strong>Tidak ada yang cocok</strong>
              <p>Ubah kata kunci atau filter status.</p>
            </div>
          ) : (
            groupByDay(shown, today, locale).map((group, index) => (
              <section key={`${group.label}-${index}`} className="history-group" aria-label={group.label}>
                <h3>
                  {group.label} <span className="history-group-count">{group.records.length}</span>
                </h3>
                {group.records.map((record) => (
                  <HistoryCard
                    key={record.id}
                    record={record}
                    time={timeParts(record.finishedAt, today, locale)}
                    loading={!!record.metadataPath && panel.loadingPath === record.metadataPath}
                    onOpen={() =>
                      void resultsActions().loadResults({
                        metadataPath: record.metadataPath,
                        outputDir: record.outputDir,
                        label: record.label,
                      })
                    }
                    onRelink={() => void relinkSource(record)}
                    onFolder={() => record.outputDir && void resultsActions().openPath(record.outputDir, false)}
                    onDelete={() => store.remove(record.id)}
                  />
                ))}
              </section>
            ))
          )}
        </>
      )}
    </div>
  );
}

function HistoryCard(props: {
  record: HistoryRecord;
  time: TextParts;
  loading: boolean;
  onOpen(): void;
  onRelink(): void;
  onFolder(): void;
  onDelete(): void;
}) {
  const { record } = props;
  const thumbnail = typeof record.thumbnail === "string" && record.thumbnail ? record.thumbnail : "";
  const tone = record.status === "completed" ? "done" : record.status === "failed" ? "failed" : "other";
  return (
    <article className="history-card" data-history-id={record.id}>
      <div className="history-preview">
        {/* The placeholder stays under the picture: a thumbnail that cannot be read shows it. */}
        <span className="history-preview-placeholder" aria-hidden="true">
          {record.aspect || "VIDEO"}
        </span>
        {thumbnail && <img src={storedPictureAddress(thumbnail)} alt="" loading="lazy" />}
      </div>
      <div className="history-body">
        <div className="history-badges">
          <span className={`badge history-status history-status-${tone}`}>{stageLabel(String(record.status))}</span>
          <span className="history-kind">{[record.aspect, record.kind].filter(Boolean).join(" · ")}</span>
        </div>
        <strong title={record.label}>{record.label}</strong>
        <span className="history-time">{props.time}</span>
        {record.status === "failed" && record.error && <StoredMessage className="history-error" raw={record.error} />}
      </div>
      <div className="history-actions">
        {record.status === "completed" && record.metadataPath && (
          <button type="button" className="button-primary" disabled={props.loading} onClick={props.onOpen}>
            {props.loading ? "Memuat..." : "Buka Hasil"}
          </button>
        )}
        {record.metadataPath && (
          <button
            type="button"
            className="button-quiet"
            title="Sambungkan ulang video sumber yang dipindah"
            {...needsCommand("relink_clip_source")}
            onClick={props.onRelink}
          >
            Sambungkan Sumber
          </button>
        )}
        {record.outputDir && (
          <button type="button" className="button-quiet" title="Buka folder hasil" onClick={props.onFolder}>
            Folder
          </button>
        )}
        <button type="button" className="button-quiet" title="Hapus entri ini (file klip tetap aman)" onClick={props.onDelete}>
          <span aria-hidden="true">✕</span>
          {/* The name as text nodes, so that its fixed words are translated like the page's. */}
          <span className="history-hidden-name">{["Hapus entri", " ", record.label]}</span>
        </button>
      </div>
    </article>
  );
}
