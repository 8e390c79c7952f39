// The GPU panel's own state, kept for the window's life so that an installation's progress and
// its busy mark survive leaving and reopening the configuration page.
import { useSyncExternalStore } from "react";
import type { BenchmarkResult, ToolProgress } from "./gpuRules";

export interface GpuPanelState {
  progress: Readonly<Record<string, ToolProgress>>;
  /** The tool being installed, "all" while every missing tool is, or null. */
  busy: string | null;
  testing: boolean;
  detecting: boolean;
  benchmark: BenchmarkResult | null;
}

const INITIAL: GpuPanelState = { progress: {}, busy: null, testing: false, detecting: false, benchmark: null };

let state: GpuPanelState = INITIAL;
const watchers = new Set<() => void>();

export function gpuPanelState(): GpuPanelState {
  return state;
}

export function updateGpuPanel(change: Partial<GpuPanelState> | ((current: GpuPanelState) => Partial<GpuPanelState>)): void {
  state = { ...state, ...(typeof change === "function" ? change(state) : change) };
  for (const watcher of [...watchers]) watcher();
}

export function setToolProgress(record: ToolProgress): void {
  updateGpuPanel((current) => ({ progress: { ...current.progress, [record.tool_id]: record } }));
}

export function dropToolProgress(toolId: string): void {
  updateGpuPanel((current) => {
    const { [toolId]: _dropped, ...rest } = current.progress;
    return { progress: rest };
  });
}

/** A "gpu-tool-progress" payload, when it names a tool. */
export function progressFromEvent(payload: unknown): ToolProgress | null {
  if (!payload || typeof payload !== "object") return null;
  const raw = payload as Record<string, unknown>;
  if (typeof raw.tool_id !== "string") return null;
  return {
    tool_id: raw.tool_id,
    progress: Number(raw.progress) || 0,
    message: typeof raw.message === "string" ? raw.message : "",
    speed_bps: typeof raw.speed_bps === "number" ? raw.speed_bps : undefined,
  };
}

export function resetGpuPanel(): void {
  state = INITIAL;
  for (const watcher of [...watchers]) watcher();
}

export function useGpuPanel(): GpuPanelState {
  return useSyncExternalStore(
    (watch) => {
      watchers.add(watch);
      return () => watchers.delete(watch);
    },
    () => state,
  );
}
