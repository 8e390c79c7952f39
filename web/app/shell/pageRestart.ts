// The main window's page can lose its process (a crash in the web engine or in the graphics below
// it). The host then loads the page again by itself and tells the new page once, when it listens;
// the page says what happened. The queue and the settings come back from local storage as at any
// start, so nothing else has to be done here.
import { useEffect, useRef } from "react";
import { listen } from "../../host";

/** The host's event to a page loaded again after its process ended: {reason}. */
export const PAGE_RESTARTED_EVENT = "page-process-restarted";

export const PAGE_RESTARTED = "Tampilan Tarvoni berhenti tiba-tiba dan sudah dimuat ulang. Antrean dan pengaturan tetap tersimpan.";
export const PAGE_RESTARTED_MEMORY = "Tampilan Tarvoni kehabisan memori dan sudah dimuat ulang. Antrean dan pengaturan tetap tersimpan.";

export const PAGE_RESTART_PHRASES: ReadonlyArray<readonly [indonesian: string, english: string]> = [
  [PAGE_RESTARTED, "Tarvoni's view stopped unexpectedly and was reloaded. Your queue and settings are kept."],
  [PAGE_RESTARTED_MEMORY, "Tarvoni's view ran out of memory and was reloaded. Your queue and settings are kept."],
];

/** What the page says for the event's payload (an unknown reason reads as a plain stop). */
export function pageRestartText(payload: unknown): string {
  const reason = (payload as { reason?: unknown } | null | undefined)?.reason;
  return reason === "memory" ? PAGE_RESTARTED_MEMORY : PAGE_RESTARTED;
}

function ignore(): void {}

/** Shows the restart on the error line (it stays until closed): the user may not be looking. */
export function usePageRestartNotice(showError: (text: string) => void): void {
  const show = useRef(showError);
  show.current = showError;
  useEffect(() => {
    const pending = listen<unknown>(PAGE_RESTARTED_EVENT, (event) => show.current(pageRestartText(event.payload)));
    pending.catch(ignore);
    return () => void pending.then((unlisten) => unlisten()).catch(ignore);
  }, []);
}
