// "Detail proses": the display stage, progress, estimates, resources, source and activity.
import { useId } from "react";
import { Modal } from "../common/modal";
import { invoke } from "../host";
import { KNOWN_STAGES, formatPlainDuration, formatRemaining, formatSpeed, stageLabel } from "./formats";
import { downloadSummary, runningDownload, STALL_MS, type DisplayFigures } from "./dashboardView";
import type { EngineSnapshot } from "./queueEngine";
import type { ProgressState } from "./progressModel";

const TASKS: Record<string, [string, string, string]> = {
  validating_url: ["Memeriksa <t>", "", ""],
  downloading: ["Mengunduh <t>", "", ""],
  extracting_audio: ["", "Ekstraksi audio <t>", ""],
  transcribing: ["", "Transkripsi <t>", "Transkripsi <t>"],
  detecting_faces: ["", "Tracking dan keputusan <t>", "Decode dan vision <t>"],
  selecting_clips: ["", "Memilih momen <t>", ""],
  rendering: ["", "Audio/subtitle <t>", "Decode, compose, encode <t>"],
};

export interface Resources {
  cpu: number;
  gpu: { available: boolean; utilization: number } | null;
}

function ResourceRow(props: { name: string; bar: number; value: string; task: string }) {
  return (
    <div className="resource-row">
      <span className="resource-name">{props.name}</span>
      <progress max={100} value={Math.min(100, Math.max(0, props.bar))} aria-label={props.name} />
      <span className="resource-value">{props.value}</span>
      <span className="resource-task">{props.task || "menganggur"}</span>
    </div>
  );
}

export function ResourcePanel(props: { engine: EngineSnapshot; progress: ProgressState; figures: DisplayFigures; resources: Resources; now: number }) {
  const { engine, progress, figures, resources, now } = props;
  const running = engine.queue.find((item) => item.status === "running");
  const download = runningDownload(engine);
  const target = running?.label ?? download?.label ?? "video";
  const [netTask, cpuTask, gpuTask] = (TASKS[figures.stage] ?? ["", "", ""]).map((task) => task.replace("<t>", target));
  let netValue = "idle";
  let netBar = 0;
  if (download) {
    netValue = now - download.updatedAt > STALL_MS ? "macet?" : download.speed > 0 ? formatSpeed(download.speed) : `${Math.round(download.progress)}%`;
    netBar = download.progress;
  } else if (figures.stage === "downloading") {
    const last = progress.lastDownloadingAt ?? 0;
    netValue = now - last > STALL_MS ? "macet?" : formatSpeed(progress.download.speed);
    netBar = progress.download.total > 0 ? (progress.download.downloaded / progress.download.total) * 100 : 0;
  } else {
    const ready = Object.values(engine.prefetch).filter(
      (entry) => entry.state === "done" && engine.queue.find((item) => item.id === entry.itemId)?.status === "waiting",
    ).length;
    if (ready > 0) netValue = `${ready} siap`;
  }
  const gpu = resources.gpu;
  return (
    <div className="resource-panel">
      <ResourceRow name="JARINGAN" bar={netBar} value={netValue} task={download?.message || downloadSummary(engine) || netTask} />
      <ResourceRow name="CPU" bar={resources.cpu} value={`${Math.round(resources.cpu)}%`} task={cpuTask} />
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
  let side = "";
  if (figures.stage === "downloading") {
    const last = download ? download.updatedAt : (progress.lastDownloadingAt ?? now);
    const since = Math.floor((now - last) / 1000);
    if (now - last > STALL_MS) side = `Belum ada pergerakan ${since}dtk`;
    else {
      const speed = download ? download.speed : progress.download.speed;
      const eta = download ? download.eta : progress.download.eta;
      side = formatSpeed(speed) + (eta > 0 ? ` · ${formatRemaining(eta)}` : "");
    }
  } else if (busy && progress.stageEstimate !== null) {
    side = formatRemaining(progress.stageEstimate);
  }
  const stageIndex = KNOWN_STAGES.indexOf(progress.stage as (typeof KNOWN_STAGES)[number]);
  const lines = progress.activityLines.slice(-4);
  return (
    <Modal kind="process-details" onEscape={props.onClose} labelledBy={titleId} className="process-details-dialog">
      <p className="section-label">Proses</p>
      <h2 id={titleId}>{figures.idle ? "Belum ada proses" : stageLabel(figures.stage, props.localSource)}</h2>
      {!figures.idle && <p className="process-percent">{Math.round(figures.progress)}%</p>}
      <progress max={100} value={figures.idle ? 0 : figures.progress} aria-label="Progress proses" />
      <p>
        {line}{" "}
        {side && (
          <span title={side.startsWith("Belum ada pergerakan") ? "Worker tidak melaporkan kemajuan -- koneksi bisa jadi menggantung, bukan cuma lambat." : undefined}>
            {side}
          </span>
        )}
      </p>
      {busy && !download && (figures.jobEstimate !== null || figures.queueEstimate !== null) && (
        <p>
          {figures.jobEstimate !== null && `Sisa video ini ${formatPlainDuration(figures.jobEstimate)}`}
          {figures.waiting > 0 && figures.queueEstimate !== null &&
            ` Seluruh antrean ${formatPlainDuration(figures.queueEstimate)} (${figures.waiting + 1} video)`}
        </p>
      )}
      {busy && <ResourcePanel engine={engine} progress={progress} figures={figures} resources={props.resources} now={now} />}
      {progress.smartLayoutProgress > 0 && (
        <div>
          <p>
            Smart Layout paralel {Math.round(progress.smartLayoutProgress)}%
          </p>
          <progress max={100} value={progress.smartLayoutProgress} aria-label="Smart Layout paralel" />
          <p>{progress.smartLayoutMessage}</p>
        </div>
      )}
      {progress.sourceLocation && (
        <p>
          {progress.sourceLocation.temporary ? "Cache sumber" : "Lokasi video sumber"}: {progress.sourceLocation.path}{" "}
          <button type="button" className="button-small" onClick={() => invoke("open_desktop_path", { path: progress.sourceLocation!.path, reveal: true }).catch(() => {})}>
            Folder
          </button>
        </p>
      )}
      <h3>Aktivitas</h3>
      {lines.length === 0 ? (
        <p>Belum ada proses berjalan.</p>
      ) : (
        <ul className="activity-lines">
          {lines.map((entry, index) => (
            <li key={index} className={index === lines.length - 1 ? "activity-active" : undefined}>
              {`› ${entry}`}
            </li>
          ))}
        </ul>
      )}
      <details>
        <summary>Detail semua tahap</summary>
        <ul>
          {KNOWN_STAGES.filter((stage) => stage !== "completed").map((stage, index) => {
            const done = !download && (progress.stage === "completed" || (stageIndex >= 0 && index < stageIndex));
            const current = figures.stage === stage;
            const percent = done ? 100 : stage === "downloading" && download ? download.progress : progress.stageProgress[stage];
            return (
              <li key={stage}>
                {done ? "✓" : current ? "●" : "○"} {stageLabel(stage, props.localSource)} {Math.round(percent)}%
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
