// What the Edit Workspace shows before its clip is loaded: the header frame around a message,
// and the loading steps.
import type { ReactNode } from "react";
import type { EditContext } from "../edit/types";

export function WorkspaceFrame({
  title,
  badge,
  context,
  children,
}: {
  title: string;
  badge: string;
  context: EditContext | null;
  children: ReactNode;
}) {
  return (
    <>
      <header className="ew-header">
        <span className="ew-badge">{badge}</span>
        <div className="ew-identity">
          <p className="ew-label">Edit Workspace{context ? ` · Output ${context.output_size[0]}×${context.output_size[1]}` : ""}</p>
          <h1>{title}</h1>
        </div>
      </header>
      <div className="ew-message">{children}</div>
    </>
  );
}

export function LoadingPanel({ elapsed }: { elapsed: number }) {
  const heading =
    elapsed < 0.8
      ? "Membaca metadata klip"
      : elapsed < 2
        ? "Memuat analisis wajah dan suara"
        : "Menyiapkan preview tanpa memuat video penuh";
  return (
    <div className="ew-box ew-loading" role="status">
      <p className="ew-label">Menyiapkan Edit Workspace</p>
      <h2>{heading}</h2>
      <p>Editor dibuka metadata-first. Filmstrip, waveform, dan keyframe menyusul di latar belakang.</p>
      <ol className="ew-steps-list">
        <li className="ew-done">Metadata</li>
        <li className={elapsed >= 0.8 ? "ew-done" : ""}>Analisis</li>
        <li className={elapsed >= 2 ? "ew-active" : ""}>Preview</li>
      </ol>
      <p className="ew-elapsed">{elapsed.toFixed(1)} detik</p>
    </div>
  );
}
