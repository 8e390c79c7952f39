// The Edit Workspace of one clip: it loads the clip's edit data (in sequence or party mode
// too) and shows the loaded workspace, or why it cannot, or the loading steps meanwhile.
import { useMemo } from "react";
import { useSequence } from "../compilation/sequence";
import { partyLoadError, useParty } from "../party/usePartyState";
import { LoadedWorkspace } from "./LoadedWorkspace";
import { useEditData } from "./useEditData";
import { LoadingPanel, WorkspaceFrame } from "./WorkspaceMessages";
import { clipText as text, type EditWorkspaceProps } from "./workspaceProps";
import "./editor.css";

export function EditWorkspace(props: EditWorkspaceProps) {
  const sequence = useSequence(props.mapping ?? null, props.clipKey);
  const party = useParty(props.party ?? null);
  const clipRef = useMemo(
    () => ({
      metadataPath: text(props.clip.job_metadata_path) || text(props.clip.metadata_path),
      clipIndex: Math.max(1, Math.round(Number(props.clip.clip) || 1)),
      renderOutputDir: text(props.clip.job_output_dir) || props.renderOutputDir || undefined,
      source: sequence.source ?? party.source,
    }),
    [props.clip, props.renderOutputDir, sequence.source, party.source],
  );
  const data = useEditData(clipRef);
  const title = text(props.clip.job_label) || `Clip ${Number(props.clip.clip) || 1}`;
  const context = data.context;
  const badge = party.state ? "Party Sync" : sequence.state ? "Highlight" : "Video";
  const error = data.error && party.state ? partyLoadError(data.error) : data.error;
  return (
    <div className="ew-root" role="dialog" aria-modal="true" aria-label="Edit Workspace">
      {error ? (
        <WorkspaceFrame title={title} badge={badge} context={null}>
          <div className="ew-box" role="alert">
            <h2>Tidak dapat membuka editor.</h2>
            <p>{error}</p>
            <button type="button" onClick={data.reload}>
              Coba Lagi
            </button>
            <button type="button" className="ew-quiet" onClick={props.onClose}>
              Tutup
            </button>
          </div>
        </WorkspaceFrame>
      ) : !context ? (
        <WorkspaceFrame title={title} badge={badge} context={null}>
          <LoadingPanel elapsed={data.elapsed} />
        </WorkspaceFrame>
      ) : !context.source_available ? (
        <WorkspaceFrame title={title} badge={badge} context={context}>
          <div className="ew-box" role="alert">
            <h2>Sumber video tidak tersedia.</h2>
            <p>
              File source_cache untuk clip ini sudah tidak ada (mungkin sudah dibersihkan otomatis). Trim tidak dapat merender ulang tanpa
              sumber asli.
            </p>
            <button type="button" className="ew-quiet" onClick={props.onClose}>
              Tutup
            </button>
          </div>
        </WorkspaceFrame>
      ) : (
        <LoadedWorkspace {...props} title={title} data={data} context={context} sequence={sequence} party={party.state} />
      )}
    </div>
  );
}
