// "Hapus hasil render?" / "Hapus hasil dan sumber?": removes files for good after confirmation.
import { useId } from "react";
import { Modal } from "../common/modal";
import { itemSourcePath, type QueueItem } from "../common/queue/types";

export interface DeleteRequest {
  item: QueueItem;
  mode: "output" | "output_and_source";
}

export function DeleteResultsDialog(props: { request: DeleteRequest; deleting: boolean; onConfirm: () => void; onClose: () => void }) {
  const titleId = useId();
  const { item, mode } = props.request;
  const withSource = mode === "output_and_source";
  const sourcePath = itemSourcePath(item);
  return (
    <Modal
      kind="delete-results"
      onEscape={props.deleting ? undefined : props.onClose}
      labelledBy={titleId}
      className="dashboard-dialog dashboard-delete-dialog"
    >
      <p className="section-label">HAPUS PERMANEN</p>
      <h2 id={titleId}>{withSource ? "Hapus hasil dan sumber?" : "Hapus hasil render?"}</h2>
      <p className="dashboard-delete-warning">Tindakan ini menghapus file dari disk dan TIDAK BISA DIBATALKAN.</p>
      <ul className="dashboard-delete-list">
        {item.outputDir && <li>{`Folder hasil: ${item.outputDir}`}</li>}
        {withSource &&
          (sourcePath ? (
            <li>{`${item.source === "local" ? "Berkas sumber ASLI Anda" : "Berkas sumber (cache)"}: ${sourcePath}`}</li>
          ) : (
            <li>Sumber tidak ditemukan -- hanya hasil (dan cache) yang akan dihapus.</li>
          ))}
      </ul>
      <p>
        {withSource
          ? 'Cache ikut dihapus -- "Ulangi Render" pada video ini tidak akan bisa memakai cache lagi.'
          : 'Cache transkrip/analisis tetap disimpan, jadi "Ulangi Render" nanti masih bisa lompat langsung ke tahap render.'}
      </p>
      <div className="modal-actions">
        <button type="button" className="button-danger" disabled={props.deleting} onClick={props.onConfirm}>
          {props.deleting ? "Menghapus..." : "Ya, Hapus Permanen"}
        </button>
        <button type="button" className="button-quiet" data-autofocus="" disabled={props.deleting} onClick={props.onClose}>
          Batal
        </button>
      </div>
    </Modal>
  );
}
