// The main window's work for its whole life, whichever page shows: multi-stream shutdown on leaving,
// cache retention, the multi-stream results folder, the dashboard store's bindings and the
// YouTube session.
import { useEffect, useRef } from "react";
import { errorText } from "../../common/format";
import type { Language } from "../../common/language";
import type { PageId } from "../../common/pageIds";
import { attachDashboard, dashboardStore } from "../../common/queue/dashboardRuntime";
import { STORAGE_KEYS, storeNow } from "../../common/storage";
import { readYouTubeSession, recheckAfterVerification } from "../../common/youtubeSession";
import { hostHas, invoke, type OnHostEvent } from "../../host";

function ignore(): void {}

export function useWindowUpkeep(shell: {
  page: PageId;
  retention: number;
  renderOutputDir: string;
  language: Language;
  showNotice(text: string): void;
  showError(text: string | null): void;
  onHostEvent: OnHostEvent;
}): void {
  const { page, retention, renderOutputDir, language, showNotice, showError, onHostEvent } = shell;
  // Leaving the page stops the multi-stream monitoring.
  useEffect(() => {
    if (!hostHas("shutdown_multistream")) return;
    const shutdown = () => void invoke("shutdown_multistream").catch(ignore);
    window.addEventListener("pagehide", shutdown);
    return () => {
      window.removeEventListener("pagehide", shutdown);
      shutdown();
    };
  }, []);

  // Cache retention: stored and applied at start and on every change.
  useEffect(() => {
    storeNow(STORAGE_KEYS.retention, retention);
    invoke("cleanup_cache", { retentionDays: retention }).catch(ignore);
  }, [retention]);

  // The multi-stream results page prepares its folder whenever it is shown.
  useEffect(() => {
    if (page !== "multistream-results" || !hostHas("prepare_multistream_results")) return;
    invoke("prepare_multistream_results", renderOutputDir ? { renderOutputDir } : {}).catch((failure) =>
      showError(`Folder hasil Multi-Stream tidak dapat disiapkan: ${errorText(failure)}`),
    );
  }, [page, renderOutputDir, showError]);

  // The dashboard store handles worker events for the window's whole life, whichever page shows.
  useEffect(() => {
    attachDashboard({ showNotice, showError, language, onHostEvent });
  }, [showNotice, showError, language, onHostEvent]);

  // The YouTube session: read at start, and again when the window regains the focus after the
  // user opened its verification (then the parked addresses are checked).
  const sessionLines = useRef({ showNotice, showError });
  sessionLines.current = { showNotice, showError };
  useEffect(() => {
    const lines = {
      showNotice: (text: string) => sessionLines.current.showNotice(text),
      showError: (text: string | null) => sessionLines.current.showError(text),
    };
    void readYouTubeSession(lines);
    const onFocus = () => void recheckAfterVerification(lines, () => dashboardStore().engine.checkYoutubeSession());
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, []);
}
