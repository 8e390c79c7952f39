// The dedicated browser profile's YouTube session, as the main window knows it: the last status
// the host gave, whether its sign-in window is being opened, and whether the user opened it for
// verification (so that the window's next focus checks the session again). Read at the window's
// start, by "Cek Sesi" and on that focus; opened by "Login Sesi" and the dashboard's verification
// buttons.
import { useSyncExternalStore } from "react";
import { errorText } from "./format";
import { invoke } from "../host";
import type { YouTubeSessionStatus } from "../host/commands";

export interface YouTubeSessionState {
  status: YouTubeSessionStatus | null;
  opening: boolean;
  checking: boolean;
  verificationOpened: boolean;
}

export interface SessionStatusLines {
  showNotice(text: string): void;
  showError(text: string | null): void;
}

export const SESSION_VERIFIED = "Sesi YouTube terverifikasi. Tekan Coba Semua untuk melanjutkan antrean.";
export const LOGIN_OPENED = "Browser sesi dibuka. Login ke YouTube, lalu kembali ke Tarvoni.";

const initial: YouTubeSessionState = { status: null, opening: false, checking: false, verificationOpened: false };
let state = initial;
const listeners = new Set<() => void>();

function set(patch: Partial<YouTubeSessionState>): void {
  state = { ...state, ...patch };
  for (const listener of listeners) listener();
}

export const youTubeSession = {
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
  getSnapshot: (): YouTubeSessionState => state,
};

export function useYouTubeSession(): YouTubeSessionState {
  return useSyncExternalStore(youTubeSession.subscribe, youTubeSession.getSnapshot);
}

/** `get_youtube_session_status`; the answer becomes the last status (null when it failed). */
export async function readYouTubeSession(lines: SessionStatusLines): Promise<YouTubeSessionStatus | null> {
  set({ checking: true });
  try {
    const status = await invoke("get_youtube_session_status");
    set({ status });
    return status;
  } catch (failure) {
    lines.showError(`Status sesi YouTube gagal: ${errorText(failure)}`);
    return null;
  } finally {
    set({ checking: false });
  }
}

/** Opens the profile's sign-in window; the next focus of the main window checks the session. */
export async function openYouTubeSessionLogin(lines: SessionStatusLines): Promise<void> {
  if (state.opening) return;
  set({ opening: true });
  lines.showError(null);
  try {
    const status = await invoke("begin_youtube_session_login");
    set({ status, verificationOpened: true });
    lines.showNotice(LOGIN_OPENED);
  } catch (failure) {
    lines.showError(`Login sesi YouTube gagal dibuka: ${errorText(failure)}`);
  } finally {
    set({ opening: false });
  }
}

/**
 * The main window regained the focus: after the user opened the verification, read the session
 * again and check whether the parked YouTube addresses can now be downloaded.
 */
export async function recheckAfterVerification(lines: SessionStatusLines, checkQueue: () => Promise<boolean>): Promise<void> {
  if (!state.verificationOpened) return;
  set({ verificationOpened: false });
  await readYouTubeSession(lines);
  if (await checkQueue()) lines.showNotice(SESSION_VERIFIED);
}

/** Forgets everything (tests). */
export function resetYouTubeSession(): void {
  state = initial;
  for (const listener of listeners) listener();
}
