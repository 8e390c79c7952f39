// What the timeline shows beside its canvas: the hints about its assets and the context menu.
import { formatTimecode } from "../edit/timecode";
import type { EditContext } from "../edit/types";

export function AssetHints(props: { context: EditContext; assetsLoading: boolean; videoHasData: boolean; onRetry(): void }) {
  const { context, assetsLoading } = props;
  const hasFilmstrip = !!context.filmstrip_path || context.filmstrip_frames.some((f) => f);
  return (
    <div className="ew-asset-hints">
      {assetsLoading && !hasFilmstrip && <p>Menyiapkan filmstrip, waveform, dan keyframe di latar belakang...</p>}
      {context.filmstrip_path === null && context.filmstrip_error && !hasFilmstrip && (
        <p>
          Thumbnail timeline gagal dibuat.{" "}
          <button type="button" disabled={assetsLoading} onClick={props.onRetry}>
            Coba lagi
          </button>
        </p>
      )}
      {!assetsLoading && !context.waveform_path && !context.waveform_peaks && !context.waveform_error && (
        <p>Audio tidak tersedia untuk sumber ini.</p>
      )}
      {!props.videoHasData && <p>Menyiapkan preview video...</p>}
    </div>
  );
}

export function TimelineMenu(props: {
  menu: { t: number; x: number; y: number };
  cut: boolean;
  onClose(): void;
  items: [string, () => void, string?][];
}) {
  return (
    <div
      className="ew-menu-backdrop"
      onClick={props.onClose}
      onContextMenu={(event) => {
        event.preventDefault();
        props.onClose();
      }}
    >
      <div role="menu" className="ew-menu" style={{ left: props.menu.x, top: props.menu.y }} aria-label={formatTimecode(props.menu.t)}>
        <p className="ew-menu-title">{formatTimecode(props.menu.t)}</p>
        {props.items.map(([label, run, key]) => (
          <button
            key={label}
            type="button"
            role="menuitem"
            onClick={(event) => {
              event.stopPropagation();
              props.onClose();
              run();
            }}
          >
            {label}
            {key && <kbd>{key}</kbd>}
          </button>
        ))}
      </div>
    </div>
  );
}
