// The shared status lines, over the page at the bottom of the window: the corrections storage
// banner, the error line that stays until closed or replaced, and the notice line that clears itself
// once left unread for a while.
import { MessageText } from "../../common/MessageText";
import { useCallback, useEffect, useState, type ReactNode } from "react";
import { useLanguage } from "../../common/language";

/** A notice clears itself this long after it was last set, or after the pointer or focus left it. */
export const NOTICE_LIFETIME_MS = 6000;

/** The notice line: its text, setting it, and holding it while the user is reading it. */
export interface NoticeLine {
  text: string;
  show(text: string): void;
  /** While held (pointer over it or focus in it) the notice stays; let go, its lifetime starts again. */
  hold(held: boolean): void;
}

/** The notice line's state: setting a text (even the same one) restarts its lifetime. */
export function useNotice(): NoticeLine {
  const [notice, setNotice] = useState({ text: "", serial: 0 });
  const [held, setHeld] = useState(false);
  const show = useCallback((text: string) => setNotice((old) => ({ text, serial: old.serial + 1 })), []);
  useEffect(() => {
    if (notice.text === "" || held) return;
    const timer = window.setTimeout(() => setNotice((old) => ({ text: "", serial: old.serial })), NOTICE_LIFETIME_MS);
    return () => window.clearTimeout(timer);
  }, [notice.serial, notice.text, held]);
  useEffect(() => {
    if (notice.text === "") setHeld(false);
  }, [notice.text]);
  return { text: notice.text, show, hold: setHeld };
}

// "<words>: <absolute path>": the path ends the line and is shown as written (translate="no"),
// whatever words its file and folder names hold.
const PATH_TAIL = /^(.*?:) (\/.+)$/s;

/**
 * A status line's text: its words in the interface language; the names it carries, and a path at
 * its end, as written.
 */
function lineParts(text: string): ReactNode {
  const tail = PATH_TAIL.exec(text);
  if (!tail) return <MessageText text={text} />;
  return (
    <>
      <MessageText text={tail[1]!} /> <span translate="no">{tail[2]}</span>
    </>
  );
}

export interface StatusLinesProps {
  correctionsBanner: string | null;
  pendingCorrections: number;
  onRetryCorrections(): void;
  onCloseCorrectionsBanner(): void;
  error: string | null;
  onCloseError(): void;
  notice: string;
  onCloseNotice(): void;
  onHoldNotice(held: boolean): void;
}

export function StatusLines(props: StatusLinesProps) {
  const { t } = useLanguage();
  return (
    <div className="status-lines">
      {props.correctionsBanner && (
        <div className="alert-banner alert-error corrections-banner" role="alert">
          <span>{props.correctionsBanner}</span>
          <div className="status-line-actions">
            {props.pendingCorrections > 0 && (
              <button type="button" className="button-small" onClick={props.onRetryCorrections}>
                {`Coba Simpan Ulang (${props.pendingCorrections})`}
              </button>
            )}
            <button type="button" className="button-small" onClick={props.onCloseCorrectionsBanner}>
              {t("common.close")}
            </button>
          </div>
        </div>
      )}
      {props.error && (
        <div className="alert-banner alert-error" role="alert">
          <span>{lineParts(props.error)}</span>
          <button type="button" className="button-small" onClick={props.onCloseError}>
            {t("common.close")}
          </button>
        </div>
      )}
      {props.notice !== "" && (
        <div
          className="alert-banner alert-success"
          role="status"
          onPointerEnter={() => props.onHoldNotice(true)}
          onPointerLeave={() => props.onHoldNotice(false)}
          onFocus={() => props.onHoldNotice(true)}
          onBlur={() => props.onHoldNotice(false)}
        >
          <span>{lineParts(props.notice)}</span>
          <button type="button" className="button-small" aria-label={t("notice.close")} onClick={props.onCloseNotice}>
            {t("common.close")}
          </button>
        </div>
      )}
    </div>
  );
}
