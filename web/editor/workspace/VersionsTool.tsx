// The versions tool: whether the next re-render keeps the old result as a version, and the
// clip's earlier versions with "Buka" and "Pulihkan".
import { useState } from "react";
import { invoke } from "../../host";
import { formatTimecode } from "../edit/timecode";
import type { ClipVersion } from "../edit/types";

export interface VersionsToolProps {
  versions: readonly ClipVersion[];
  keepPrevious: boolean;
  onKeepPrevious(on: boolean): void;
  /** Hands a version to the opener; resolves when it was handed on, rejects with the failure. */
  onRestore(path: string): Promise<void>;
}

export function VersionsTool(p: VersionsToolProps) {
  const [listShown, setListShown] = useState(false);
  const [asking, setAsking] = useState<string | null>(null);
  const [restoring, setRestoring] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const count = p.versions.length;
  const restore = async (path: string) => {
    setAsking(null);
    setRestoring(true);
    setFailure(null);
    try {
      await p.onRestore(path);
    } catch (error) {
      setFailure(error instanceof Error ? error.message : String(error));
    } finally {
      setRestoring(false);
    }
  };
  return (
    <div className="ew-tool-versions">
      <fieldset className="ew-group">
        <legend>Saat Render Ulang</legend>
        <label className="ew-switch">
          <input type="checkbox" role="switch" checked={p.keepPrevious} onChange={(event) => p.onKeepPrevious(event.target.checked)} />
          <span>Simpan sebagai versi baru</span>
        </label>
        <p className="ew-note">
          Aktif: hasil lama tetap ada dan bisa dibuka lagi di Riwayat Versi. Nonaktif (default): hasil lama diganti.
        </p>
      </fieldset>
      <fieldset className="ew-group">
        <legend>
          Riwayat Versi <span className="ew-count">{count}</span>
        </legend>
        {count === 0 ? (
          <p className="ew-note">Belum ada versi sebelumnya untuk klip ini.</p>
        ) : (
          <>
            <button type="button" aria-expanded={listShown} onClick={() => setListShown(!listShown)}>
              {listShown ? "Sembunyikan" : "Lihat"} Riwayat Versi ({count})
            </button>
            {listShown && (
              <ol className="ew-versions">
                {p.versions.map((version, i) => (
                  <li key={version.path}>
                    <span>
                      v{i + 1} · {formatTimecode(version.start)}–{formatTimecode(version.end)} ({formatTimecode(version.duration)})
                    </span>
                    <button
                      type="button"
                      onClick={() => void invoke("open_desktop_path", { path: version.path, reveal: false }).catch(() => {})}
                    >
                      Buka
                    </button>
                    <button type="button" disabled={restoring} onClick={() => setAsking(version.path)}>
                      Pulihkan
                    </button>
                  </li>
                ))}
              </ol>
            )}
          </>
        )}
        {asking && (
          <div role="alertdialog" aria-label="Pulihkan versi" className="ew-inline-confirm">
            <p>Jadikan versi ini sebagai versi aktif? Versi yang sedang aktif akan dipindah ke Riwayat Versi, bukan dihapus.</p>
            <button type="button" onClick={() => void restore(asking)}>
              Ya, pulihkan
            </button>
            <button type="button" onClick={() => setAsking(null)}>
              Batal
            </button>
          </div>
        )}
        {failure && (
          <div role="alert" className="ew-error-box">
            <strong>Pemulihan versi gagal terkirim</strong>
            <p>{failure}</p>
          </div>
        )}
      </fieldset>
    </div>
  );
}
