// Root of an Edit Workspace window. The workspace itself is not part of this build yet, so the
// window says so plainly instead of showing controls that do nothing.
export function EditorRoot({ editorId }: { editorId: string }) {
  return (
    <main className="edit-workspace-placeholder">
      <section className="panel edit-workspace-placeholder-panel">
        <p className="section-label">Edit Workspace</p>
        <h1>Edit Workspace belum tersedia</h1>
        <p>Jendela Edit Workspace belum dapat digunakan pada versi ini. Tutup jendela ini dan lanjutkan dari jendela utama.</p>
        <p className="edit-workspace-placeholder-id">
          ID editor: <code>{editorId}</code>
        </p>
      </section>
    </main>
  );
}
