// The "Generate" action in order: checks, sources (reading a playlist when asked), the local
// file's source channel, the queue items, their thumbnails, the optional preset, then the run.
import type { StoredJobOptions } from "../common/jobOptions";
import type { HostInvoke } from "../host";
import { estimateRun, type SourceFacts } from "./runEstimate";
import {
  buildQueueItems,
  isValidAddress,
  localSource,
  urlSources,
  type SourceChannel,
  type SourceEntry,
  type SourceKind,
} from "./submission";
import { errorText } from "../common/format";
import type { QueueItem } from "../common/queue/types";

export interface SubmitRequest {
  kind: SourceKind;
  addressText: string;
  localPath: string;
  settings: StoredJobOptions;
  contentRightsAcknowledged: boolean;
  /** Free bytes from the diagnostics, when they are known. */
  diskFreeBytes: number | null;
  hardwareEncoderReported: boolean;
  /** What the probe told of the source (its length), when it has answered. */
  source?: SourceFacts | null;
  savePreset: { enabled: boolean; name: string };
}

export interface SubmitDeps {
  invoke: HostInvoke;
  now: () => number;
  showError: (text: string | null) => void;
  requireContentRights: () => void;
  setReading: (value: boolean) => void;
  setChecking: (value: boolean) => void;
  detectLocalChannel: (path: string) => Promise<SourceChannel | null>;
  appendItems: (items: QueueItem[]) => void;
  setThumbnail: (itemId: string, address: string) => void;
  saveConfiguration?: (name: string, settings: StoredJobOptions) => void;
  presetFallbackName: () => string;
  clearAfterSubmit: (kind: SourceKind) => void;
  resetPreset: () => void;
  runQueue: () => void;
}

// The estimate comes within a factor of 2 of what a run writes: ask for that much more free.
const DISK_MARGIN = 2;

/** Answers true when items were queued. */
export async function submitSources(request: SubmitRequest, deps: SubmitDeps): Promise<boolean> {
  const { kind, settings } = request;
  const clipCount = Number(settings.clip_count);
  if (!Number.isInteger(clipCount) || clipCount < 1 || clipCount > 20) {
    deps.showError("Jumlah klip harus 1-20.");
    return false;
  }
  if ((kind === "url" || kind === "playlist") && request.addressText.trim() !== "" && !request.contentRightsAcknowledged) {
    deps.requireContentRights();
    return false;
  }
  const estimate = estimateRun(settings, request.hardwareEncoderReported, request.source ?? null);
  if (request.diskFreeBytes !== null && estimate.diskBytes * DISK_MARGIN > request.diskFreeBytes) {
    deps.showError("Ruang disk tidak cukup untuk cache dan hasil render.");
    return false;
  }

  let sources: SourceEntry[];
  if (kind === "local") {
    const local = localSource(request.localPath);
    if ("error" in local) {
      deps.showError(local.error);
      return false;
    }
    sources = [local];
  } else if (kind === "playlist") {
    const address = request.addressText.trim();
    if (!isValidAddress(address)) {
      deps.showError("URL playlist tidak valid atau tidak didukung.");
      return false;
    }
    deps.setReading(true);
    deps.showError(null);
    try {
      const entries = await deps.invoke("resolve_playlist", { url: address });
      sources = (Array.isArray(entries) ? entries : [])
        .filter((entry): entry is Record<string, unknown> => typeof entry === "object" && entry !== null)
        .filter((entry) => typeof entry.url === "string" && entry.url !== "")
        .map((entry) => ({ label: String(entry.title ?? entry.url), kind: "url" as const, value: String(entry.url) }));
    } catch (error) {
      deps.showError(errorText(error));
      return false;
    } finally {
      deps.setReading(false);
    }
  } else {
    const parsed = urlSources(request.addressText);
    if ("error" in parsed) {
      deps.showError(parsed.error);
      return false;
    }
    sources = parsed;
  }

  let channel: SourceChannel | null = null;
  if (kind === "local") {
    deps.setChecking(true);
    try {
      channel = await deps.detectLocalChannel(request.localPath);
    } finally {
      deps.setChecking(false);
    }
  }

  const stamp = String(deps.now());
  const items = buildQueueItems(sources, settings, stamp, channel);
  if (items.length === 0) {
    deps.showError("Tidak ada video yang dapat dimasukkan ke antrean.");
    return false;
  }
  deps.showError(null);
  deps.appendItems(items);

  for (const item of items) {
    if (item.source !== "local") continue;
    deps
      .invoke("probe_local_thumbnail", { path: item.value })
      .then((path) => {
        // The path is stored; the queue and the history make its address when they show it.
        if (typeof path === "string" && path) deps.setThumbnail(item.id, path);
      })
      .catch(() => {});
  }

  if (request.savePreset.enabled && deps.saveConfiguration) {
    deps.saveConfiguration(request.savePreset.name.trim() || deps.presetFallbackName(), settings);
    deps.resetPreset();
  }
  deps.clearAfterSubmit(kind);
  deps.runQueue();
  return true;
}
