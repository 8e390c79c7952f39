// The values of the live monitoring that change many times a minute: machine load, the
// detection pause state, each stream's last live picture and its live chat. They live outside
// the page state, so only the components that show them redraw; every operation compares before
// it replaces, so an unchanged sample causes no redraw.
import { useSyncExternalStore } from "react";

export interface ResourceSample {
  cpu: number;
  ram: number;
  gpu: number;
  vram_used_mb: number;
  disk_bytes: number;
  network_bps: number;
  active_streams: number;
}

export interface DetectionState {
  pausedAll: boolean;
  pausedStreams: string[];
}

export interface LivePreview {
  image: string;
  captured_at: number;
}

export interface ChatMessage {
  author?: string;
  text?: string;
  time?: unknown;
}

export interface LiveChat {
  connected?: boolean;
  per_minute?: number;
  text_available?: boolean;
  stats?: { viewers?: number; comments?: number; likes?: number };
  messages: ChatMessage[];
}

export interface LiveMonitorState {
  resources: ResourceSample | null;
  detection: DetectionState;
  previews: Readonly<Record<string, LivePreview>>;
  chats: Readonly<Record<string, LiveChat>>;
}

const RESOURCE_FIELDS = ["cpu", "ram", "gpu", "vram_used_mb", "disk_bytes", "network_bps", "active_streams"] as const;
const JPEG_PREFIX = "data:image/jpeg;base64,";
export const CHAT_MESSAGES_KEPT = 30;

function numberOrZero(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

export function initialMonitorState(): LiveMonitorState {
  return { resources: null, detection: { pausedAll: false, pausedStreams: [] }, previews: {}, chats: {} };
}

export class LiveMonitorStore {
  private state: LiveMonitorState = initialMonitorState();
  private readonly listeners = new Set<() => void>();

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly getState = (): LiveMonitorState => this.state;

  private replace(next: LiveMonitorState): void {
    this.state = next;
    for (const listener of [...this.listeners]) listener();
  }

  setResources(sample: Record<string, unknown>): void {
    const next = Object.fromEntries(RESOURCE_FIELDS.map((field) => [field, numberOrZero(sample[field])])) as unknown as ResourceSample;
    const current = this.state.resources;
    if (current && RESOURCE_FIELDS.every((field) => current[field] === next[field])) return;
    this.replace({ ...this.state, resources: next });
  }

  clearResources(): void {
    if (this.state.resources === null) return;
    this.replace({ ...this.state, resources: null });
  }

  /** The host's detection state ({paused_all, paused_streams}); absent means not paused. */
  setDetection(state: unknown): void {
    const given = state && typeof state === "object" ? (state as Record<string, unknown>) : {};
    const pausedAll = Boolean(given.paused_all);
    const pausedStreams = Array.isArray(given.paused_streams) ? given.paused_streams.map(String).sort() : [];
    const current = this.state.detection;
    if (current.pausedAll === pausedAll && current.pausedStreams.join("\n") === pausedStreams.join("\n")) return;
    this.replace({ ...this.state, detection: { pausedAll, pausedStreams } });
  }

  setPreview(streamId: string, preview: unknown): void {
    if (!streamId || !preview || typeof preview !== "object") return;
    const { image, captured_at } = preview as Record<string, unknown>;
    if (typeof image !== "string" || !image.startsWith(JPEG_PREFIX)) return;
    if (typeof captured_at !== "number" || !Number.isFinite(captured_at)) return;
    const current = this.state.previews[streamId];
    if (current && current.image === image && current.captured_at === captured_at) return;
    this.replace({ ...this.state, previews: { ...this.state.previews, [streamId]: { image, captured_at } } });
  }

  removePreview(streamId: string): void {
    if (!(streamId in this.state.previews)) return;
    const previews = { ...this.state.previews };
    delete previews[streamId];
    this.replace({ ...this.state, previews });
  }

  setChat(streamId: string, chat: unknown): void {
    if (!streamId || !chat || typeof chat !== "object") return;
    const given = chat as Record<string, unknown>;
    if (!Array.isArray(given.messages)) return;
    const next = { ...given, messages: given.messages.slice(-CHAT_MESSAGES_KEPT) } as LiveChat;
    if (JSON.stringify(this.state.chats[streamId]) === JSON.stringify(next)) return;
    this.replace({ ...this.state, chats: { ...this.state.chats, [streamId]: next } });
  }

  /** Forgets everything (tests). */
  reset(): void {
    this.replace(initialMonitorState());
  }
}

export function isHighLoad(state: LiveMonitorState): boolean {
  const r = state.resources;
  return r !== null && (r.cpu >= 85 || r.ram >= 85 || r.gpu >= 95);
}

/** The window's one live monitor store. */
export const liveMonitor = new LiveMonitorStore();

export function useLiveMonitor<T>(select: (state: LiveMonitorState) => T): T {
  return useSyncExternalStore(liveMonitor.subscribe, () => select(liveMonitor.getState()));
}
