// "Detail proses": the display stage, progress, estimates, resources, source and activity.
import { useId } from "react";
import { Modal } from "../common/modal";
import { invoke, needsCommand } from "../host";
import { KNOWN_STAGES, formatSpeed, plainDurationParts, remainingParts, stageLabel } from "../common/queue/formats";
import { countParts, isolatedName, joinParts, numberedParts, type TextParts } from "../common/textParts";
import { MessageText } from "../common/MessageText";
import { downloadSummary, runningDownload, STALL_MS, type DisplayFigures } from "./dashboardView";
import type { EngineSnapshot } from "../common/queue/queueEngine";
import type { ProgressState } from "../common/queue/progressModel";

// What the network, the CPU and the GPU do in a stage; the row names the item after it.
const TASKS: Record<string, [string, string, string]> = {
  validating_url: ["Memeriksa", "", ""],
  downloading: ["Mengunduh", "", ""],
  extracting_audio: ["", "Ekstraksi audio", ""],
  transcribing: ["", "Transkripsi", "Transkripsi"],
  detecting_faces: ["", "Tracking dan keputusan", "Decode dan vision"],
  selecting_clips: ["", "Memilih momen", ""],
  rendering: ["", "Audio/subtitle", "Decode, compose, encode"],
};

export interface Resources {
  cpu: number | null;
  gpu: { available: boolean; utilization: number } | null;
}

function ResourceRow(props: { name: string; bar: number; value: string | TextParts; task: string | TextParts }) {
  return (
    <div className="dashboard-resource-row">
      <span className="dashboard-resource-name">{props.name}</span>
      <progress className="progress-track progress-thin" max={100} value={Math.min(100, Math.max(0, props.bar))} aria-label={props.name} />
      <span className="dashboard-resource-value">{props.value}</span>
      <span className={props.task.length > 0 ? "dashboard-resource-task" : "dashboard-resource-task dashboard-resource-idle"}>
        {props.task.length === 0 ? "menganggur" : typeof props.task === "string" ? <MessageText text={props.task} /> : props.task}
      </span>
    </div>
  );
}

export function ResourcePanel(props: {
  engine: EngineSnapshot;
  progress: ProgressState;
  figures: DisplayFigures;
  resources: Resources;
  now: number;
}) {
  const { engine, progress, figures, resources, now } = props;
  const running = engine.queue.find((item) => item.status === "running");
  const download = runningDownload(engine);
  const target = running?.label ?? download?.label ?? "video";
  // The item's name as written, whatever the interface language.
  const [netTask, cpuTask, gpuTask] = (TASKS[figures.stage] ?? ["", "", ""]).map((task) => (task ? `${task} ${isolatedName(target)}` : ""));
  let netValue: string | TextParts = "idle";
  let netBar = 0;
  if (download) {
    netValue =
      now - download.updatedAt > STALL_MS
        ? "macet?"
        : download.speed > 0
          ? formatSpeed(download.speed)
          : `${Math.round(download.progress)}%`;
    netBar = download.progress;
  } else if (figures.stage === "downloading") {
    const last = progress.lastDownloadingAt ?? 0;
    netValue = now - last > STALL_MS ? "macet?" : formatSpeed(progress.download.speed);
    netBar = progress.download.total > 0 ? (progress.download.downloaded / progress.download.total) * 100 : 0;
  } else {
    const ready = Object.values(engine.prefetch).filter(
      (entry) => entry.state === "done" && engine.queue.find((item) => item.id === entry.itemId)?.status === "waiting",
    ).length;
    if (ready > 0) netValue = countParts(ready, "siap");
  }
  const summary = downloadSummary(engine);
  const gpu = resources.gpu;
  return (
    <div className="dashboard-resources">
      <ResourceRow name="JARINGAN" bar={netBar} value={netValue} task={download?.message || (summary.length > 0 ? summary : netTask)} />
      <ResourceRow
        name="CPU"
        bar={resources.cpu ?? 0}
        value={resources.cpu !== null ? `${Math.round(resources.cpu)}%` : "-"}
        task={cpuTask}
      />
      <ResourceRow
        name="GPU"
        bar={gpu?.available ? gpu.utilization : 0}
        value={gpu?.available ? `${Math.round(gpu.utilization)}%` : "tidak ada"}
        task={gpuTask}
      />
    </div>
  );
}

export function ProcessDetailsDialog(props: {
  engine: EngineSnapshot;
  progress: ProgressState;
  figures: DisplayFigures;
  resources: Resources;
  notice: string;
  localSource: boolean;
  now: number;
  onClose: () => void;
}) {
  const { engine, progress, figures, now } = props;
  const titleId = useId();
  const download = figures.download;
  const busy = engine.busy;
  let line = "";
  if (figures.idle) line = "Tempel URL atau pilih file, lalu tekan Generate.";
  else if (busy) line = download?.message || (download ? `Mengunduh ${download.label}` : progress.activityMessage);
  else line = progress.activityMessage || props.notice;
  let side: TextParts = [];
  let stalled = false;
  if (figures.stage === "downloading") {
    const last = download ? download.updatedAt : (progress.lastDownloadingAt ?? now);
    const since = Math.floor((now - last) / 1000);
    if (now - last > STALL_MS) {
      side = ["Belum ada pergerakan", " ", String(since), "dtk"];
      stalled = true;
    } else {
      const speed = download ? download.speed : progress.download.speed;
      const eta = download ? download.eta : progress.download.eta;
      side = joinParts([[formatSpeed(speed)], eta > 0 ? remainingParts(eta) : []], " · ");
    }
  } else if (busy && figures.jobEstimate !== null) {
    side = remainingParts(figures.jobEstimate);
  }
  const stageIndex = KNOWN_STAGES.indexOf(progress.stage as (typeof KNOWN_STAGES)[number]);
  const lines = progress.activityLines.slice(-4);
  return (
    <Modal kind="process-details" onEscape={props.onClose} labelledBy={titleId} className="dashboard-dialog process-details-dialog">
      <div className="dashboard-dialog-head">
        <div>
          <p className="section-label">Proses</p>
          <h2 id={titleId}>{figures.idle ? "Belum ada proses" : stageLabel(figures.stage, props.localSource)}</h2>
        </div>
        {!figures.idle && <p className="dashboard-process-percent">{Math.round(figures.progress)}%</p>}
      </div>
      <progress
        className={busy && !figures.idle ? "progress-track progress-live" : "progress-track"}
        max={100}
        value={figures.idle ? 0 : figures.progress}
        aria-label="Progress proses"
      />
      <p className="dashboard-process-line">
        <span>
          <MessageText text={line} />
        </span>{" "}
        {side.length > 0 && (
          <span
            className={stalled ? "dashboard-process-side dashboard-process-stalled" : "dashboard-process-side"}
            title={stalled ? "Worker tidak melaporkan kemajuan -- koneksi bisa jadi menggantung, bukan cuma lambat." : undefined}
          >
            {side}
          </span>
        )}
      </p>
      {busy && !download && (figures.jobEstimate !== null || figures.queueEstimate !== null) && (
        <p className="dashboard-process-estimate">
          {figures.jobEstimate !== null && ["Sisa video ini", " ", ...plainDurationParts(figures.jobEstimate)]}
          {figures.waiting > 0 &&
            figures.queueEstimate !== null && [
              " Seluruh antrean",
              " ",
              ...plainDurationParts(figures.queueEstimate),
              ` (${figures.waiting + 1} video)`,
            ]}
        </p>
      )}
      {busy && <ResourcePanel engine={engine} progress={progress} figures={figures} resources={props.resources} now={now} />}
      {progress.smartLayoutProgress > 0 && (
        <div className="dashboard-process-block">
          <p className="dashboard-process-block-head">
            Smart Layout paralel <span>{Math.round(progress.smartLayoutProgress)}%</span>
          </p>
          <progress
            className="progress-track progress-thin"
            max={100}
            value={progress.smartLayoutProgress}
            aria-label="Smart Layout paralel"
          />
          <p className="dashboard-process-block-text">
            <MessageText text={progress.smartLayoutMessage} />
          </p>
        </div>
      )}
      {progress.sourceLocation && (
        <div className="dashboard-process-source">
          <p>
            <span className="dashboard-process-source-label">
              {progress.sourceLocation.temporary ? "Cache sumber" : "Lokasi video sumber"}:
            </span>{" "}
            <code>{progress.sourceLocation.path}</code>
          </p>{" "}
          <button
            type="button"
            className="button-small"
            {...needsCommand("open_desktop_path")}
            onClick={() => invoke("open_desktop_path", { path: progress.sourceLocation!.path, reveal: true }).catch(() => {})}
          >
            Folder
          </button>
        </div>
      )}
      <h3 className="dashboard-dialog-subhead">Aktivitas</h3>
      {lines.length === 0 ? (
        <p className="dashboard-activity-empty">Belum ada proses berjalan.</p>
      ) : (
        <ul className="dashboard-activity">
          {lines.map((entry, index) => (
            <li key={index} className={index === lines.length - 1 ? "dashboard-activity-active" : undefined}>
              {["› ", ...numberedParts(entry)]}
            </li>
          ))}
        </ul>
      )}
      <details className="dashboard-stages">
        <summary>Detail semua tahap</summary>
        <ul className="dashboard-stage-list">
          {KNOWN_STAGES.filter((stage) => stage !== "completed").map((stage, index) => {
            const done = !download && (progress.stage === "completed" || (stageIndex >= 0 && index < stageIndex));
            const current = figures.stage === stage;
            const percent = done ? 100 : stage === "downloading" && download ? download.progress : progress.stageProgress[stage];
            return (
              <li key={stage} className={done ? "dashboard-stage-done" : current ? "dashboard-stage-current" : undefined}>
                <span className="dashboard-stage-mark">{done ? "✓" : current ? "●" : "○"}</span> {stageLabel(stage, props.localSource)}{" "}
                <span className="dashboard-stage-percent">{Math.round(percent)}%</span>
              </li>
            );
          })}
        </ul>
      </details>
      <div className="modal-actions">
        <button type="button" className="button-primary" data-autofocus="" onClick={props.onClose}>
          Tutup
        </button>
      </div>
    </Modal>
  );
}
