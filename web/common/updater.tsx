// The main window's updater: checks on demand (and at start-up when no splash window runs the
// check), downloads a release on request, and applies the verified download only when the user
// confirms and nothing is processing; otherwise the apply waits and is offered again, with a
// system notification, once the work is done.
import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from "react";
import { appVersion, invoke, listen, windowByLabel, type EventHandler, type OnHostEvent } from "../host";
import type { StagedUpdate, UpdateCheckResult, UpdateDownloadProgress } from "../host/updateRecords";
import { UPDATE_PROGRESS_EVENT } from "../host/updateRecords";
import { errorText } from "./format";
import { outsideFailure } from "./outsideFailure";
import { STORAGE_KEYS, readStored, storeNow } from "./storage";
import { useTranslated } from "./translator";

export const JUST_VERIFIED_MS = 1200;
export const APPLY_CONFIRMATION =
  "Semua komponen sudah diverifikasi. Terapkan update dan restart Tarvoni sekarang? Sistem mungkin meminta kata sandi administrator.";

export interface Updater {
  updateCheck: UpdateCheckResult | null;
  updateBusy: boolean;
  currentVersion: string;
  autoCheck: boolean;
  setAutoCheck(on: boolean): void;
  updateError: string | null;
  /** The raw text behind a failure shown as a plain sentence, for the details. */
  updateErrorDetail: string | null;
  /** The failure shown is of a check the program started by itself: a status, not an alert. */
  updateErrorUnasked: boolean;
  downloadProgress: UpdateDownloadProgress | null;
  stagedUpdate: StagedUpdate | null;
  updateDialogOpen: boolean;
  closeDialog(): void;
  justVerified: boolean;
  applyDeferred: boolean;
  processingActive: boolean;
  checkForUpdates(announce: boolean): Promise<void>;
  downloadUpdate(): Promise<void>;
  deferApply(): void;
  applyUpdate(): Promise<void>;
}

export interface UpdaterOptions {
  processingActive: boolean;
  showNotice(text: string): void;
  /** The program's version as the shell read it ("..." until then); asked here when absent. */
  version?: string;
  /** The shell's shared event subscription; the updater listens itself when absent. */
  onHostEvent?: OnHostEvent;
  /** The system confirmation box; window.confirm by default. */
  confirm?: (text: string) => boolean;
}

export function useUpdater({ processingActive, showNotice, confirm, version, onHostEvent }: UpdaterOptions): Updater {
  const [updateCheck, setUpdateCheck] = useState<UpdateCheckResult | null>(null);
  const [updateBusy, setUpdateBusy] = useState(false);
  const [currentVersion, setCurrentVersion] = useState("...");
  const [autoCheck, setAutoCheckState] = useState(() => readStored<boolean>(STORAGE_KEYS.updateCheck, true, (v) => typeof v === "boolean"));
  const [updateError, setUpdateError] = useState<string | null>(null);
  const [updateErrorDetail, setUpdateErrorDetail] = useState<string | null>(null);
  const [updateErrorUnasked, setUpdateErrorUnasked] = useState(false);
  const [downloadProgress, setDownloadProgress] = useState<UpdateDownloadProgress | null>(null);
  const [stagedUpdate, setStagedUpdate] = useState<StagedUpdate | null>(null);
  const [updateDialogOpen, setUpdateDialogOpen] = useState(false);
  const [justVerified, setJustVerified] = useState(false);
  const [applyDeferred, setApplyDeferred] = useState(false);
  // The system notification is outside the page, so its text is put in the interface language here.
  const say = useTranslated();
  const inFlight = useRef(false);
  const verifiedTimer = useRef<number | undefined>(undefined);
  const lastMessage = useRef<string>("");
  // Set once the download command answered: progress events can still arrive after the answer
  // and must not replace its outcome (until the next download begins).
  const downloadSettled = useRef(false);

  const stopVerifiedTimer = () => {
    if (verifiedTimer.current !== undefined) window.clearTimeout(verifiedTimer.current);
    verifiedTimer.current = undefined;
  };

  const setAutoCheck = useCallback((on: boolean) => {
    setAutoCheckState(on);
    storeNow(STORAGE_KEYS.updateCheck, on);
  }, []);

  const checkForUpdates = useCallback(
    async (announce: boolean) => {
      setUpdateBusy(true);
      setUpdateError(null);
      setUpdateErrorDetail(null);
      try {
        const result = await invoke("check_for_updates");
        setCurrentVersion(result.current_version);
        setUpdateCheck(result);
        setStagedUpdate((staged) => (staged && staged.version !== result.latest_version ? null : staged));
        if (result.update_available) {
          setUpdateDialogOpen(true);
        } else {
          setStagedUpdate(null);
          setDownloadProgress(null);
        }
        if (announce) showNotice(result.update_available ? `Tarvoni ${result.latest_version} tersedia.` : "Tarvoni sudah versi terbaru.");
      } catch (failure) {
        // A known outside failure (no network, most often) reads as one plain sentence; the
        // host's own text stays under the details.
        const raw = errorText(failure);
        const known = outsideFailure(raw);
        setUpdateError("Pemeriksaan update gagal. Aplikasi tetap dapat digunakan. " + (known ? known.sentence : raw));
        setUpdateErrorDetail(known ? raw : null);
        setUpdateErrorUnasked(!announce);
        if (announce) showNotice("Server update tidak tersedia. Coba lagi nanti.");
      } finally {
        setUpdateBusy(false);
      }
    },
    [showNotice],
  );

  const downloadUpdate = useCallback(async () => {
    if (!updateCheck?.update_available || inFlight.current) return;
    inFlight.current = true;
    stopVerifiedTimer();
    setUpdateBusy(true);
    setUpdateError(null);
    setUpdateErrorDetail(null);
    setStagedUpdate(null);
    setJustVerified(false);
    lastMessage.current = "";
    downloadSettled.current = false;
    setDownloadProgress({ progress: 0, downloaded_bytes: 0, total_bytes: 0, speed_bps: 0, message: "Menyiapkan download update..." });
    try {
      const staged = await invoke("download_update", { version: updateCheck.latest_version });
      setStagedUpdate(staged);
      setJustVerified(true);
      verifiedTimer.current = window.setTimeout(() => setJustVerified(false), JUST_VERIFIED_MS);
      setDownloadProgress({
        progress: 100,
        downloaded_bytes: staged.size_bytes,
        total_bytes: staged.size_bytes,
        speed_bps: 0,
        message: lastMessage.current || "Semua komponen valid. Update siap diterapkan.",
      });
      showNotice(processingActive ? "Update siap. Penerapan menunggu processing selesai." : "Update siap diterapkan.");
    } catch (failure) {
      setStagedUpdate(null);
      setUpdateError(errorText(failure));
      setUpdateErrorUnasked(false);
    } finally {
      downloadSettled.current = true;
      inFlight.current = false;
      setUpdateBusy(false);
    }
  }, [updateCheck, processingActive, showNotice]);

  const deferApply = useCallback(() => {
    setApplyDeferred(true);
    setUpdateDialogOpen(false);
    showNotice("Update akan ditawarkan lagi setelah processing selesai.");
  }, [showNotice]);

  const applyUpdate = useCallback(async () => {
    if (!stagedUpdate || justVerified || inFlight.current) return;
    if (processingActive) {
      deferApply();
      return;
    }
    inFlight.current = true;
    const ask = confirm ?? ((text: string) => window.confirm(text));
    if (!ask(APPLY_CONFIRMATION)) {
      inFlight.current = false;
      return;
    }
    setUpdateBusy(true);
    setUpdateError(null);
    setUpdateErrorDetail(null);
    try {
      await invoke("apply_update", { stagingPath: stagedUpdate.staging_path, version: stagedUpdate.version });
      setUpdateDialogOpen(false);
      showNotice("Update sedang diterapkan. Tarvoni akan restart setelah transaksi selesai.");
    } catch (failure) {
      setUpdateError(errorText(failure));
      setUpdateErrorUnasked(false);
    } finally {
      inFlight.current = false;
      setUpdateBusy(false);
    }
  }, [stagedUpdate, justVerified, processingActive, deferApply, confirm, showNotice]);

  // Progress from the host for the window's whole life.
  useEffect(() => {
    let live = true;
    const handler: EventHandler<UpdateDownloadProgress> = (event) => {
      if (!live || downloadSettled.current) return;
      lastMessage.current = event.payload.message;
      setDownloadProgress(event.payload);
    };
    if (onHostEvent) {
      const stop = onHostEvent(UPDATE_PROGRESS_EVENT, handler);
      return () => {
        live = false;
        stop();
      };
    }
    const stop = listen<UpdateDownloadProgress>(UPDATE_PROGRESS_EVENT, handler);
    return () => {
      live = false;
      void stop.then((unlisten) => unlisten()).catch(() => undefined);
    };
  }, [onHostEvent]);

  // The shell's version until a check reports one.
  useEffect(() => {
    if (version && version !== "...") setCurrentVersion((shown) => (shown === "..." ? version : shown));
  }, [version]);

  // Start-up: the version (unless the shell reads it), and the check when no splash window runs it.
  useEffect(() => {
    let live = true;
    if (version === undefined)
      appVersion().then(
        (answer) => live && setCurrentVersion((shown) => (shown === "..." ? answer : shown)),
        () => undefined,
      );
    if (readStored<boolean>(STORAGE_KEYS.updateCheck, true, (v) => typeof v === "boolean")) {
      windowByLabel("splash").then(
        (splash) => {
          if (live && !splash) void checkForUpdates(false);
        },
        () => {
          if (live) void checkForUpdates(false);
        },
      );
    }
    return () => {
      live = false;
    };
    // Once, at start-up.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // The deferred offer once processing has ended.
  useEffect(() => {
    if (!applyDeferred || !stagedUpdate || processingActive) return;
    setApplyDeferred(false);
    setUpdateDialogOpen(true);
    invoke("show_system_notification", {
      title: "Tarvoni Update",
      message: say(`Processing selesai. Tarvoni ${stagedUpdate.version} siap diterapkan.`),
    }).catch(() => undefined);
  }, [applyDeferred, stagedUpdate, processingActive, say]);

  const latest = updateCheck?.latest_version;
  useEffect(() => {
    stopVerifiedTimer();
    setJustVerified(false);
  }, [latest]);

  useEffect(() => stopVerifiedTimer, []);

  return {
    updateCheck,
    updateBusy,
    currentVersion,
    autoCheck,
    setAutoCheck,
    updateError,
    updateErrorDetail,
    updateErrorUnasked,
    downloadProgress,
    stagedUpdate,
    updateDialogOpen,
    closeDialog: () => setUpdateDialogOpen(false),
    justVerified,
    applyDeferred,
    processingActive,
    checkForUpdates,
    downloadUpdate,
    deferApply,
    applyUpdate,
  };
}

const UpdaterContext = createContext<Updater | null>(null);

export function UpdaterProvider({ children, ...options }: UpdaterOptions & { children?: ReactNode }) {
  const updater = useUpdater(options);
  return <UpdaterContext.Provider value={updater}>{children}</UpdaterContext.Provider>;
}

export function useUpdaterContext(): Updater | null {
  return useContext(UpdaterContext);
}
