// The GPU panel's cards: the device with its live load, one GPU tool with its progress, and the
// diagnostics summary "Runtime dan perangkat".
import { backendWords } from "../common/backendWords";
import { useId } from "react";
import { useShell } from "../common/shellContext";
import { openUrl } from "../host";
import { byteText, speedText, type GpuEntry, type GpuSetup, type GpuTool } from "./gpuRules";
import { useGpuPanel } from "./gpuPanelStore";

function memoryText(gpu: GpuEntry | null): string | null {
  if (gpu?.memory_total_mb == null || gpu.memory_free_mb == null || !(gpu.memory_total_mb > 0)) return null;
  return `${gpu.memory_free_mb}/${gpu.memory_total_mb} MB VRAM`;
}

export function DeviceCard({ gpu: entry }: { gpu: GpuEntry | null }) {
  // Without a GPU the worker still reports an entry: not available, vendor "none", no memory.
  const gpu = entry && entry.available !== false ? entry : null;
  const memory = memoryText(gpu);
  const details: string[] = [];
  if (gpu?.driver_version) details.push("Driver", " ", gpu.driver_version, " · ");
  details.push(memory ?? "Mode CPU tersedia");
  if (gpu?.temperature_c != null) details.push(" · ", `${gpu.temperature_c}°C`);
  return (
    <div className="gpu-device-card">
      <p className="section-label">{gpu?.vendor ? gpu.vendor.toUpperCase() : "GPU"}</p>
      <h3>{gpu?.name || "GPU tidak terdeteksi"}</h3>
      <p>{details}</p>
      {gpu?.available && (
        <p className="gpu-live">
          {[`${gpu.utilization ?? 0}`, "% GPU", " · ", `${gpu.encoder_utilization ?? 0}`, "% encoder · "]}
          {gpu.power_w != null ? [`${Math.round(gpu.power_w)}`, " W"] : "daya n/a"}
        </p>
      )}
    </div>
  );
}

export function ToolRow(props: {
  tool: GpuTool;
  busyTool: string | null;
  queueRuns: boolean;
  onInstall(force: boolean): void;
  onRemove(): void;
}) {
  const { tool, busyTool, queueRuns } = props;
  const progress = useGpuPanel().progress[tool.id];
  const busy = busyTool === tool.id || (busyTool === "all" && progress !== undefined && progress.progress < 100);
  const state = tool.installed
    ? "Siap"
    : tool.downloadable
      ? `${Math.round(Number(tool.estimated_size_mb) || 0)} MB`
      : tool.status === "driver-required"
        ? "Driver bermasalah"
        : "Tidak didukung";
  const percent = Math.min(100, Math.max(0, progress?.progress ?? 0));
  return (
    <li className="gpu-tool" data-tool={tool.id}>
      <div className="gpu-tool-head">
        <strong>{tool.name ?? tool.id}</strong>
        {tool.recommended && <span className="pill">Rekomendasi</span>}
        <span className="gpu-tool-state">{state}</span>
        {tool.integrity != null && <span>{String(tool.integrity)}</span>}
        {tool.version && <span>{`v${tool.version}`}</span>}
        {tool.update_available && tool.latest_version && <span>{["Pembaruan ", tool.latest_version]}</span>}
      </div>
      {tool.description && <p>{tool.description}</p>}
      {tool.reason && <p className="configuration-note">{tool.reason}</p>}
      {tool.location && <p className="configuration-note">{tool.location}</p>}
      {progress && (
        <div className="gpu-tool-progress">
          <p>
            {progress.message.startsWith("Gagal: ") ? ["Gagal:", " ", progress.message.slice(7)] : progress.message}
            {progress.speed_bps ? ` · ${speedText(progress.speed_bps)}` : ""} {`${Math.round(percent)}%`}
          </p>
          <progress className="progress-track" max={100} value={percent} aria-label="Progress unduhan komponen GPU" />
        </div>
      )}
      <div className="configuration-actions">
        {tool.action_url && !tool.installed && (
          <button type="button" className="button-quiet" onClick={() => openUrl(tool.action_url!).catch(() => {})}>
            Perbarui Driver
          </button>
        )}
        {tool.downloadable && !tool.installed && (
          <button
            type="button"
            className="button-secondary"
            disabled={tool.supported !== true || busyTool !== null || queueRuns}
            onClick={() => props.onInstall(false)}
          >
            {busy ? "Mengunduh..." : progress ? "Ulangi" : "Unduh"}
          </button>
        )}
        {tool.installed && tool.update_available && tool.latest_version && (
          <button
            type="button"
            className="button-secondary"
            disabled={busyTool !== null || queueRuns}
            onClick={() => props.onInstall(true)}
          >
            {["Perbarui ke", " ", tool.latest_version]}
          </button>
        )}
        {tool.downloadable && tool.installed && (
          <>
            <button
              type="button"
              className="button-secondary"
              disabled={busyTool !== null || queueRuns}
              onClick={() => props.onInstall(true)}
            >
              Perbaiki / Perbarui
            </button>
            <button type="button" className="button-quiet" disabled={busyTool !== null} onClick={props.onRemove}>
              Hapus
            </button>
          </>
        )}
      </div>
    </li>
  );
}

/** "Diagnostik" — "Runtime dan perangkat". */
export function DiagnosticsSummary() {
  const { gpuTools, dependencyStatus } = useShell();
  const diagnostics = (gpuTools as GpuSetup | null)?.diagnostics ?? null;
  const gpu = diagnostics?.gpu ?? null;
  const titleId = useId();
  const encoder = diagnostics?.video_encoder;
  const cards: Array<[string, string]> = [
    ["Speech backend", backendWords(diagnostics?.speech_backend)],
    ["Vision backend", backendWords(diagnostics?.vision_backend)],
    ["Video encoder", encoder?.label ?? "..."],
    ["GPU", gpu?.name || "Tidak terdeteksi"],
    ["GPU memory", gpu?.memory_total_mb != null && gpu.memory_free_mb != null ? `${gpu.memory_free_mb} / ${gpu.memory_total_mb} MB` : "-"],
    ["Disk kosong", byteText(Number(diagnostics?.disk_free_bytes ?? 0))],
    ["Encoder status", encoder?.hardware ? "GPU aktif" : encoder?.reason || "CPU aktif"],
  ];
  const marks: Array<[string, boolean]> = [
    ["Worker", dependencyStatus.worker],
    ["FFmpeg", dependencyStatus.ffmpeg],
    ["FFprobe", dependencyStatus.ffprobe],
    ["Storage", dependencyStatus.writable_directories],
  ];
  return (
    <section className="panel configuration-section" data-categories="gpu" aria-labelledby={titleId}>
      <h2 id={titleId}>Diagnostik</h2>
      <p className="section-label">Runtime dan perangkat</p>
      <dl className="diagnostics-cards">
        {cards.map(([label, value]) => (
          <div key={label}>
            <dt>{label}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
      <ul className="dependency-marks">
        {marks.map(([label, ready]) => (
          <li key={label} data-ready={ready ? "true" : "false"}>
            {[ready ? "✓ " : "✗ ", label]}
          </li>
        ))}
      </ul>
    </section>
  );
}
