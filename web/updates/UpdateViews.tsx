// The update section of the configuration page ("Settings → Updates") and the update dialog of
// the main window, both drawn from the main window's updater.
import { useId, useState } from "react";
import { Modal } from "../common/modal";
import { MessageText } from "../common/MessageText";
import { AnswerInView } from "../common/AnswerInView";
import { FailureDetails } from "../common/OutsideFailureText";
import { formatBytes } from "../common/format";
import { STORAGE_KEYS, readStored, storeNow } from "../common/storage";
import type { Updater } from "../common/updater";
import { useUpdaterContext } from "../common/updater";
import { formatSpeed } from "../common/format";

/** The one host releases come from (the program's built-in trust anchor). */
export const UPDATE_HOST = "downloads.obrelu.id";

function ProgressBlock({ updater }: { updater: Updater }) {
  const progress = updater.downloadProgress;
  if (!progress) return null;
  const percent = Math.round(Math.min(100, Math.max(0, progress.progress)));
  return (
    <div className="update-progress">
      <p>
        <MessageText text={progress.message} />
        {progress.speed_bps !== 0 ? ` · ${formatSpeed(progress.speed_bps)}` : ""}
      </p>
      <p>{percent}%</p>
      <div role="progressbar" aria-label="Progress unduhan update" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
        <span style={{ width: `${percent}%` }} />
      </div>
      <p>
        {formatBytes(progress.downloaded_bytes)} / {formatBytes(progress.total_bytes)}
      </p>
    </div>
  );
}

function changedLine(updater: Updater): string | null {
  const check = updater.updateCheck;
  if (!check) return null;
  return check.changed_files.length > 0
    ? `${check.changed_files.length} komponen berubah · ${formatBytes(check.download_size_bytes)}`
    : "Semua komponen lokal sudah sesuai.";
}

/** The configuration page's "updates" section. */
export function UpdatesSection() {
  const updater = useUpdaterContext();
  const [attentionSound, setAttentionSound] = useState(() =>
    readStored<boolean>(STORAGE_KEYS.notifyOnAttentionSound, true, (v) => typeof v === "boolean"),
  );
  if (!updater) return null;
  const check = updater.updateCheck;
  let action = null;
  if (check?.update_available) {
    if (!updater.stagedUpdate)
      action = (
        <button
          type="button"
          className="button-primary"
          disabled={updater.updateBusy || updater.justVerified}
          onClick={() => void updater.downloadUpdate()}
        >
          {updater.updateBusy && updater.downloadProgress ? "Mengunduh..." : "Unduh Pembaruan"}
        </button>
      );
    else if (updater.processingActive)
      action = (
        <button type="button" className="button-quiet" disabled={updater.updateBusy || updater.justVerified} onClick={updater.deferApply}>
          Apply When Finished
        </button>
      );
    else
      action = (
        <button
          type="button"
          className="button-primary"
          disabled={updater.updateBusy || updater.justVerified}
          onClick={() => void updater.applyUpdate()}
        >
          {updater.justVerified ? "Unduhan Terverifikasi" : "Terapkan & Mulai Ulang"}
        </button>
      );
  }
  return (
    <section
      id="configuration-updates"
      className="panel configuration-section update-section"
      data-categories="updates"
      aria-label="Settings → Updates"
    >
      <p className="section-label">Settings → Updates</p>
      <h2>Tarvoni</h2>
      <p>
        Manifest dan komponen hanya diterima dari {UPDATE_HOST}. App mengunduh file yang berubah, memverifikasi setiap SHA-256, lalu
        menerapkan transaksi dengan backup dan rollback.
      </p>
      <button type="button" className="button-quiet" disabled={updater.updateBusy} onClick={() => void updater.checkForUpdates(true)}>
        {updater.updateBusy && !updater.downloadProgress ? "Memeriksa..." : "Periksa Pembaruan"}
      </button>
      <div className="update-card">
        <p>Versi Saat Ini</p>
        <p>{updater.currentVersion}</p>
      </div>
      <label className="update-option">
        <input type="checkbox" checked={updater.autoCheck} onChange={(e) => updater.setAutoCheck(e.target.checked)} />
        Periksa Pembaruan Otomatis
        <small>Default ON; kegagalan server tidak memblok aplikasi</small>
      </label>
      <label className="update-option">
        <input type="checkbox" checked={false} disabled readOnly />
        Terapkan Otomatis: NONAKTIF
        <small>Update hanya diterapkan setelah konfirmasi user</small>
      </label>
      <label className="update-option">
        <input
          type="checkbox"
          checked={attentionSound}
          onChange={(e) => {
            setAttentionSound(e.target.checked);
            storeNow(STORAGE_KEYS.notifyOnAttentionSound, e.target.checked);
          }}
        />
        Bunyi saat Tarvoni memerlukan tindakan
        <small>Login, verifikasi YouTube, atau masalah lain yang menghentikan antrean otomatis.</small>
      </label>
      {updater.updateError && (
        <AnswerInView className="update-error" text={updater.updateError} role={updater.updateErrorUnasked ? "status" : "alert"}>
          <p>
            <MessageText text={updater.updateError} />
          </p>
          {updater.updateErrorDetail && <FailureDetails raw={updater.updateErrorDetail} />}
        </AnswerInView>
      )}
      {check && (
        <div className="update-card">
          <p>Terpasang {check.current_version}</p>
          <p>Terbaru {check.latest_version}</p>
          <p>{check.update_available ? (check.mandatory ? "Pembaruan wajib tersedia" : "Pembaruan tersedia") : "Sudah versi terbaru"}</p>
          {check.release_notes.length > 0 ? (
            <ul translate="no">
              {check.release_notes.map((note, index) => (
                <li key={index}>{note}</li>
              ))}
            </ul>
          ) : (
            <p>Tidak ada release notes.</p>
          )}
          <p>{changedLine(updater)}</p>
          {action}
        </div>
      )}
      <ProgressBlock updater={updater} />
      {updater.applyDeferred && <p>Update terverifikasi menunggu clipping, rendering, dan Multi-Stream selesai.</p>}
    </section>
  );
}

/** The modal update dialog, open when a check finds a release. */
export function UpdateDialog() {
  const updater = useUpdaterContext();
  const titleId = useId();
  const check = updater?.updateCheck;
  if (!updater || !check || !updater.updateDialogOpen || !check.update_available) return null;
  const staged = updater.stagedUpdate;
  return (
    <Modal kind="update" labelledBy={titleId} onEscape={check.mandatory || updater.updateBusy ? undefined : updater.closeDialog}>
      <p className="update-label">{check.mandatory ? "MANDATORY UPDATE" : "UPDATE AVAILABLE"}</p>
      <h2 id={titleId}>Tarvoni {check.latest_version}</h2>
      {/* The release's notes as published, in the publisher's words. */}
      {check.release_notes.length > 0 ? (
        <ul translate="no">
          {check.release_notes.map((note, index) => (
            <li key={index}>{note}</li>
          ))}
        </ul>
      ) : (
        <p>Versi baru tersedia.</p>
      )}
      <p>
        {check.changed_files.length} komponen berubah · {formatBytes(check.download_size_bytes)}. Installer tidak diperlukan untuk update
        normal.
      </p>
      <ProgressBlock updater={updater} />
      {staged && (
        <p>
          {updater.processingActive
            ? "Update sudah terverifikasi. Tarvoni sedang memproses video atau memonitor Multi-Stream; penerapan ditunda."
            : "Semua checksum valid. Download selesai; klik Terapkan & Mulai Ulang terpisah untuk menutup dan memperbarui aplikasi."}
        </p>
      )}
      {updater.updateError && (
        <AnswerInView className="update-error" text={updater.updateError} role={updater.updateErrorUnasked ? "status" : "alert"}>
          <p>
            <MessageText text={updater.updateError} />
          </p>
          {updater.updateErrorDetail && <FailureDetails raw={updater.updateErrorDetail} />}
        </AnswerInView>
      )}
      <div className="update-actions">
        {!staged ? (
          <button type="button" className="button-primary" disabled={updater.updateBusy} onClick={() => void updater.downloadUpdate()}>
            {updater.updateBusy ? "Mengunduh..." : "Unduh Pembaruan"}
          </button>
        ) : updater.processingActive ? (
          <button type="button" className="button-quiet" disabled={updater.updateBusy || updater.justVerified} onClick={updater.deferApply}>
            Terapkan Setelah Selesai
          </button>
        ) : (
          <button
            type="button"
            className="button-primary"
            disabled={updater.updateBusy || updater.justVerified}
            onClick={() => void updater.applyUpdate()}
          >
            {updater.justVerified ? "Unduhan Terverifikasi" : updater.updateBusy ? "Menyiapkan..." : "Terapkan & Mulai Ulang"}
          </button>
        )}
        {!check.mandatory && (
          <button type="button" className="button-quiet" disabled={updater.updateBusy} onClick={updater.closeDialog}>
            Nanti
          </button>
        )}
      </div>
    </Modal>
  );
}
