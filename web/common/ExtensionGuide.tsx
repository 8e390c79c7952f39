// The browser extension's installation dialog and its reminder: the host prepares the extension
// folder and shows it in the file manager; the user loads it unpacked in Chrome or Edge.
import { useEffect, useId, useSyncExternalStore } from "react";
import { errorText } from "./format";
import { Modal } from "./modal";
import { STORAGE_KEYS, readStored, storeNow } from "./storage";
import { invoke } from "../host";
import type { QueueItem } from "./queue/types";

export const REMINDER_DELAY_MS = 700;

interface GuideState {
  open: boolean;
  dismissed: boolean;
  path: string | null;
  preparing: boolean;
  /** Whether the extension is confirmed on this device (stored); null until first read. */
  connected: boolean | null;
}

const FRESH: GuideState = { open: false, dismissed: false, path: null, preparing: false, connected: null };
let state: GuideState = FRESH;
const listeners = new Set<() => void>();

function set(fields: Partial<GuideState>): void {
  state = { ...state, ...fields };
  for (const listener of [...listeners]) listener();
}

export function resetExtensionGuide(): void {
  state = FRESH;
}

export function useGuide(): GuideState {
  return useSyncExternalStore(
    (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    () => state,
  );
}

export function showExtensionGuide(): void {
  set({ dismissed: false, open: true });
}

const remindersEnabled = () => readStored<boolean>(STORAGE_KEYS.browserExtensionPromptEnabled, true) === true;

/** The stored confirmation, shared by the shell's reminder and the configuration page. */
export function useExtensionConnected(): boolean {
  const guide = useGuide();
  return guide.connected ?? readStored<boolean>(STORAGE_KEYS.browserExtensionConnected, false) === true;
}

export function setExtensionConnected(connected: boolean): void {
  storeNow(STORAGE_KEYS.browserExtensionConnected, connected);
  set({ connected });
}

/** "Tandai Belum Terpasang": unconfirmed again, and the dialog opens when reminders are on. */
export function markExtensionNotInstalled(): void {
  setExtensionConnected(false);
  set({ dismissed: false, open: remindersEnabled() || state.open });
}

/** The reminders switch: on opens the dialog while the extension is unconfirmed, off closes it. */
export function setExtensionReminders(enabled: boolean): void {
  storeNow(STORAGE_KEYS.browserExtensionPromptEnabled, enabled);
  const connected = state.connected ?? readStored<boolean>(STORAGE_KEYS.browserExtensionConnected, false) === true;
  if (!enabled) set({ open: false });
  else if (!connected) set({ dismissed: false, open: true });
}

/** Whether an address goes to one of YouTube's web hosts. */
export function isYouTubeAddress(value: string): boolean {
  try {
    const host = new URL(value.trim()).hostname.toLowerCase();
    return host === "youtu.be" || host === "youtube.com" || host.endsWith(".youtube.com");
  } catch {
    return false;
  }
}

/**
 * Opens the reminder 700 ms after every condition holds: reminders on, extension not connected,
 * not dismissed in this session, no competing dialog, and a YouTube address in the dashboard
 * queue. A competing dialog closes it.
 */
export function useExtensionReminder(props: { connected: boolean; competing: boolean; queue: readonly QueueItem[] }): void {
  const guide = useGuide();
  const wanted =
    remindersEnabled() &&
    !props.connected &&
    !guide.dismissed &&
    !props.competing &&
    props.queue.some((item) => item.source === "url" && isYouTubeAddress(item.value));
  useEffect(() => {
    if (props.competing && state.open) set({ open: false });
    if (props.connected && state.open) set({ open: false });
  }, [props.competing, props.connected]);
  useEffect(() => {
    if (!wanted || guide.open) return;
    const timer = window.setTimeout(() => set({ open: true }), REMINDER_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [wanted, guide.open]);
}

export function ExtensionGuideDialog(props: { onInstalled(): void; showNotice(text: string): void; showError(text: string | null): void }) {
  const guide = useGuide();
  const titleId = useId();
  if (!guide.open) return null;
  const dismiss = () => set({ open: false, dismissed: true });
  const prepare = async () => {
    set({ preparing: true });
    props.showError(null);
    try {
      const path = await invoke("prepare_browser_extension");
      set({ path });
      props.showNotice("Folder ekstensi siap. Buka chrome://extensions lalu pilih Load unpacked.");
    } catch (failure) {
      props.showError(`Folder ekstensi gagal disiapkan: ${errorText(failure)}`);
    } finally {
      set({ preparing: false });
    }
  };
  return (
    <Modal kind="extension-reminder" onEscape={dismiss} labelledBy={titleId}>
      <p className="section-label">INTEGRASI YOUTUBE</p>
      <h2 id={titleId}>Pasang ekstensi Tarvoni</h2>
      <p>Tarvoni belum pernah menerima koneksi dari ekstensi pada perangkat ini.</p>
      <ol className="extension-steps">
        <li>
          Klik <strong>Buka Folder Ekstensi</strong>.
        </li>
        <li>
          Buka <code>chrome://extensions</code> atau <code>edge://extensions</code>.
        </li>
        <li>
          Aktifkan <strong>Developer mode</strong>, lalu pilih <strong>Load unpacked</strong>.
        </li>
        <li>Pilih folder yang dibuka Tarvoni, kemudian refresh halaman YouTube.</li>
      </ol>
      {guide.path && <code className="sign-in-address">{guide.path}</code>}
      <p className="field-note">
        Status otomatis menjadi terhubung saat tombol ekstensi mengirim video. Jika ekstensi sudah terpasang tetapi belum pernah dipakai,
        pilih Sudah Terpasang.
      </p>
      <div className="modal-actions">
        <button type="button" className="button-primary" data-autofocus="" disabled={guide.preparing} onClick={() => void prepare()}>
          {guide.preparing ? "Menyiapkan..." : "Buka Folder Ekstensi"}
        </button>
        <button
          type="button"
          className="button-quiet"
          onClick={() => {
            set({ open: false, dismissed: false });
            props.onInstalled();
            props.showNotice("Ekstensi browser ditandai terpasang. Status akan diperbarui otomatis saat tombol YouTube dipakai.");
          }}
        >
          Sudah Terpasang
        </button>
        <button type="button" className="button-quiet" onClick={dismiss}>
          Nanti
        </button>
      </div>
    </Modal>
  );
}
