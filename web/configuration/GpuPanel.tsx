// "Akselerasi Perangkat": the device card with live load, the compute choices, the storage need,
// the self-test, the GPU tool list with install, repair, removal and progress. The host and the
// worker do the work (`gpuActions`); the cards are in `GpuCards`, the window-long upkeep in
// `gpuUpkeep`.
import { backendWords } from "../common/backendWords";
import { useId } from "react";
import { VideoEncoderPicker, GpuStrictNotice } from "../common/controls/Pickers";
import { useShell } from "../common/shellContext";
import { useDashboardSnapshot } from "../common/queue/dashboardRuntime";
import { byteText, missingTools, shownGpu, storageNeedMb, type GpuSetup } from "./gpuRules";
import { useGpuPanel } from "./gpuPanelStore";
import { gpuActions, useGpuMetrics } from "./gpuActions";
import { DeviceCard, ToolRow } from "./GpuCards";

export function GpuPanel() {
  const shell = useShell();
  const { settings, setSettingsField, gpuTools, setGpuTools, page } = shell;
  const panel = useGpuPanel();
  const { engine } = useDashboardSnapshot();
  const queueRuns = engine.busy;
  const setup = gpuTools as GpuSetup | null;
  const gpu = shownGpu(setup, settings.gpu_index);
  const diagnostics = setup?.diagnostics ?? null;
  const tools = setup?.tools ?? [];
  const missing = missingTools(setup);
  const needMb = storageNeedMb(setup);
  const freeBytes = Number(setup?.disk_free_bytes ?? 0);
  const titleId = useId();
  const toolBusy = panel.busy !== null;
  const nvenc = settings.video_encoder === "nvenc";

  useGpuMetrics({ gpuTools, setGpuTools, page, gpuIndex: settings.gpu_index });

  const { installOne, installAll, remove, cancel, runDetect, selfTest, report } = gpuActions(shell, missing);

  const gpus = (setup?.gpus ?? []).filter((entry) => typeof entry?.index === "number");
  const visionBackend = diagnostics?.vision_backend;
  return (
    <section className="panel configuration-section" data-categories="gpu" aria-labelledby={titleId}>
      <div className="configuration-section-head">
        <div>
          <h2 id={titleId}>Akselerasi Perangkat</h2>
          <p className="section-label">GPU, driver, runtime, dan model</p>
          <p>{setup?.message || "Mendeteksi GPU dan tool yang kompatibel..."}</p>
        </div>
        <div className="configuration-actions">
          <button type="button" className="button-secondary" disabled={panel.detecting || toolBusy || queueRuns} onClick={runDetect}>
            {panel.detecting ? "Mendeteksi..." : "Deteksi Perangkat"}
          </button>
          <button type="button" className="button-secondary" disabled={panel.testing || toolBusy || queueRuns} onClick={selfTest}>
            {panel.testing ? "Menguji..." : "Self-Test Perangkat"}
          </button>
          <button type="button" className="button-secondary" disabled={panel.testing || queueRuns} onClick={() => void report()}>
            Diagnostik
          </button>
          {toolBusy && (
            <button type="button" className="button-quiet" onClick={cancel}>
              Batalkan Unduhan
            </button>
          )}
          <button
            type="button"
            className="button-primary"
            disabled={toolBusy || queueRuns || missing.length === 0}
            onClick={() => void installAll()}
          >
            {panel.busy === "all" ? "Mengunduh..." : "Unduh Semua"}
          </button>
        </div>
      </div>
      <DeviceCard gpu={gpu} />
      <div className="configuration-grid">
        <label className="setting-field">
          <span className="field-label">GPU</span>
          <select
            className="setting-select"
            value={settings.gpu_index}
            onChange={(e) => setSettingsField("gpu_index", Number(e.target.value))}
          >
            {gpus.length === 0 ? (
              <option value={0}>GPU utama / CPU</option>
            ) : (
              gpus.map((entry) => <option key={entry.index} value={entry.index}>{`${entry.index}: ${entry.name ?? ""}`}</option>)
            )}
          </select>
        </label>
        <label className="setting-field">
          <span className="field-label">Transkripsi</span>
          <select
            className="setting-select"
            value={settings.compute_backend}
            disabled={nvenc}
            onChange={(e) => setSettingsField("compute_backend", e.target.value)}
          >
            <option value="auto">Auto</option>
            <option value="cuda" disabled={String(gpu?.vendor ?? "").toLowerCase() !== "nvidia"}>
              CUDA
            </option>
            <option value="cpu">CPU</option>
          </select>
        </label>
        <label className="setting-field">
          <span className="field-label">Vision</span>
          <select
            className="setting-select"
            value={settings.vision_backend}
            disabled={nvenc}
            onChange={(e) => setSettingsField("vision_backend", e.target.value)}
          >
            <option value="auto">Auto</option>
            <option value="cuda" disabled={visionBackend !== "cuda"}>
              CUDA
            </option>
            <option value="opencl" disabled={visionBackend !== "opencl"}>
              OpenCL
            </option>
            <option value="cpu">CPU</option>
          </select>
        </label>
        <VideoEncoderPicker
          value={settings.video_encoder}
          diagnostics={diagnostics}
          onChange={(value) => setSettingsField("video_encoder", value)}
        />
        <label className="setting-field">
          <span className="field-label">Model Whisper</span>
          <select
            className="setting-select"
            value={settings.whisper_model}
            onChange={(e) => setSettingsField("whisper_model", e.target.value)}
          >
            <option value="auto">Auto rekomendasi</option>
            <option value="small">Small · ~500 MB</option>
            <option value="medium">Medium · ~1.5 GB</option>
            <option value="large-v3">Large-v3 · ~3.1 GB</option>
          </select>
        </label>
        <label className="setting-field">
          <span className="field-label">Deteksi Topik</span>
          <select className="setting-select" value={settings.topic_model} onChange={(e) => setSettingsField("topic_model", e.target.value)}>
            <option value="minilm">MiniLM Multibahasa · ~129 MB</option>
            <option value="indo-e5">Indo-E5 (Bahasa Indonesia) · ~129 MB</option>
          </select>
        </label>
        <label className="setting-field">
          <span className="field-label">Preset GPU</span>
          <select className="setting-select" value={settings.gpu_preset} onChange={(e) => setSettingsField("gpu_preset", e.target.value)}>
            <option value="memory">Hemat VRAM</option>
            <option value="balanced">Seimbang</option>
            <option value="quality">Kualitas Maksimal</option>
          </select>
        </label>
      </div>
      <GpuStrictNotice
        encoder={settings.video_encoder}
        subtitleMode={settings.subtitle_mode}
        brandName={settings.brand_name}
        brandLogo={settings.brand_logo}
        sourceCredit={settings.brand_source_credit}
      />
      <p className="configuration-note">
        Deteksi Topik memilih model yang memotong transkrip menjadi topik; model Bahasa Indonesia lebih tepat untuk konten lokal.
      </p>
      {setup && (
        <p className={needMb * 1024 * 1024 > freeBytes ? "configuration-warning" : "configuration-note"}>
          {["Lokasi: ", setup.download_location ?? "", " · ", "Butuh ~", `${Math.round(needMb)}`, " MB · kosong ", byteText(freeBytes)]}
        </p>
      )}
      {(panel.benchmark?.tests ?? []).length > 0 && (
        <ul className="gpu-tests">
          {(panel.benchmark?.tests ?? []).map((test, index) => (
            <li key={test.id ?? index} className={test.passed ? "gpu-test-passed" : "gpu-test-failed"}>
              <strong>{test.name}</strong> <span>{backendWords(test.backend)}</span> <span>{test.message}</span>
            </li>
          ))}
        </ul>
      )}
      {tools.length === 0 ? (
        <div className="gpu-tools-empty">
          <p className="section-label">GPU</p>
          <p>Tidak ada tool GPU</p>
          <p>Mode CPU tetap berjalan.</p>
        </div>
      ) : (
        <ul className="gpu-tools">
          {tools.map((tool) => (
            <ToolRow
              key={tool.id}
              tool={tool}
              busyTool={panel.busy}
              queueRuns={queueRuns}
              onInstall={(force) => installOne(tool, force)}
              onRemove={() => remove(tool)}
            />
          ))}
        </ul>
      )}
    </section>
  );
}
