// The sign-in state of the main window: the last status the host reported, the start-up read,
// the sign-in started in the host (opened in the default browser or copied), its cancellation,
// its outcome through "identity-event", and signing out.
import { useSyncExternalStore } from "react";
import { errorText } from "./format";
import { isPlainObject } from "./storage";
import { invoke, openUrl } from "../host";
import type { IdentityStatus } from "../host/commands";

export interface LinkError {
  sentence: string;
  details: string;
}

export const LINK_OPEN_FAILED = "Tautan login gagal dibuka di browser default. Pilih Salin, lalu tempelkan tautan ke browser Anda.";
export const LINK_COPY_FAILED = "Tautan login gagal disalin. Pilih tautan di atas dan salin sendiri, atau pilih Buka.";

export interface IdentitySnapshot {
  status: IdentityStatus | null;
  busy: boolean;
  waiting: boolean;
  authUrl: string | null;
  /**
   * Why the address could not be opened or copied, shown in the sign-in dialog, above the page:
   * a plain sentence of the page's own, and the opener's or the clipboard's text for the details
   * (the opener's quotes the whole address).
   */
  linkError: LinkError | null;
}

export interface IdentityBindings {
  showNotice(text: string): void;
  showError(text: string | null): void;
}

export class IdentityStore {
  private state: IdentitySnapshot = { status: null, busy: true, waiting: false, authUrl: null, linkError: null };
  private readonly listeners = new Set<() => void>();
  private bindings: IdentityBindings = { showNotice: () => {}, showError: () => {} };
  private readOnce = false;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): IdentitySnapshot => this.state;

  bind(bindings: IdentityBindings): void {
    this.bindings = bindings;
  }

  get signedIn(): boolean {
    return this.state.status?.authenticated === true;
  }

  private set(fields: Partial<IdentitySnapshot>): void {
    this.state = { ...this.state, ...fields };
    for (const listener of [...this.listeners]) listener();
  }

  /** The start-up status read (once per window). */
  async readStatus(): Promise<void> {
    if (this.readOnce) return;
    this.readOnce = true;
    try {
      this.set({ status: await invoke("get_identity_status") });
    } catch (failure) {
      this.bindings.showError(`Status akun gagal dibaca: ${errorText(failure)}`);
    } finally {
      this.set({ busy: false });
    }
  }

  async startSignIn(): Promise<void> {
    if (this.state.waiting) return;
    this.set({ busy: true });
    this.bindings.showError(null);
    try {
      const answer = await invoke("begin_identity_login");
      this.set({ authUrl: answer.auth_url, waiting: true, busy: false, linkError: null });
      this.bindings.showNotice("Tautan login siap dibuka atau disalin ke browser pilihan Anda.");
    } catch (failure) {
      this.set({ busy: false });
      this.bindings.showError(`Login gagal: ${errorText(failure)}`);
    }
  }

  async openInBrowser(): Promise<void> {
    if (!this.state.authUrl) return;
    try {
      await openUrl(this.state.authUrl);
      this.set({ authUrl: null, linkError: null });
      this.bindings.showNotice("Browser default dibuka. Selesaikan login lalu kembali ke Tarvoni.");
    } catch (failure) {
      this.set({ linkError: { sentence: LINK_OPEN_FAILED, details: errorText(failure) } });
    }
  }

  async copyAddress(): Promise<void> {
    if (!this.state.authUrl) return;
    try {
      await navigator.clipboard.writeText(this.state.authUrl);
      this.set({ authUrl: null, linkError: null });
      this.bindings.showNotice("Tautan login disalin. Tempelkan ke Chrome atau browser pilihan Anda.");
    } catch (failure) {
      this.set({ linkError: { sentence: LINK_COPY_FAILED, details: errorText(failure) } });
    }
  }

  async cancelSignIn(): Promise<void> {
    if (!this.state.waiting) return;
    this.set({ busy: true });
    this.bindings.showError(null);
    try {
      await invoke("cancel_identity_login");
      this.set({ authUrl: null, linkError: null });
      this.bindings.showNotice("Membatalkan login...");
      // Busy until the host's outcome event.
    } catch (failure) {
      this.set({ busy: false });
      this.bindings.showError(`Login gagal dibatalkan: ${errorText(failure)}`);
    }
  }

  /** The host's "identity-event": the outcome of a sign-in. */
  identityEvent(payload: unknown): void {
    if (!isPlainObject(payload)) return;
    const fields: Partial<IdentitySnapshot> = { busy: false, waiting: false, authUrl: null, linkError: null };
    if (isPlainObject(payload.commercial)) fields.status = payload.commercial as unknown as IdentityStatus;
    this.set(fields);
    const message = typeof payload.message === "string" ? payload.message : "";
    if (payload.status === "connected" || payload.status === "cancelled") {
      this.bindings.showError(null);
      if (message) this.bindings.showNotice(message);
    } else if (message) {
      this.bindings.showError(message);
    }
  }

  async signOut(): Promise<void> {
    this.set({ busy: true });
    this.bindings.showError(null);
    try {
      const status = await invoke("logout_identity");
      this.set({ status });
      if (status?.message) this.bindings.showNotice(status.message);
    } catch (failure) {
      this.bindings.showError(`Logout gagal: ${errorText(failure)}`);
    } finally {
      this.set({ busy: false });
    }
  }

  /** Opens "/account" of the account service the host is configured with, in the default browser. */
  async openAccountManagement(): Promise<void> {
    try {
      const address = await invoke("get_account_service_address");
      await openUrl(`${address.replace(/\/+$/, "")}/account`);
    } catch (failure) {
      this.bindings.showError(errorText(failure));
    }
  }
}

let store: IdentityStore | null = null;

export function identityStore(): IdentityStore {
  store ??= new IdentityStore();
  return store;
}

export function resetIdentityStore(): void {
  store = null;
}

export function useIdentity(): IdentitySnapshot {
  const current = identityStore();
  return useSyncExternalStore(current.subscribe, current.getSnapshot);
}
