// What the GPU panel asks of the host: detection, the live figures while the page shows, tool
// installation, repair and removal, the self-test and the diagnostics report. A refused command
// shows the host's text with the operation's prefix.
import { useEffect, useRef } from "react";
import { errorText } from "../common/format";
import type { StoredJobOptions } from "../common/jobOptions";
import type { PageId } from "../common/pageIds";
import type { GpuToolsAnswer } from "../common/shellContext";
import { invoke, revealInFileManager } from "../host";
import { settingsFromBenchmark, type BenchmarkResult, type GpuEntry, type GpuSetup, type GpuTool } from "./gpuRules";
import { dropToolProgress, gpuPanelState, setToolProgress, updateGpuPanel } from "./gpuPanelStore";

export const METRICS_INTERVAL_MS = 3000;

const asSetup = (answer: GpuToolsAnswer | null) => answer as GpuSetup | null;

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

function useLatest<T>(value: T): { current: T } {
  const ref = useRef(value);
  ref.current = value;
  return ref;
}

/** Live figures while the page shows and a GPU is present, one request at a time. */
export function useGpuMetrics(shell: {
  gpuTools: GpuToolsAnswer | null;
  setGpuTools(answer: GpuToolsAnswer | null): void;
  page: PageId;
  gpuIndex: number;
}): void {
  const { gpuTools, setGpuTools, page, gpuIndex } = shell;
  const setup = asSetup(gpuTools);
  const gpuToolsRef = useLatest(gpuTools);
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
          const chosen = list.find((entry) => entry?.index === gpuIndex) ?? metrics.gpu ?? null;
          const latest = asSetup(gpuToolsRef.current);
          if (!latest) return;
          setGpuTools({
            ...latest,
            gpu: chosen ?? latest.gpu,
            gpus: list,
            diagnostics: latest.diagnostics
              ? { ...latest.diagnostics, gpu: chosen ?? latest.diagnostics.gpu, gpus: list }
              : latest.diagnostics,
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
  }, [gpuPresent, page, gpuIndex, setGpuTools, gpuToolsRef]);
}

export interface GpuActionShell {
  settings: StoredJobOptions;
  replaceSettings(settings: StoredJobOptions): void;
  showError(text: string | null): void;
  showNotice(text: string): void;
  setGpuTools(answer: GpuToolsAnswer | null): void;
}

export function gpuActions(shell: GpuActionShell, missing: readonly GpuTool[]) {
  const { settings, replaceSettings, showError, showNotice, setGpuTools } = shell;
  const install = async (tool: GpuTool, force: boolean, ownMessages: boolean): Promise<boolean> => {
    updateGpuPanel((current) => ({ busy: ownMessages ? tool.id : current.busy }));
    setToolProgress({ tool_id: tool.id, progress: 0, message: "Menyiapkan unduhan" });
    try {
      await invoke("install_gpu_tool", { toolId: tool.id, force });
      if (ownMessages) {
        await detect(setGpuTools).catch(() => {});
        showNotice(
          force
            ? "Tool GPU selesai diperbaiki dan diverifikasi ulang."
            : "Tool GPU selesai dipasang. Pembukaan berikutnya memakai file lokal.",
        );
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

  return { installOne, installAll, remove, cancel, runDetect, selfTest, report };
}
