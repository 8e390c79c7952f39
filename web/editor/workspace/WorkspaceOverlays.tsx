// The Edit Workspace's overlays: the keyboard shortcuts list and the question asked when it
// closes with unrendered changes.
import { SHORTCUTS } from "./keyboard";

export function ShortcutsPanel() {
  return (
    <aside className="ew-shortcuts" role="note" aria-label="Pintasan keyboard">
      <h2>Pintasan keyboard</h2>
      <dl>
        {SHORTCUTS.map(([keys, what]) => (
          <div key={keys}>
            <dt>{keys}</dt>
            <dd>{what}</dd>
          </div>
        ))}
      </dl>
    </aside>
  );
}

export function CloseQuestion({ onDiscard, onStay, onKeepDraft }: { onDiscard(): void; onStay(): void; onKeepDraft(): void }) {
  return (
    <div className="ew-dialog-backdrop">
      <div role="alertdialog" aria-modal="true" aria-labelledby="ew-close-title" className="ew-dialog">
        <h2 id="ew-close-title">Ada perubahan edit yang belum dirender.</h2>
        <div className="ew-dialog-actions">
          <button type="button" className="ew-danger" onClick={onDiscard}>
            Buang perubahan
          </button>
          <button type="button" className="ew-quiet" autoFocus onClick={onStay}>
            Tetap edit
          </button>
          <button type="button" className="ew-primary" onClick={onKeepDraft}>
            Simpan draft
          </button>
        </div>
      </div>
    </div>
  );
}
