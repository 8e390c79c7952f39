// Connects the upload store, the connection actions and the sign-in state to the main window:
// the shell's status lines and pages, the host's publish events, the runner, and the reads
// that follow sign-in and page changes.
import { useEffect, useRef, useSyncExternalStore } from "react";
import type { ConfirmRequest } from "../common/ConfirmDialog";
import type { OnHostEvent } from "../host";
import { identityStore } from "../common/identityStore";
import { ConnectionActions } from "./connectionActions";
import type { UploadSnapshot } from "./uploadState";
import { uploadStore } from "./uploadStore";

export const UPLOAD_EVENTS = [
  "youtube-upload-progress",
  "tiktok-upload-progress",
  "social-upload-progress",
  "tiktok-publish-session",
] as const;

let actions: ConnectionActions | null = null;
let currentPage = "dashboard";

/** The connection actions of the window's upload store. */
export function connectionActions(): ConnectionActions {
  actions ??= new ConnectionActions(uploadStore(), () => currentPage === "upload");
  return actions;
}

export function resetUploadRuntime(): void {
  actions = null;
  currentPage = "dashboard";
}

export function useUploadSnapshot(): UploadSnapshot {
  const store = uploadStore();
  return useSyncExternalStore(store.subscribe, store.getSnapshot);
}

export interface UploadShell {
  page: string;
  openPage(page: "upload" | "account"): void;
  showNotice(text: string): void;
  showError(text: string | null): void;
  askConfirmation(request: ConfirmRequest): void;
  onHostEvent: OnHostEvent;
}

/** Called once by the main window: binds, subscribes and starts the runner. */
export function useUploadBindings(shell: UploadShell): void {
  const store = uploadStore();
  const identity = identityStore();
  const bindings = {
    showNotice: shell.showNotice,
    showError: shell.showError,
    openPage: shell.openPage,
    askConfirmation: shell.askConfirmation,
  };
  store.bind(bindings);
  identity.bind(bindings);
  currentPage = shell.page;

  useEffect(() => {
    const offs = [
      ...(["youtube-upload-progress", "tiktok-upload-progress", "social-upload-progress"] as const).map((name) =>
        shell.onHostEvent(name, (event) => store.progressEvent(event.payload)),
      ),
      shell.onHostEvent("tiktok-publish-session", (event) => store.publishSessionEvent(event.payload)),
      shell.onHostEvent("identity-event", (event) => identity.identityEvent(event.payload)),
    ];
    return () => offs.forEach((off) => off());
  }, [shell.onHostEvent, store, identity]);

  useEffect(() => {
    store.start();
    const flush = () => store.flush();
    // The host lets the page see "beforeunload" when its window closes.
    window.addEventListener("beforeunload", flush);
    window.addEventListener("pagehide", flush);
    void identity.readStatus();
    void connectionActions().refreshYouTubeConnection();
    return () => {
      window.removeEventListener("beforeunload", flush);
      window.removeEventListener("pagehide", flush);
    };
  }, [store, identity]);

  // The signed-in state follows the identity store; a change reads the connections again.
  useEffect(() => {
    const follow = () => {
      const signedIn = identity.signedIn;
      if (store.snapshot.connections.signedIn === signedIn) return;
      store.setConnections((connections) => ({ ...connections, signedIn }));
      store.syncTikTokPolling();
      void connectionActions().refreshAll();
    };
    follow();
    return identity.subscribe(follow);
  }, [store, identity]);

  // The creator info of the active TikTok account follows its status and permission.
  useEffect(() => {
    let last = store.snapshot.connections;
    const follow = () => {
      const connections = store.snapshot.connections;
      if (connections === last) return;
      last = connections;
      void connectionActions().syncCreatorInfo();
    };
    return store.subscribe(follow);
  }, [store]);

  // Every page change reads the connections again (signed out: the TikTok state is cleared).
  const previousPage = useRef(shell.page);
  useEffect(() => {
    if (previousPage.current === shell.page) return;
    previousPage.current = shell.page;
    void connectionActions().refreshAll();
  }, [shell.page, store]);
}
