// The splash window: shows the brand while the program starts, then reveals the main window and
// closes itself. The start-up update check joins this page in a later build.
import { useCallback, useEffect, useRef, useState } from "react";
import { close, currentWindow, maximize, show, windowByLabel } from "../host";
import { LOGO_MARK_URL, LOGO_WORDMARK_URL } from "../common/logos";
import { errorText } from "../common/format";

export const MAIN_WINDOW_MISSING = "Window utama tidak tersedia.";
export const REVEAL_DELAY_MS = 450;

type Phase = "ready" | "error";

export function SplashApp() {
  const [phase, setPhase] = useState<Phase>("ready");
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

  useEffect(() => {
    if (phase !== "ready") return;
    const timer = window.setTimeout(() => void openMain(), REVEAL_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [phase, openMain]);

  const expanded = phase === "error";
  return (
    <main className="splash">
      <section className={expanded ? "splash-card splash-card-expanded" : "splash-card"} aria-label="Tarvoni sedang dibuka">
        <div className="splash-hero">
          <img className="splash-mark" src={LOGO_MARK_URL} alt="" />
        </div>
        <div className="splash-body">
          {phase === "ready" && <p className="splash-opening">Membuka Tarvoni...</p>}
          {phase === "error" && (
            <div className="splash-error" role="alert">
              <h1>Tarvoni belum dapat melanjutkan.</h1>
              <p>{error || "Coba lagi nanti."}</p>
              <div className="splash-actions">
                <button type="button" className="splash-button splash-button-primary" onClick={() => void openMain()}>
                  Lanjutkan
                </button>
              </div>
            </div>
          )}
        </div>
        <footer className="splash-footer">
          <div>
            <img className="splash-wordmark" src={LOGO_WORDMARK_URL} alt="Tarvoni" />
            <p className="splash-status">Local video studio</p>
          </div>
          <button type="button" className="splash-button" onClick={() => void cancel()}>
            Cancel
          </button>
        </footer>
      </section>
    </main>
  );
}
