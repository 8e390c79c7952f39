// The dialogs of publishing: the publish picker (choose targets for clips), the publish-now
// confirmation and the upload preview.
import { useId, useState } from "react";
import { Modal } from "../common/modal";
import { countParts, joinParts } from "../common/textParts";
import { PLATFORM_LOGOS } from "../common/controls/platformLogos";
import { localFileAddress } from "../host";
import { confirmPicker, showPublishPicker, usePublishPicker } from "./publishPicker";
import { tikTokDisclosureLabel } from "./publishItem";
import { Declaration, Thumbnail, titleOrLabel } from "./UploadRow";
import type { PublishCandidate } from "../common/publishCandidate";
import { PLATFORM_LABELS, type UploadQueueItem } from "./types";
import { uploadStore } from "./uploadStore";
import { pickerState } from "./publishPicker";

/** Opens the picker for clips (an error when there is none). */
export function openPublishPicker(candidates: PublishCandidate[]): void {
  const store = uploadStore();
  if (candidates.length === 0) {
    store.ui.showError("Belum ada klip selesai untuk dipublikasikan.");
    return;
  }
  showPublishPicker(pickerState(store, candidates));
}

export function PublishPickerDialog() {
  const picker = usePublishPicker();
  const titleId = useId();
  const [working, setWorking] = useState(false);
  if (!picker) return null;
  const store = uploadStore();
  const n = picker.items.length;
  const toggle = (key: string, on: boolean) =>
    showPublishPicker({ ...picker, selected: on ? [...picker.selected, key] : picker.selected.filter((entry) => entry !== key) });
  const confirm = async (goToQueue: boolean) => {
    setWorking(true);
    try {
      const created = await confirmPicker(store, picker);
      if (created === null) return;
      showPublishPicker(null);
      if (goToQueue) store.ui.openPage("upload");
      // The count of items actually made: duplicates and refused targets add nothing.
      else store.ui.showNotice(`${created} job ditambahkan ke antrean upload.`);
    } finally {
      setWorking(false);
    }
  };
  const chosen = picker.selected.filter((key) => picker.targets.some((target) => target.key === key)).length;
  return (
    <Modal kind="publish-picker" onEscape={() => showPublishPicker(null)} labelledBy={titleId} className="publish-picker">
      <p className="section-label">MULTI-PUBLISH</p>
      <h2 id={titleId}>{["Publikasikan", " ", ...countParts(n, "klip", "1 klip")]}</h2>
      <p>
        Setiap akun mendapat job sendiri dengan jadwal, percobaan ulang, dan batasnya masing-masing; kegagalan satu akun tidak mengulang
        akun lain.
      </p>
      {picker.targets.length === 0 ? (
        <p>Belum ada akun sosial yang siap. Hubungkan akun dari halaman Upload.</p>
      ) : (
        <div className="publish-targets">
          {picker.targets.map((target) => (
            <label key={target.key} className="publish-target">
              <input
                type="checkbox"
                checked={picker.selected.includes(target.key)}
                onChange={(event) => toggle(target.key, event.target.checked)}
              />
              <img src={PLATFORM_LOGOS[target.platform]} alt="" width={20} height={20} />
              <strong translate="no">{target.label}</strong>
              <small>{`${PLATFORM_LABELS[target.platform]} · ${n} job`}</small>
            </label>
          ))}
        </div>
      )}
      <p>{joinParts([countParts(chosen, "akun", "1 akun"), countParts(chosen * n, "job", "1 job")], " · ")}</p>
      <div className="modal-actions">
        <button
          type="button"
          className="button-primary"
          data-autofocus=""
          disabled={chosen === 0 || working}
          onClick={() => void confirm(true)}
        >
          Lanjut ke Antrean
        </button>
        <button type="button" className="button-quiet" disabled={chosen === 0 || working} onClick={() => void confirm(false)}>
          Tambah ke Antrean (Tetap di Sini)
        </button>
        <button type="button" className="button-quiet" onClick={() => showPublishPicker(null)}>
          Batal
        </button>
      </div>
    </Modal>
  );
}

const interaction = (allowed: boolean, locked: boolean | undefined) => (locked ? "Terkunci" : allowed ? "Diizinkan" : "Tidak diizinkan");

export function PublishNowDialog(props: { item: UploadQueueItem; onClose(): void }) {
  const { item } = props;
  const titleId = useId();
  const [thumbFailed, setThumbFailed] = useState(false);
  // The account's name as written, in its own element beside the words around it.
  const who =
    item.platform === "tiktok" && item.tiktokCreatorNickname ? (
      <>
        Mengirim sebagai <span translate="no">{`@${item.tiktokCreatorNickname}`}</span>
      </>
    ) : item.accountLabel ? (
      <span translate="no">{item.accountLabel}</span>
    ) : (
      "Akun tujuan"
    );
  return (
    <Modal kind="publish-now" onEscape={props.onClose} labelledBy={titleId}>
      <p className="section-label">UPLOAD SEKARANG</p>
      <h2 id={titleId}>Publikasikan sekarang juga?</h2>
      <p>
        Klip ini akan langsung diunggah dan dipublikasikan ke akun tujuan, melompati jadwal antreannya. Klip dan kartu lain tidak
        terpengaruh.
      </p>
      <div className="publish-now-summary">
        <Thumbnail item={item} failed={thumbFailed} onFail={() => setThumbFailed(true)} />
        <div>
          <p>
            <img src={PLATFORM_LOGOS[item.platform]} alt="" width={16} height={16} /> {PLATFORM_LABELS[item.platform]} · {who}
          </p>
          <p>
            <span className="field-label">Judul</span> <span translate="no">{titleOrLabel(item)}</span>
          </p>
          {item.platform === "tiktok" && (
            <>
              <p>{["Privasi:", " ", item.tiktokPrivacy ? item.tiktokPrivacy.replace(/_/g, " ") : "—"]}</p>
              <p>
                {joinParts(
                  [
                    ["Komentar:", " ", interaction(item.tiktokAllowComment, item.tiktokCommentLocked)],
                    ["Duet:", " ", interaction(item.tiktokAllowDuet, item.tiktokDuetLocked)],
                    ["Stitch:", " ", interaction(item.tiktokAllowStitch, item.tiktokStitchLocked)],
                  ],
                  " · ",
                )}
              </p>
              <p>{["Label:", " ", tikTokDisclosureLabel(item) ?? "—"]}</p>
              <p>
                <Declaration item={item} />
              </p>
              <p>Pemrosesan TikTok bisa memakan waktu beberapa menit setelah terkirim.</p>
            </>
          )}
        </div>
      </div>
      <div className="modal-actions">
        <button
          type="button"
          className="button-primary"
          data-autofocus=""
          onClick={() => {
            props.onClose();
            void uploadStore().uploadNow([item.id]);
          }}
        >
          Ya, Upload Sekarang
        </button>
        <button type="button" className="button-quiet" onClick={props.onClose}>
          Batal
        </button>
      </div>
    </Modal>
  );
}

export function UploadPreviewDialog(props: { item: UploadQueueItem; onClose(): void }) {
  const { item } = props;
  const titleId = useId();
  const seconds = Math.max(0, Math.round(item.durationSec));
  return (
    <div onClick={(event) => (event.target as Element).classList?.contains("modal-overlay") && props.onClose()}>
      <Modal kind="upload-preview" onEscape={props.onClose} labelledBy={titleId} className="upload-preview">
        <p className="section-label">Review Sebelum Upload</p>
        <h2 id={titleId} translate="no">
          {titleOrLabel(item)}
        </h2>
        <video src={localFileAddress(item.path)} controls autoPlay />
        <p>{`${PLATFORM_LABELS[item.platform]} · ${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`}</p>
        <div className="modal-actions">
          <button type="button" className="button-quiet" data-autofocus="" onClick={props.onClose}>
            Tutup
          </button>
        </div>
      </Modal>
    </div>
  );
}
