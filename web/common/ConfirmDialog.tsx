// The one generic confirmation for irreversible actions.
import { useId } from "react";
import { Modal } from "./modal";
import { MessageText } from "./MessageText";

export interface ConfirmRequest {
  title: string;
  body: string;
  confirmLabel: string;
  onConfirm: () => void;
  /** Called when the dialog closes without confirming. */
  onCancel?: () => void;
}

export function ConfirmDialog({ request, onClose }: { request: ConfirmRequest; onClose: () => void }) {
  const titleId = useId();
  const cancel = () => {
    onClose();
    request.onCancel?.();
  };
  return (
    <Modal kind="confirm" onEscape={cancel} labelledBy={titleId}>
      <p className="section-label">KONFIRMASI</p>
      {/* A title may hold a figure or a name ("Hapus Clip 3 ..."): the words around it are translated. */}
      <h2 id={titleId}>
        <MessageText text={request.title} />
      </h2>
      <p>{request.body}</p>
      <div className="modal-actions">
        <button
          type="button"
          className="button-danger"
          onClick={() => {
            onClose();
            request.onConfirm();
          }}
        >
          {request.confirmLabel}
        </button>
        <button type="button" className="button-quiet" data-autofocus="" onClick={cancel}>
          Batal
        </button>
      </div>
    </Modal>
  );
}
