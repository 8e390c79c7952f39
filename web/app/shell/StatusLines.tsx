// The shared status lines under the page header: the corrections storage banner, the error line
// that stays until closed or replaced, and the notice line that clears itself.
import { MessageText } from "../../common/MessageText";
import { useCallback, useEffect, useState, type ReactNode } from "react";
import { useLanguage } from "../../common/language";

/** A notice clears itself this long after it was last set. */
export const NOTICE_LIFETIME_MS = 6000;

/** The notice line's state: setting a text (even the same one) restarts its lifetime. */
export function useNotice(): [string, (text: string) => void] {
  const [notice, setNotice] = useState({ text: "", serial: 0 });
  const showNotice = useCallback((text: string) => setNotice((old) => ({ text, serial: old.serial + 1 })), []);
  useEffect(() => {
    if (notice.text === "") return;
    const timer = window.setTimeout(() => setNotice((old) => ({ text: "", serial: old.serial })), NOTICE_LIFETIME_MS);
    return () => window.clearTimeout(timer);
  }, [notice.serial, notice.text]);
  return [notice.text, showNotice];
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
        <div className="alert-banner alert-success" role="status">
          <span>{lineParts(props.notice)}</span>
          <button type="button" className="button-small" aria-label={t("notice.close")} onClick={props.onCloseNotice}>
            {t("common.close")}
          </button>
        </div>
      )}
    </div>
  );
}
