// The Edit Workspace's header: the mode badge, the clip's identity and output size, the kept
// length, the unrendered-changes mark, undo and redo, the status line, render and close.
import { MessageText } from "../../common/MessageText";
import { CLEAN_TEXT, DIRTY_TEXT } from "../edit/dirty";
import { canRedo, canUndo, type EditHistory } from "../edit/history";
import { formatTimecode } from "../edit/timecode";
import type { EditContext } from "../edit/types";
import { RenderButton } from "../render/RenderControls";
import type { RenderSubmission } from "../render/useRenderSubmission";
import { Icon } from "./icons";

interface HeaderProps {
  badge: string;
  title: string;
  context: EditContext;
  /** The kept length: the trim's end less its start. */
  length: number;
  dirty: boolean;
  history: EditHistory;
  status: string;
  renderSubmission: RenderSubmission;
  onHistory(direction: -1 | 1): void;
  onClose(): void;
}

export function WorkspaceHeader({
  badge,
  title,
  context,
  length,
  dirty,
  history,
  status,
  renderSubmission,
  onHistory,
  onClose,
}: HeaderProps) {
  return (
    <header className="ew-header">
      <span className="ew-badge">{badge}</span>
      <div className="ew-identity">
        <p className="ew-label">
          Edit Workspace · Output {context.output_size[0]}×{context.output_size[1]}
        </p>
        {/* The clip's own name, shown as it is in every language. */}
        <h1 translate="no">{title}</h1>
      </div>
      <span className="ew-chip" title="Durasi hasil">
        Durasi <strong data-testid="trim-length">{formatTimecode(length)}</strong>
      </span>
      <span className={dirty ? "ew-dirty ew-is-dirty" : "ew-dirty"} data-testid="dirty">
        {dirty ? DIRTY_TEXT : CLEAN_TEXT}
      </span>
      <div role="group" aria-label="Riwayat edit" className="ew-history">
        <button
          type="button"
          aria-label="Undo perubahan trim"
          title="Undo (Ctrl/Cmd+Z)"
          disabled={!canUndo(history)}
          onClick={() => onHistory(-1)}
        >
          <Icon name="undo" />
        </button>
        <button
          type="button"
          aria-label="Redo perubahan trim"
          title="Redo (Ctrl/Cmd+Shift+Z)"
          disabled={!canRedo(history)}
          onClick={() => onHistory(1)}
        >
          <Icon name="redo" />
        </button>
      </div>
      <p className="ew-status" role="status" data-testid="status">
        <MessageText text={status} />
      </p>
      <RenderButton submission={renderSubmission} />
      <button type="button" className="ew-close" aria-label="Tutup Edit Workspace" title="Tutup (Esc)" onClick={onClose}>
        <Icon name="close" />
      </button>
    </header>
  );
}
