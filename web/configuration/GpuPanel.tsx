// "Akselerasi Perangkat": the device card with live load, the compute choices, the storage need,
// the self-test, the GPU tool list with install, repair, removal and progress; and the
// diagnostics summary "Runtime dan perangkat". The host and the worker do the work; a command the
// host refuses shows the host's text with the operation's prefix.
import { useEffect, useId, useRef } from "react";
import { errorText } from "../common/format";
import { VideoEncoderPicker, GpuStrictNotice } from "../common/controls/Pickers";
import { invoke, openUrl, revealInFileManager } from "../host";
import { useShell, type GpuToolsAnswer } from "../common/shellContext";
import { useDashboardSnapshot } from "../common/queue/dashboardRuntime";
import {
  byteText,
  missingTools,
  reconcileSettings,
  settingsFromBenchmark,
  shownGpu,
  speedText,
  storageNeedMb,
  type BenchmarkResult,
  type GpuEntry,
  type GpuSetup,
  type GpuTool,
} from "./gpuRules";
import { dropToolProgress, progressFromEvent, setToolProgress, updateGpuPanel, useGpuPanel, gpuPanelState } from "./gpuPanelStore";

export const METRICS_INTERVAL_MS = 3000;

const asSetup = (answer: GpuToolsAnswer | null) => answer as GpuSetup | null;

/**
 * The window-long part of the panel (called once by the main window): progress events, and the
 * correction of the settings whenever new diagnostics arrive.
 */
export function useGpuSettingsUpkeep(): void {
  const shell = useShell();
  const { onHostEvent, gpuTools, replaceSettings, settings } = shell;
  useEffect(
    () =>
      onHostEvent("gpu-tool-progress", (event) => {
        const record = progressFromEvent(event.payload);
        if (record) setToolProgress(record);
      }),
    [onHostEvent],
  );
  const diagnostics = asSetup(gpuTools)?.diagnostics ?? null;
  useEffect(() => {
    const corrected = reconcileSettings(settings, diagnostics);
    if (corrected) replaceSettings(corrected);
    // Only new diagnostics start a correction; a settings change alone does not.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [diagnostics]);
}

function detect(setGpuTools: (answer: GpuToolsAnswer | null) => void): Promise<GpuSetup> {
  updateGpuPanel({ detecting: true });
  return invoke("get_gpu_tools")
    .then((answer) => {
      const setup = (answer && typeof answer === "object" ? answer : {}) as GpuSetup;
      setGpuTools(setup as GpuToolsAnswer);
      return setup;
    })
    .finally(() => updateGpuPanel({ detecting: false }));
}

function memoryText(gpu: GpuEntry | null): string | null {
  if (gpu?.memory_total_mb == null || gpu.memory_free_mb == null || !(gpu.memory_total_mb > 0)) return null;
  return `${gpu.memory_free_mb}/${gpu.memory_total_mb} MB VRAM`;
}

function DeviceCard({ gpu: entry }: { gpu: GpuEntry | null }) {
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

export function GpuPanel() {
  const shell = useShell();
  const { settings, setSettingsField, replaceSettings, showError, showNotice, gpuTools, setGpuTools, page } = shell;
  const panel = useGpuPanel();
  const { engine } = useDashboardSnapshot();
  const queueRuns = engine.busy;
  const setup = asSetup(gpuTools);
  const gpu = shownGpu(setup, settings.gpu_index);
  const diagnostics = setup?.diagnostics ?? null;
  const tools = setup?.tools ?? [];
  const missing = missingTools(setup);
  const needMb = storageNeedMb(setup);
  const freeBytes = Number(setup?.disk_free_bytes ?? 0);
  const titleId = useId();
  const toolBusy = panel.busy !== null;
  const nvenc = settings.video_encoder === "nvenc";

  const gpuToolsRef = useLatest(gpuTools);

  // Live figures while the page shows and a GPU is present, one request at a time.
  const gpuPresent = setup?.gpu?.available === true;
  useEffect(() => {
    if (!gpuPresent || page !== "configuration") return;
    let stopped = false;
    let timer = 0;
    const poll = () => {
      invoke("get_gpu_metrics")
        .then((answer) => {
          if (stopped || !answer || typeof answer !== "object") return;
          const metrics = answer as { gpu?: GpuEntry | null; gpus?: GpuEntry[] | null };
          const list = Array.isArray(metrics.gpus) ? metrics.gpus : [];
          const chosen = list.find((entry) => entry?.index === settings.gpu_index) ?? metrics.gpu ?? null;
          const latest = asSetup(gpuToolsRef.current);
          if (!latest) return;
          setGpuTools({
            ...latest,
            gpu: chosen ?? latest.gpu,
            gpus: list,
            diagnostics: latest.diagnostics ? { ...latest.diagnostics, gpu: chosen ?? latest.diagnostics.gpu, gpus: list } : latest.diagnostics,
          } as GpuToolsAnswer);
        })
        .catch(() => {})
        .finally(() => {
          if (!stopped) timer = window.setTimeout(poll, METRICS_INTERVAL_MS);
        });
    };
    poll();
    return () => {
      stopped = true;
      window.clearTimeout(timer);
    };
  }, [gpuPresent, page, settings.gpu_index, setGpuTools, gpuToolsRef]);

  const install = async (tool: GpuTool, force: boolean, ownMessages: boolean): Promise<boolean> => {
    updateGpuPanel((current) => ({ busy: ownMessages ? tool.id : current.busy }));
    setToolProgress({ tool_id: tool.id, progress: 0, message: "Menyiapkan unduhan" });
    try {
      await invoke("install_gpu_tool", { toolId: tool.id, force });
      if (ownMessages) {
        await detect(setGpuTools).catch(() => {});
        showNotice(force ? "Tool GPU selesai diperbaiki dan diverifikasi ulang." : "Tool GPU selesai dipasang. Pembukaan berikutnya memakai file lokal.");
      }
      return true;
    } catch (failure) {
      const text = errorText(failure);
      const record = gpuPanelState().progress[tool.id];
      setToolProgress({ tool_id: tool.id, progress: record?.progress ?? 0, message: `Gagal: ${text}`, speed_bps: 0 });
      showError(`${force ? "Perbaikan tool GPU gagal: " : "Pemasangan tool GPU gagal: "}${text}`);
      return false;
    } finally {
      if (ownMessages) updateGpuPanel({ busy: null });
    }
  };

  const installOne = (tool: GpuTool, force: boolean) => {
    showError(null);
    void install(tool, force, true);
  };

  const installAll = async () => {
    showError(null);
    updateGpuPanel({ busy: "all" });
    try {
      for (const tool of missing) {
        if (!(await install(tool, false, false))) return;
      }
      await detect(setGpuTools).catch(() => {});
      showNotice("Semua tool GPU selesai dipasang dan tersimpan lokal.");
    } finally {
      updateGpuPanel({ busy: null });
    }
  };

  const remove = (tool: GpuTool) => {
    showError(null);
    invoke("remove_gpu_tool", { toolId: tool.id })
      .then(async () => {
        dropToolProgress(tool.id);
        await detect(setGpuTools).catch(() => {});
        showNotice("Tool GPU dihapus dari penyimpanan lokal.");
      })
      .catch((failure) => showError(`Tool GPU gagal dihapus: ${errorText(failure)}`));
  };

  const cancel = () => {
    invoke("cancel_gpu_tool").catch(() => {});
    updateGpuPanel({ busy: null });
    showNotice("Unduhan GPU dibatalkan.");
  };

  const runDetect = () => {
    detect(setGpuTools)
      .then(() => showError(null))
      .catch((failure) => showError(`Deteksi GPU gagal: ${errorText(failure)}`));
  };

  const selfTest = () => {
    showError(null);
    updateGpuPanel({ testing: true });
    invoke("run_gpu_benchmark")
      .then((answer) => {
        const result = (answer && typeof answer === "object" ? answer : {}) as BenchmarkResult;
        updateGpuPanel({ benchmark: result });
        replaceSettings(settingsFromBenchmark(settings, result));
        showNotice("Self-test selesai. Rekomendasi GPU diterapkan.");
      })
      .catch((failure) => showError(`Self-test GPU gagal: ${errorText(failure)}`))
      .finally(() => updateGpuPanel({ testing: false }));
  };

  const report = async () => {
    showError(null);
    updateGpuPanel({ testing: true });
    try {
      const fresh = await detect(setGpuTools);
      const benchmark = ((await invoke("run_gpu_benchmark")) ?? {}) as BenchmarkResult;
      updateGpuPanel({ benchmark });
      const path = await invoke("save_diagnostics_report", {
        report: { createdAt: new Date().toISOString(), system: fresh.diagnostics ?? null, setup: fresh, benchmark, settings },
      });
      const shown = typeof path === "string" ? path : "";
      showNotice(`Laporan diagnostik disimpan: ${shown}`);
      if (shown) revealInFileManager(shown).catch(() => {});
    } catch (failure) {
      showError(`Diagnostik gagal: ${errorText(failure)}`);
    } finally {
      updateGpuPanel({ testing: false });
    }
  };

  const gpus = (setup?.gpus ?? []).filter((entry) => typeof entry?.index === "number");
  const visionBackend = diagnostics?.vision_backend;
  return (
    <section className="panel configuration-section gpu-panel" data-categories="gpu" aria-labelledby={titleId}>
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
          <select className="setting-select" value={settings.gpu_index} onChange={(e) => setSettingsField("gpu_index", Number(e.target.value))}>
            {gpus.length === 0 ? (
              <option value={0}>GPU utama / CPU</option>
            ) : (
              gpus.map((entry) => (
                <option key={entry.index} value={entry.index}>{`${entry.index}: ${entry.name ?? ""}`}</option>
              ))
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
        <VideoEncoderPicker value={settings.video_encoder} diagnostics={diagnostics} onChange={(value) => setSettingsField("video_encoder", value)} />
        <label className="setting-field">
          <span className="field-label">Model Whisper</span>
          <select className="setting-select" value={settings.whisper_model} onChange={(e) => setSettingsField("whisper_model", e.target.value)}>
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
              <strong>{test.name}</strong> <span>{String(test.backend ?? "").toUpperCase()}</span> <span>{test.message}</span>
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

function useLatest<T>(value: T): { current: T } {
  const ref = useRef(value);
  ref.current = value;
  return ref;
}

function ToolRow(props: { tool: GpuTool; busyTool: string | null; queueRuns: boolean; onInstall(force: boolean): void; onRemove(): void }) {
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
          <button type="button" className="button-secondary" disabled={busyTool !== null || queueRuns} onClick={() => props.onInstall(true)}>
            {["Perbarui ke", " ", tool.latest_version]}
          </button>
        )}
        {tool.downloadable && tool.installed && (
          <>
            <button type="button" className="button-secondary" disabled={busyTool !== null || queueRuns} onClick={() => props.onInstall(true)}>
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
  const diagnostics = asSetup(gpuTools)?.diagnostics ?? null;
  const gpu = diagnostics?.gpu ?? null;
  const titleId = useId();
  const encoder = diagnostics?.video_encoder;
  const cards: Array<[string, string]> = [
    ["Speech backend", diagnostics?.speech_backend ? diagnostics.speech_backend.toUpperCase() : "..."],
    ["Vision backend", diagnostics?.vision_backend ? diagnostics.vision_backend.toUpperCase() : "..."],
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
    <section className="panel configuration-section diagnostics-summary" data-categories="gpu" aria-labelledby={titleId}>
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

/** Rendered once inside the main window's shell: keeps the GPU settings upkeep running. */
export function GpuSettingsUpkeep() {
  useGpuSettingsUpkeep();
  return null;
}
