// Asked once before external content is processed: the user confirms holding the rights.
import { useId } from "react";
import { Modal } from "../../common/modal";

export function ContentRightsDialog(props: { onAcknowledge(): void; onCancel(): void; onReadRights(): void }) {
  const titleId = useId();
  return (
    <Modal kind="content-rights" onEscape={props.onCancel} labelledBy={titleId}>
      <p className="section-label">Konten Eksternal</p>
      <h2 id={titleId}>Pastikan Anda memiliki hak yang sesuai</h2>
      <p>
        Tarvoni membantu memproses video, tetapi tidak memberikan hak kepemilikan atau izin publikasi. Anda bertanggung jawab memeriksa hak
        konten, privasi, aturan platform, dan hasil akhir.
      </p>
      <div className="modal-actions">
        <button type="button" className="button-chip" onClick={props.onReadRights}>
          Baca Content Rights
        </button>
        <button type="button" className="button-primary" data-autofocus="" onClick={props.onAcknowledge}>
          Saya Mengerti
        </button>
        <button type="button" className="button-quiet" onClick={props.onCancel}>
          Batal
        </button>
      </div>
    </Modal>
  );
}
