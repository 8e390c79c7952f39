// The splash window: shows the brand while the program starts, runs the start-up update check,
// offers a newer release, downloads and applies it on request, and finally reveals the main
// window and closes itself. A failed or skipped check never keeps the user out unless the
// release is mandatory. It speaks the language stored by the main window, translating its page in
// place as the other windows do.
import { useCallback, useEffect, useRef, useState } from "react";
import { close, currentWindow, invoke, listen, maximize, show, windowByLabel } from "../host";
import type { UpdateCheckResult, UpdateDownloadProgress } from "../host/updateRecords";
import { UPDATE_PROGRESS_EVENT } from "../host/updateRecords";
import { LOGO_MARK_URL, LOGO_WORDMARK_URL } from "../common/logos";
import { errorText } from "../common/format";
import { MessageText } from "../common/MessageText";
import { OutsideFailureText } from "../common/OutsideFailureText";
import { readText, STORAGE_KEYS } from "../common/storage";
import { readLanguage } from "../common/language";
import { registerPhrases, usePageTranslation } from "../common/translator";
import { SPLASH_PHRASES } from "./splashPhrases";

registerPhrases(SPLASH_PHRASES);

export const MAIN_WINDOW_MISSING = "Window utama tidak tersedia.";
export const REVEAL_DELAY_MS = 450;

type Phase = "checking" | "update" | "ready" | "downloading" | "applying" | "error";

/** The download size as the splash shows it: whole MB, at least 1. */
export function splashMegabytes(bytes: number): number {
  return Math.max(1, Math.round(bytes / 1_048_576));
}

function clampPercent(value: number): number {
  return Math.round(Math.min(100, Math.max(0, Number.isFinite(value) ? value : 0)));
}

export function SplashApp() {
  // Read once: the language can only change in the main window, which stays hidden meanwhile.
  const [language] = useState(readLanguage);
  // In Indonesian the page stays as written: the shared table's Indonesian list would otherwise
  // turn the English "Cancel" into "Batal".
  usePageTranslation(language, { indonesianAsWritten: true });
  // Only the exact stored text "false" turns the start-up check off.
  const [phase, setPhase] = useState<Phase>(() => (readText(STORAGE_KEYS.updateCheck) === "false" ? "ready" : "checking"));
  const [status, setStatus] = useState<UpdateCheckResult | null>(null);
  const [progress, setProgress] = useState<UpdateDownloadProgress | null>(null);
  const [error, setError] = useState<string | null>(null);
  const busy = useRef(false);

  const openMain = useCallback(async () => {
    if (busy.current) return;
    busy.current = true;
    try {
      const main = await windowByLabel("main");
      if (!main) throw MAIN_WINDOW_MISSING;
      await maximize(main);
      await show(main);
      await close(currentWindow());
    } catch (failure) {
      setError(errorText(failure));
      setPhase("error");
    } finally {
      busy.current = false;
    }
  }, []);

  const updateNow = useCallback(async () => {
    if (!status?.update_available || busy.current) return;
    busy.current = true;
    setError(null);
    setPhase("downloading");
    setProgress({
      progress: 0,
      downloaded_bytes: 0,
      total_bytes: status.download_size_bytes,
      speed_bps: 0,
      message: "Menyiapkan pembaruan...",
    });
    try {
      const staged = await invoke("download_update", { version: status.latest_version });
      setPhase("applying");
      await invoke("apply_update", { stagingPath: staged.staging_path, version: staged.version });
    } catch (failure) {
      setError(errorText(failure));
      setPhase("error");
    } finally {
      busy.current = false;
    }
  }, [status]);

  const cancel = useCallback(async () => {
    try {
      const main = await windowByLabel("main");
      if (main) await close(main);
      await close(currentWindow());
    } catch (failure) {
      setError(errorText(failure));
      setPhase("error");
    }
  }, []);

  // The start-up check, once.
  useEffect(() => {
    if (readText(STORAGE_KEYS.updateCheck) === "false") return;
    let live = true;
    const stop = listen<UpdateDownloadProgress>(UPDATE_PROGRESS_EVENT, (event) => {
      if (live) setProgress(event.payload);
    });
    invoke("check_for_updates").then(
      (result) => {
        if (!live) return;
        setStatus(result);
        setPhase(result.update_available ? "update" : "ready");
      },
      (failure: unknown) => {
        if (!live) return;
        setError(errorText(failure));
        setPhase("error");
      },
    );
    return () => {
      live = false;
      void stop.then((unlisten) => unlisten()).catch(() => undefined);
    };
  }, []);

  useEffect(() => {
    if (phase !== "ready") return;
    const timer = window.setTimeout(() => void openMain(), REVEAL_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [phase, openMain]);

  // The keyboard starts in the window: on the offered action when there is one (the first button
  // of the update offer or of the failure), else on the card that says what is happening.
  const card = useRef<HTMLElement>(null);
  useEffect(() => {
    const element = card.current;
    if (!element) return;
    const action = element.querySelector<HTMLButtonElement>(".splash-actions button:not([disabled])");
    (action ?? element).focus({ preventScroll: true });
  }, [phase]);

  const expanded = phase === "update" || phase === "error";
  const busyPhase = phase === "checking" || phase === "downloading" || phase === "applying";
  const cardClass = ["splash-card", expanded && "splash-card-expanded", busyPhase && "splash-card-busy"].filter(Boolean).join(" ");
  const percent = clampPercent(progress?.progress ?? 0);
  const statusLine =
    phase === "checking"
      ? "Memeriksa pembaruan..."
      : phase === "downloading"
        ? "Mengunduh pembaruan..."
        : phase === "applying"
          ? "Memasang pembaruan..."
          : "Studio video lokal";
  return (
    <main className="splash">
      <section className={cardClass} aria-label="Tarvoni sedang dibuka" ref={card} tabIndex={-1}>
        <div className="splash-hero">
          <img className="splash-mark" src={LOGO_MARK_URL} alt="" />
        </div>
        <div className="splash-body">
          {phase === "ready" && <p className="splash-opening">Membuka Tarvoni...</p>}
          {phase === "update" && status && (
            <div className="splash-update">
              <p className="splash-label">Pembaruan tersedia</p>
              <h1>Versi {status.latest_version}</h1>
              <p className="splash-muted">
                Terpasang {status.current_version} · {splashMegabytes(status.download_size_bytes)} MB
              </p>
              {status.release_notes.length > 0 && (
                <ul className="splash-notes">
                  {status.release_notes.slice(0, 3).map((note, index) => (
                    <li key={index}>{note}</li>
                  ))}
                </ul>
              )}
              <p className="splash-muted">{status.mandatory ? "Pembaruan ini wajib. " : ""}Aplikasi akan restart setelah update.</p>
              <div className="splash-actions">
                <button type="button" className="splash-button splash-button-primary" onClick={() => void updateNow()}>
                  Update Sekarang
                </button>
                {!status.mandatory && (
                  <button type="button" className="splash-button" onClick={() => void openMain()}>
                    Nanti
                  </button>
                )}
              </div>
            </div>
          )}
          {phase === "downloading" && (
            <div className="splash-download">
              <p className="splash-percent">{percent}%</p>
              <p className="splash-muted">{progress?.message ? <MessageText text={progress.message} /> : "Menyiapkan pembaruan..."}</p>
            </div>
          )}
          {phase === "error" && (
            <div className="splash-error" role="alert">
              <h1>{status?.update_available ? "Pembaruan gagal." : "Tarvoni belum dapat melanjutkan."}</h1>
              {error ? <OutsideFailureText raw={error} /> : <p>Coba lagi nanti.</p>}
              <div className="splash-actions">
                {status?.update_available && (
                  <button type="button" className="splash-button splash-button-primary" onClick={() => void updateNow()}>
                    Coba Lagi
                  </button>
                )}
                {!status?.mandatory && (
                  <button type="button" className="splash-button" data-splash-continue="" onClick={() => void openMain()}>
                    Lanjutkan
                  </button>
                )}
              </div>
            </div>
          )}
        </div>
        <footer className="splash-footer">
          <div>
            <img className="splash-wordmark" src={LOGO_WORDMARK_URL} alt="Tarvoni" />
            <p className="splash-status">{statusLine}</p>
          </div>
          <button
            type="button"
            className="splash-button"
            disabled={phase === "downloading" || phase === "applying"}
            onClick={() => void cancel()}
          >
            Batal
          </button>
        </footer>
        {phase === "downloading" && (
          <div
            className="splash-progress"
            role="progressbar"
            aria-label="Mengunduh pembaruan"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={percent}
          >
            <span style={{ width: `${percent}%` }} />
          </div>
        )}
        {(phase === "checking" || phase === "applying") && (
          <div
            className="splash-progress splash-progress-moving"
            role="progressbar"
            aria-label={phase === "applying" ? "Memasang pembaruan" : "Memeriksa pembaruan"}
          >
            <span />
          </div>
        )}
      </section>
    </main>
  );
}
