// A clip card's view of its edit render: a veil over the thumbnail while it waits or renders, a
// badge with the state, and after a failure or a cancel the line with "Coba Lagi".
import { EDIT_RENDER_LABELS, type EditRenderState } from "./editRenderQueue";
import { editRenderQueue } from "./editRenderRuntime";
import "./render.css";

export function EditRenderVeil({ state }: { state: EditRenderState | undefined }) {
  if (!state || state.state === "failed" || state.state === "canceled") return null;
  return (
    <div className="clip-overlay clip-edit-render-veil" data-testid="edit-render-veil" title={EDIT_RENDER_LABELS[state.state]}>
      {EDIT_RENDER_LABELS[state.state]}
    </div>
  );
}

const tone = (state: EditRenderState["state"]) =>
  state === "failed" || state === "canceled" ? "rejected" : state === "done" ? "approved" : "pending";

export function EditRenderBadge({ state }: { state: EditRenderState | undefined }) {
  if (!state) return null;
  return (
    <span
      className={`clip-mark clip-edit-render clip-edit-render-${tone(state.state)}`}
      data-testid="edit-render-state"
      data-state={state.state}
    >
      {EDIT_RENDER_LABELS[state.state]}
    </span>
  );
}

export function EditRenderActions({ clipKey, state }: { clipKey: string; state: EditRenderState | undefined }) {
  if (!state) return null;
  const queue = editRenderQueue();
  if (state.state === "failed" || state.state === "canceled") {
    return (
      <p className="clip-error clip-edit-render-line" title={state.error}>
        {state.state === "failed" ? "Render Ulang gagal." : "Render Ulang dibatalkan. Hasil lama utuh."}{" "}
        <button type="button" className="button-quiet" onClick={() => queue.retry(clipKey)}>
          Coba Lagi
        </button>
      </p>
    );
  }
  if (state.state === "rendering" || state.state === "queued") {
    return (
      <p className="clip-edit-render-line">
        <button type="button" className="button-quiet" onClick={() => void queue.cancel(clipKey)}>
          Batalkan Render
        </button>
      </p>
    );
  }
  return null;
}
