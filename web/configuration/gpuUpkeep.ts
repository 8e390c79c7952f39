// The window-long part of the GPU panel, kept running by the main window: tool progress events,
// and the correction of the settings whenever new diagnostics arrive.
import { useEffect } from "react";
import { useShell } from "../common/shellContext";
import { reconcileSettings, type GpuSetup } from "./gpuRules";
import { progressFromEvent, setToolProgress } from "./gpuPanelStore";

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
  const diagnostics = (gpuTools as GpuSetup | null)?.diagnostics ?? null;
  useEffect(() => {
    const corrected = reconcileSettings(settings, diagnostics);
    if (corrected) replaceSettings(corrected);
    // Only new diagnostics start a correction; a settings change alone does not.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [diagnostics]);
}

/** Rendered once inside the main window's shell: keeps the GPU settings upkeep running. */
export function GpuSettingsUpkeep() {
  useGpuSettingsUpkeep();
  return null;
}
