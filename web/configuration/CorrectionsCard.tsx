// The configuration page's card of the local corrections dataset: count, export, saving the
// waiting records again, deleting, and the consent flag for new records.
import { useState } from "react";
import { correctionsStore } from "../common/corrections";
import { errorText } from "../common/format";
import { countParts } from "../common/textParts";
import { invoke, pickSavePath } from "../host";
import { useShell } from "../common/shellContext";

export function CorrectionsCard() {
  const shell = useShell();
  const store = correctionsStore();
  const [exporting, setExporting] = useState(false);
  const [consent, setConsent] = useState(() => store.sharedConsent());
  // Re-read after each action: other windows write to the same list.
  const [, setRevision] = useState(0);
  const count = store.list().length;
  const pending = shell.pendingCorrections;

  async function exportDataset(): Promise<void> {
    shell.showError(null);
    setExporting(true);
    try {
      const path = await pickSavePath({
        defaultPath: "tarvoni-corrections.json",
        filters: [{ name: "Tarvoni JSON", extensions: ["json"] }],
      });
      if (!path) return;
      await invoke("write_configuration_file", { path, value: store.exportObject() });
      shell.showNotice(`Dataset koreksi diekspor: ${path}`);
    } catch (error) {
      shell.showError(`Ekspor dataset koreksi gagal: ${errorText(error)}`);
    } finally {
      setExporting(false);
    }
  }

  function deleteDataset(): void {
    shell.askConfirmation({
      title: "Hapus dataset koreksi?",
      body: "Seluruh riwayat koreksi lokal dihapus dari perangkat ini. Clip, metadata job, dan file hasil tidak ikut terhapus.",
      confirmLabel: "Ya, Hapus Dataset",
      onConfirm: () => {
        shell.clearPendingCorrections();
        setRevision((r) => r + 1);
        shell.showNotice("Dataset koreksi lokal dihapus.");
      },
    });
  }

  return (
    <section className="panel corrections-card" data-categories="corrections">
      <p className="section-label">Dataset Koreksi</p>
      <h2>Koreksi manual Anda, tersimpan lokal</h2>
      <p>
        Setiap koreksi timing, framing, subtitle, layout region, dan pemilihan speaker direkam sebagai data before/after di perangkat ini
        (maksimal 500 entri terbaru). Tidak ada frame wajah, voiceprint, atau embedding yang disimpan, dan data tidak pernah dikirim keluar
        perangkat.
      </p>
      <p className="corrections-count">
        <span>{countParts(count, "koreksi", "1 koreksi")}</span>
        {pending > 0 && <span>{[" · ", ...countParts(pending, "tertunda")]}</span>}
      </p>
      <div className="modal-actions">
        <button type="button" className="button-small" disabled={exporting} onClick={() => void exportDataset()}>
          {exporting ? "Mengekspor..." : "Ekspor Dataset"}
        </button>
        {pending > 0 && (
          <button
            type="button"
            className="button-small"
            onClick={() => {
              shell.retryPendingCorrections();
              setRevision((r) => r + 1);
            }}
          >
            {["Simpan ulang", " ", ...countParts(pending, "tertunda")]}
          </button>
        )}
        <button type="button" className="button-small button-remove" onClick={deleteDataset}>
          Hapus Dataset
        </button>
      </div>
      <label className="switch-card">
        <span>
          <span className="switch-card-title">Izinkan koreksi baru ditandai siap dibagikan</span>
          <span className="switch-card-note">
            Tidak mengunggah apa pun. Hanya memberi flag consent pada record baru; export dan pengiriman tetap tindakan terpisah.
          </span>
        </span>
        <input
          type="checkbox"
          className="sr-only"
          checked={consent}
          onChange={(event) => {
            store.setSharedConsent(event.target.checked);
            setConsent(event.target.checked);
          }}
        />
        <span className="switch-track" aria-hidden="true" />
      </label>
    </section>
  );
}
