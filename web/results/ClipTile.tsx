// One clip card of "Klip final": the playable picture, its marks and progress, the edit-render
// state, and the publish, edit, folder, review and delete actions.
import { useRef, useState, type DragEvent, type SyntheticEvent } from "react";
import { formatClipTime, stageLabel } from "../common/queue/formats";
import { localFileAddress, needsCommand, startFileDrag } from "../host";
import { errorText } from "../common/format";
import { numberedParts } from "../common/textParts";
import { useShell } from "../common/shellContext";
import { clipKey, clipNumber, hasFile, isHighlightRow, renderBadge, reviewLabel, type ClipRow } from "../common/clipRows";
import { resultsActions } from "../common/results/resultsRuntime";
import type { PanelState } from "../common/results/resultsPanelState";
import { openClipEditor } from "./openClipEditor";
import { publishRows } from "./publishRows";
import { EditRenderActions, EditRenderBadge, EditRenderVeil } from "../common/editRender/EditRenderCard";
import { useEditRenderStates } from "../common/editRender/editRenderRuntime";
import { useCapCutDraftFolder } from "./capcutDraftFolder";
import { useMenuKeys } from "../common/controls/menuKeys";

/**
 * The address of one of a clip's files. A re-render rewrites the clip and its thumbnail under the
 * same names, so the clip's "updated_at" goes into the query (the local-file origin ignores it):
 * the page then asks for the new file instead of keeping the one it has.
 */
function clipFileAddress(path: string, row: ClipRow): string {
  const version = typeof row.updated_at === "string" ? row.updated_at : "";
  return version ? `${localFileAddress(path)}?v=${encodeURIComponent(version)}` : localFileAddress(path);
}

/**
 * The playing clip. A new address (a re-render) gives a new element, which loads the new file
 * from its start; it plays on, unless the user had paused the one before. Playing on is asked of
 * the element once it has its first frame, not left to the autoplay attribute alone: an engine may
 * hold back autoplay of a page that is not in front (the user re-renders from the editor window).
 */
function ClipVideo({ address }: { address: string }) {
  const element = useRef<HTMLVideoElement | null>(null);
  const pausedByUser = useRef(false);
  const follow = (event: SyntheticEvent<HTMLVideoElement>) => {
    const video = event.currentTarget;
    // A replaced element may still report its own pause, and an element taken off the page or
    // failing pauses by itself; only the user's pause of the shown one counts.
    if (video !== element.current || !video.isConnected || video.error) return;
    pausedByUser.current = event.type === "pause" && !video.ended;
  };
  const playOn = (event: SyntheticEvent<HTMLVideoElement>) => {
    const video = event.currentTarget;
    if (video !== element.current || pausedByUser.current || !video.paused) return;
    video.play()?.catch(() => {});
  };
  return (
    <video
      key={address}
      ref={element}
      className="clip-video"
      src={address}
      controls
      autoPlay={!pausedByUser.current}
      playsInline
      onPlay={follow}
      onPause={follow}
      onLoadedData={playOn}
    />
  );
}

export function ClipTile({ row, panel, title }: { row: ClipRow; panel: PanelState; title: string }) {
  const shell = useShell();
  const actions = resultsActions();
  const key = clipKey(row);
  // The address of a thumbnail that failed to load; a re-rendered one is tried again.
  const [failedThumbnail, setFailedThumbnail] = useState("");
  const [menu, setMenu] = useState<"edit" | "delete" | null>(null);
  const capcutDrafts = useCapCutDraftFolder(menu === "edit");
  const editButton = useRef<HTMLButtonElement>(null);
  const deleteButton = useRef<HTMLButtonElement>(null);
  const closeMenu = () => setMenu(null);
  const editKeys = useMenuKeys<HTMLSpanElement>({
    open: menu === "edit",
    button: editButton,
    onOpen: () => setMenu("edit"),
    onClose: closeMenu,
  });
  const deleteKeys = useMenuKeys<HTMLSpanElement>({
    open: menu === "delete",
    button: deleteButton,
    onOpen: () => setMenu("delete"),
    onClose: closeMenu,
  });
  const file = hasFile(row);
  const completed = row.stage === "completed";
  const highlight = isHighlightRow(row);
  const playing = panel.playingKey === key && file;
  const editRender = useEditRenderStates()[key];
  // While its edit render waits or runs, the clip is not published, exported, edited or deleted.
  const rendering = !!editRender && editRender.state !== "failed" && editRender.state !== "canceled";
  const busy = panel.busyKey === key;
  const anyBusy = panel.busyKey !== null;
  const otherBusy = anyBusy && !busy;
  const badge = renderBadge(row);
  const thumbnail = typeof row.thumbnail_path === "string" ? row.thumbnail_path : "";
  const thumbnailAddress = thumbnail ? clipFileAddress(thumbnail, row) : "";
  const start = Number(row.start);
  const end = Number(row.end);
  const hasRange = row.start !== undefined && row.end !== undefined && Number.isFinite(start) && Number.isFinite(end);

  const onDragStart = (event: DragEvent) => {
    event.preventDefault();
    if (!file) return;
    startFileDrag([String(row.path)], thumbnail || String(row.path)).catch((error) => shell.showError(errorText(error)));
  };

  return (
    <article className="clip-tile" data-clip-key={key} draggable={file} onDragStart={onDragStart}>
      {/* The playing video is no part of a button: its own controls (pause, seek) must not stop it. */}
      {playing ? (
        <div className="clip-media clip-media-playing" translate="no">
          <ClipVideo address={clipFileAddress(String(row.path), row)} />
          <button
            type="button"
            className="clip-media-close"
            aria-label="Tutup video"
            title="Tutup video"
            onClick={() => actions.togglePlaying(row)}
          >
            ×
          </button>
        </div>
      ) : (
        <button
          type="button"
          className="clip-media"
          title={title}
          aria-label={file ? "Putar klip" : "Klip belum siap diputar"}
          disabled={!file}
          translate="no"
          onClick={() => actions.togglePlaying(row)}
        >
          {thumbnailAddress && failedThumbnail !== thumbnailAddress ? (
            <img
              className="clip-thumbnail"
              src={thumbnailAddress}
              alt=""
              loading="lazy"
              onError={() => setFailedThumbnail(thumbnailAddress)}
            />
          ) : (
            <span className="clip-placeholder" aria-hidden="true">
              Z
            </span>
          )}
        </button>
      )}
      <div className="clip-marks">
        <span className="clip-number">{clipNumber(row.clip)}</span>
        {highlight ? <span className="clip-mark">Highlight</span> : completed && <span className="clip-mark">{reviewLabel(row)}</span>}
        {row.duration !== undefined && <span className="clip-mark">{formatClipTime(Number(row.duration))}</span>}
        {badge && (
          <span className="clip-mark clip-badge" title={badge.tooltip}>
            {badge.label}
          </span>
        )}
        <EditRenderBadge state={editRender} />
      </div>
      {!completed && row.stage !== "failed" && (
        <div className="clip-progress" role="progressbar" aria-valuenow={Number(row.progress) || 0} aria-valuemin={0} aria-valuemax={100}>
          <span style={{ width: `${Math.max(0, Math.min(100, Number(row.progress) || 0))}%` }} />
        </div>
      )}
      {busy && <div className="clip-overlay">Memproses...</div>}
      <EditRenderVeil state={editRender} />
      <EditRenderActions clipKey={key} state={editRender} />
      {row.stage === "failed" && (
        <p className="clip-error">
          {row.error ? ["Gagal: ", ...numberedParts(String(row.error))] : "Render gagal."} Coba lagi dari kartu antrean.
        </p>
      )}
      {file && (
        <div className="clip-actions">
          {completed && (
            <button type="button" className="button-quiet" disabled={rendering} onClick={() => publishRows([row], panel.currentTitle)}>
              Publikasikan
            </button>
          )}
          {highlight ? (
            <button
              type="button"
              className="button-quiet"
              disabled={otherBusy}
              onClick={() => void openClipEditor(row, "highlight", shell)}
            >
              Edit Highlight
            </button>
          ) : panel.exportingKey === key ? (
            <button type="button" className="button-quiet" disabled>
              Menyiapkan...
            </button>
          ) : (
            <span className="clip-menu">
              <button
                ref={editButton}
                type="button"
                className="button-quiet"
                aria-haspopup="menu"
                aria-expanded={menu === "edit"}
                onClick={() => setMenu(menu === "edit" ? null : "edit")}
                onKeyDown={editKeys.onButtonKeyDown}
              >
                Edit ▾
              </button>
              {menu === "edit" && (
                <span className="clip-menu-items" role="menu" ref={editKeys.menu} onKeyDown={editKeys.onMenuKeyDown}>
                  {capcutDrafts && (
                    <button
                      type="button"
                      role="menuitem"
                      {...needsCommand("open_clip_in_capcut")}
                      disabled={rendering || needsCommand("open_clip_in_capcut").disabled}
                      onClick={() => {
                        setMenu(null);
                        void actions.openInCapcut(row);
                      }}
                    >
                      Edit CapCut
                    </button>
                  )}
                  <button
                    type="button"
                    role="menuitem"
                    disabled={!row.job_metadata_path || rendering}
                    onClick={() => {
                      setMenu(null);
                      void openClipEditor(row, "clip", shell);
                    }}
                  >
                    Edit Video
                  </button>
                </span>
              )}
            </span>
          )}
          <button type="button" className="button-quiet" onClick={() => void actions.openPath(String(row.path), true)}>
            Folder
          </button>
          {completed && !highlight && row.review_status !== "approved" && (
            <button
              type="button"
              className="button-quiet"
              disabled={anyBusy || needsCommand("update_clip_review").disabled}
              title={needsCommand("update_clip_review").title}
              onClick={() => void actions.reviewClip(row, "approved")}
            >
              Sudah Ditinjau
            </button>
          )}
          <span className="clip-menu">
            <button
              ref={deleteButton}
              type="button"
              className="button-quiet"
              aria-haspopup="menu"
              aria-expanded={menu === "delete"}
              onClick={() => setMenu(menu === "delete" ? null : "delete")}
              onKeyDown={deleteKeys.onButtonKeyDown}
            >
              Hapus ▾
            </button>
            {menu === "delete" && (
              <span className="clip-menu-items" role="menu" ref={deleteKeys.menu} onKeyDown={deleteKeys.onMenuKeyDown}>
                <button
                  type="button"
                  role="menuitem"
                  onClick={() => {
                    setMenu(null);
                    actions.removeRow(row);
                  }}
                >
                  Hapus
                </button>
                {!highlight && (
                  <button
                    type="button"
                    role="menuitem"
                    disabled={anyBusy || rendering || needsCommand("update_clip_review").disabled}
                    title={needsCommand("update_clip_review").title}
                    onClick={() => {
                      setMenu(null);
                      void actions.reviewClip(row, "rejected");
                    }}
                  >
                    Hapus Permanen
                  </button>
                )}
              </span>
            )}
          </span>
        </div>
      )}
      <button type="button" className="clip-caption" aria-expanded={panel.selectedKey === key} onClick={() => actions.toggleDetails(row)}>
        <strong translate="no">{title}</strong>
        <span>{hasRange ? `${formatClipTime(start)} - ${formatClipTime(end)}` : stageLabel(String(row.stage ?? ""))}</span>
        <span className="clip-caption-toggle">{panel.selectedKey === key ? "Tutup detail" : "Detail"}</span>
      </button>
    </article>
  );
}
