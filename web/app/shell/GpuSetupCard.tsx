// The dashboard's first-run GPU card: shown while a GPU is present but its components are not
// all installed, until the user dismisses it.
export function GpuSetupCard({ gpuName, onOpenSetup, onLater }: { gpuName: string; onOpenSetup(): void; onLater(): void }) {
  return (
    <section className="notice-banner gpu-setup-card">
      <div>
        <p className="section-label">Setup GPU Pertama</p>
        <h2>{["GPU", " ", gpuName, " ", "terdeteksi"]}</h2>
        <p>Unduh komponen GPU sekali di awal. File disimpan di perangkat; aplikasi tidak mengunduh ulang saat dibuka kembali.</p>
      </div>
      <div className="modal-actions">
        <button type="button" className="button-primary" onClick={onOpenSetup}>
          Buka Setup GPU
        </button>
        <button type="button" className="button-quiet" onClick={onLater}>
          Nanti
        </button>
      </div>
    </section>
  );
}
