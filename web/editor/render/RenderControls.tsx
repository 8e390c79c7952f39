// "Render Ulang" in the editor's header, the line under the header that says why it waits, and
// the error box of a send that failed (retry, or close keeping the draft).
import { BLOCKED_LINE, RENDER_TOOLTIP, RETRY_BLOCKED_LINE } from "./blockers";
import "../../common/editRender/render.css";
import type { RenderSubmission } from "./useRenderSubmission";

export function RenderButton({ submission }: { submission: RenderSubmission }) {
  const blocked = submission.blockers.length > 0;
  return (
    <button
      type="button"
      className="ew-render"
      data-testid="render"
      disabled={blocked}
      title={blocked ? submission.blockers.join(" ") : RENDER_TOOLTIP}
      onClick={() => void submission.submit()}
    >
      {submission.inFlight ? "Mengirim..." : "Render Ulang"}
    </button>
  );
}

export function RenderNotices({ submission, onCloseWithDraft }: { submission: RenderSubmission; onCloseWithDraft(): void }) {
  const { failure } = submission;
  if (failure) {
    const waiting = submission.retryBlockers;
    return (
      <div role="alert" className="ew-error-box ew-render-error">
        <strong>{failure.title}</strong>
        <p>{failure.detail}</p>
        {waiting.length > 0 && <p className="ew-note">{RETRY_BLOCKED_LINE + waiting.join(" ")}</p>}
        <div className="ew-dialog-actions">
          <button
            type="button"
            className="ew-primary"
            disabled={waiting.length > 0}
            title={waiting.length > 0 ? waiting.join(" ") : undefined}
            onClick={() => void submission.submit()}
          >
            Coba Lagi
          </button>
          <button type="button" className="ew-quiet" onClick={onCloseWithDraft}>
            Tutup dan simpan draft
          </button>
        </div>
      </div>
    );
  }
  if (submission.blockers.length === 0) return null;
  return (
    <p className="ew-render-blocked" data-testid="render-blocked">
      {BLOCKED_LINE + submission.blockers.join(" ")}
    </p>
  );
}
