// Clips offered for publishing and the publish picker: which targets are ready, which are
// preselected, and adding the clips for every chosen target (reading the YouTube schedule or the
// TikTok creator info of a target first).
import { useSyncExternalStore } from "react";
import { errorText } from "../common/format";
import { isPlainObject } from "../common/storage";
import { isolatedName } from "../common/textParts";
import { invoke } from "../host";
import { connectionBlocker, publishTargets } from "./connections";
import { PLATFORMS, type PublishTarget, type TikTokCreatorInfo, type YouTubeScheduleRead } from "./types";
import type { UploadStore } from "./uploadStore";
import type { PublishCandidate } from "../common/publishCandidate";

export interface PickerState {
  items: PublishCandidate[];
  targets: PublishTarget[];
  selected: string[];
}

/** Every ready target and the preselected ones (the active account, else the platform's first). */
export function pickerState(store: UploadStore, items: PublishCandidate[]): PickerState {
  const connections = store.snapshot.connections;
  const targets: PublishTarget[] = [];
  const selected: string[] = [];
  for (const platform of PLATFORMS) {
    const ready = publishTargets(connections, platform).filter(
      (target) => connectionBlocker(connections, platform, target.accountId) === null,
    );
    targets.push(...ready);
    const active = connections.active[platform];
    const chosen = active ? ready.find((target) => target.accountId === active) : ready[0];
    if (chosen) selected.push(chosen.key);
  }
  return { items, targets, selected };
}

/**
 * Adds the candidates for each chosen target in the target list's order. A failed read stops
 * there (targets before it stay added). Answers the number of items created, or null when
 * the confirmation stopped.
 */
export async function confirmPicker(store: UploadStore, picker: PickerState): Promise<number | null> {
  const chosen = picker.targets.filter((target) => picker.selected.includes(target.key));
  if (chosen.length === 0) {
    store.ui.showError("Pilih minimal satu platform yang siap.");
    return null;
  }
  let created = 0;
  for (const target of chosen) {
    let read: YouTubeScheduleRead | null = null;
    let info: TikTokCreatorInfo | null = null;
    if (target.platform === "youtube" && store.snapshot.scheduleMode === "studio") {
      try {
        const answer = await invoke("get_youtube_schedule", { channelId: target.accountId });
        read = (isPlainObject(answer) ? answer : {}) as YouTubeScheduleRead;
      } catch (failure) {
        store.ui.showError(`Jadwal ${isolatedName(target.label)} gagal dibaca: ${errorText(failure)}`);
        return null;
      }
    }
    if (target.platform === "tiktok") {
      try {
        const answer = await invoke("get_tiktok_creator_info", { accountId: target.accountId });
        info = (isPlainObject(answer) ? answer : {}) as TikTokCreatorInfo;
      } catch (failure) {
        store.ui.showError(`Pengaturan ${isolatedName(target.label)} gagal dibaca: ${errorText(failure)}`);
        return null;
      }
    }
    created += store.addToUploadQueue(picker.items, target, read, info);
  }
  return created;
}

// The picker's open state, shared by the pages that offer "Publikasikan" and the dialog.
let open: PickerState | null = null;
const listeners = new Set<() => void>();

export function showPublishPicker(state: PickerState | null): void {
  open = state;
  for (const listener of [...listeners]) listener();
}

export function usePublishPicker(): PickerState | null {
  return useSyncExternalStore(
    (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    () => open,
  );
}
