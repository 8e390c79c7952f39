// The GPU panel's records as the host sends them and the rules that turn them into settings:
// the reconciliation of the saved settings with what the machine can do, the self-test's
// recommendation, and the byte and speed texts.
import { withSettingsField, type StoredJobOptions } from "../common/jobOptions";

export interface GpuEntry {
  index?: number;
  vendor?: string;
  name?: string;
  available?: boolean;
  driver_version?: string | null;
  memory_total_mb?: number | null;
  memory_free_mb?: number | null;
  temperature_c?: number | null;
  utilization?: number | null;
  encoder_utilization?: number | null;
  power_w?: number | null;
}

export interface GpuDiagnostics {
  speech_backend?: string;
  vision_backend?: string;
  video_encoder?: { label?: string; hardware?: boolean; reason?: string } | null;
  video_encoders?: Array<{ id?: string; available?: boolean }> | null;
  gpu?: GpuEntry | null;
  gpus?: GpuEntry[] | null;
  disk_free_bytes?: number;
}

export interface GpuTool {
  id: string;
  name?: string;
  description?: string;
  recommended?: boolean;
  supported?: boolean;
  downloadable?: boolean;
  installed?: boolean;
  status?: string;
  estimated_size_mb?: number;
  integrity?: unknown;
  version?: string | null;
  update_available?: boolean;
  latest_version?: string | null;
  reason?: string | null;
  location?: string | null;
  action_url?: string | null;
}

export interface GpuSetup {
  diagnostics?: GpuDiagnostics | null;
  gpu?: GpuEntry | null;
  gpus?: GpuEntry[] | null;
  tools?: GpuTool[] | null;
  all_ready?: boolean;
  message?: string;
  download_location?: string;
  disk_free_bytes?: number;
}

export interface ToolProgress {
  tool_id: string;
  progress: number;
  message: string;
  speed_bps?: number;
}

export interface BenchmarkResult {
  recommended?: { backend?: string; encoder?: string; model?: string; preset?: string } | null;
  tests?: Array<{ id?: string; name?: string; passed?: boolean; backend?: string; message?: string }> | null;
}

const MIB = 1024 * 1024;

export { formatBytes as byteText } from "../common/format";

export function speedText(bytesPerSecond: number): string {
  if (bytesPerSecond >= MIB) return `${(bytesPerSecond / MIB).toFixed(1)} MB/s`;
  return `${Math.round(bytesPerSecond / 1024)} KB/s`;
}

/** The GPU the settings point at, else the setup's own. */
export function shownGpu(setup: GpuSetup | null, gpuIndex: number): GpuEntry | null {
  return (setup?.gpus ?? []).find((entry) => entry?.index === gpuIndex) ?? setup?.gpu ?? null;
}

/** Supported, downloadable tools that are not installed, in list order. */
export function missingTools(setup: GpuSetup | null): GpuTool[] {
  return (setup?.tools ?? []).filter((tool) => tool.supported === true && tool.downloadable === true && tool.installed !== true);
}

/** The megabytes the missing tools need. */
export function storageNeedMb(setup: GpuSetup | null): number {
  return missingTools(setup).reduce((sum, tool) => sum + (Number(tool.estimated_size_mb) || 0), 0);
}

/**
 * The settings corrected for what the diagnostics report, or null when nothing differs: a GPU
 * backend the machine lacks, an encoder it does not offer and a GPU index it does not have go
 * back to automatic choices.
 */
export function reconcileSettings(settings: StoredJobOptions, diagnostics: GpuDiagnostics | null | undefined): StoredJobOptions | null {
  if (!diagnostics) return null;
  const next: StoredJobOptions = { ...settings };
  const vendor = String(diagnostics.gpu?.vendor ?? "").toLowerCase();
  const vision = diagnostics.vision_backend;
  if (next.compute_backend === "cuda" && vendor !== "nvidia") next.compute_backend = "auto";
  if ((next.vision_backend === "cuda" && vision !== "cuda") || (next.vision_backend === "opencl" && vision !== "opencl")) {
    next.vision_backend = "auto";
  }
  if (next.video_encoder !== "auto" && next.video_encoder !== "cpu") {
    const offered = (diagnostics.video_encoders ?? []).some((entry) => entry?.id === next.video_encoder && entry.available === true);
    if (!offered || (next.video_encoder === "nvenc" && vision !== "cuda")) next.video_encoder = "auto";
  }
  const indexes = (diagnostics.gpus ?? []).map((entry) => entry?.index).filter((index): index is number => typeof index === "number");
  if (!indexes.includes(next.gpu_index)) next.gpu_index = indexes[0] ?? 0;
  const changed = (["compute_backend", "vision_backend", "video_encoder", "gpu_index"] as const).some(
    (field) => next[field] !== settings[field],
  );
  return changed ? next : null;
}

/** The self-test's recommendation applied to the settings in one change. */
export function settingsFromBenchmark(settings: StoredJobOptions, result: BenchmarkResult): StoredJobOptions {
  const recommended = result.recommended ?? {};
  let next: StoredJobOptions = { ...settings };
  if (recommended.backend) next.compute_backend = recommended.backend as StoredJobOptions["compute_backend"];
  if (recommended.encoder === "nvenc") next.vision_backend = "cuda";
  if (recommended.model) next.whisper_model = recommended.model;
  if (recommended.preset) next.gpu_preset = recommended.preset;
  if (recommended.encoder) next = withSettingsField(next, "video_encoder", recommended.encoder);
  return next;
}
