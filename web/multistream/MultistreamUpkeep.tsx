// The multi-stream work of the main window for its whole life, whichever page shows: the
// manager's events into the model and the live monitor store, the hook queue's mirror, its
// notifications, the queue's processing settings kept in step, the detection state read once,
// and the hand-over of older live items of the dashboard queue. Renders nothing.
import { useEffect, useRef } from "react";
import { normalizeJobOptions } from "../common/jobOptions";
import { STORAGE_KEYS, readStored } from "../common/storage";
import { hostHas, invoke } from "../host";
import { dashboardStore } from "../common/queue/dashboardRuntime";
import { heldLegacyLiveItems, releaseLegacyLiveItem } from "../common/queue/queueRestore";
import { useShell } from "../common/shellContext";
import { streamLog } from "./dashboard/streamLog";
import { intakeMultistreamEvent } from "./eventIntake";
import { hookQueue, hookQueueCommands, startHookQueueSync } from "./hookQueueStore";
import type { HookQueueItem } from "./hookQueueRules";
import { liveMonitor } from "./liveMonitorStore";
import { multistreamStore } from "./multistreamStore";
import { useBindPartyShell } from "./parties/partyDecisions";

export const SETTINGS_SYNC_DELAY_MS = 500;

/** The processing settings as the hook queue gets them. */
export function hookQueueSettings(settings: unknown): Record<string, unknown> {
  const { review_before_render: _review, resume_key: _key, ...rest } = normalizeJobOptions(settings) as unknown as Record<string, unknown>;
  return rest;
}

/**
 * Hands the older live items of the dashboard queue to the hook queue, one after another; each
 * leaves the stored queue only once the hook queue has taken it.
 */
// Items being handed over now (a second start of the upkeep must not enqueue them twice).
const handingOver = new Set<string>();

export async function handOverLegacyLiveItems(enqueue: (candidate: Record<string, unknown>) => Promise<unknown>): Promise<void> {
  for (const item of [...heldLegacyLiveItems()]) {
    const id = String(item.id);
    if (handingOver.has(id)) continue;
    if (typeof item.value !== "string" || item.value === "") {
      releaseLegacyLiveItem(id); // nothing the hook queue could process
      continue;
    }
    handingOver.add(id);
    try {
      await enqueue({
        path: item.value,
        stream_id: "legacy",
        stream_title: typeof item.outputGroup === "string" ? item.outputGroup : "",
        title: typeof item.outputName === "string" ? item.outputName : "",
      });
      releaseLegacyLiveItem(id);
    } catch {
      // Kept in the stored queue; the next page load offers it again.
    } finally {
      handingOver.delete(id);
    }
  }
}

function notificationOf(kind: unknown, item: HookQueueItem): { title: string; message: string } | null {
  const name = item.output_name || item.id;
  if (kind === "JOB_COMPLETED") return { title: "Tarvoni", message: `${name} selesai diproses.` };
  if (kind === "JOB_FAILED") return { title: "Tarvoni", message: `${name} gagal: ${item.error || "Periksa aplikasi."}` };
  return null;
}

export function MultistreamUpkeep() {
  const shell = useShell();
  const latest = useRef(shell);
  latest.current = shell;
  useBindPartyShell(shell);

  // The manager's events (merge progress is the results upkeep's).
  const { onHostEvent } = shell;
  useEffect(() => {
    const store = multistreamStore();
    const stopEvents = onHostEvent("multistream-event", (event) => {
      let outcome: ReturnType<typeof intakeMultistreamEvent> | null = null;
      store.update((model) => {
        outcome = intakeMultistreamEvent(model, event.payload, liveMonitor);
        return outcome.model;
      });
      const result = outcome as ReturnType<typeof intakeMultistreamEvent> | null;
      if (result?.error) latest.current.showError(result.error);
      if (result?.notice) latest.current.showNotice(result.notice);
      if (result?.logLine) streamLog.add(result.logLine);
    });
    return stopEvents;
  }, [onHostEvent]);

  // The hook queue's mirror and its notifications; the detection state and older live items once.
  useEffect(() => {
    const stopSync = startHookQueueSync(hookQueue);
    const stopNotifications = hookQueue.onEvent((event) => {
      if (event.type !== "job" || !event.item || typeof event.item !== "object") return;
      const note = notificationOf(event.event, event.item as HookQueueItem);
      if (note) invoke("show_system_notification", note).catch(() => {});
    });
    if (hostHas("get_multistream_runtime")) {
      invoke("get_multistream_runtime").then(
        (answer) => liveMonitor.setDetection(answer?.detection),
        () => {},
      );
    }
    dashboardStore();
    void handOverLegacyLiveItems(hookQueueCommands.enqueue);
    return () => {
      stopSync();
      stopNotifications();
    };
  }, []);

  // The queue's processing settings, 500 ms after the settings or a folder last changed.
  const settingsText = JSON.stringify([
    hookQueueSettings(shell.settings),
    readStored(STORAGE_KEYS.downloadOutputDir, ""),
    readStored(STORAGE_KEYS.renderOutputDir, ""),
  ]);
  useEffect(() => {
    const timer = window.setTimeout(() => {
      const [settings, download, render] = JSON.parse(settingsText) as [Record<string, unknown>, unknown, unknown];
      hookQueueCommands
        .setSettings(settings, typeof download === "string" ? download : "", typeof render === "string" ? render : "")
        .catch(() => {});
    }, SETTINGS_SYNC_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [settingsText]);

  return null;
}
