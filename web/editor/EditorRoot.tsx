// Root of an Edit Workspace window: loads the window's launch record (from local storage, again on
// every change of that key and on every refresh from the main window) and shows its editor: the
// Edit Workspace for a clip or (in sequence mode) a compilation with its segment mapping, the
// simple highlight editor for an older compilation without one, for a Party Clip candidate the
// party mode of the workspace (every stream's file at hand) or else the party-sync form, and the
// multi-stream result dialog for a multi-stream result.
import { useEffect, useState } from "react";
import { editorLaunchKey } from "../common/storage";
import { useLanguageOrIndonesian } from "../common/language";
import { usePageTranslation } from "../common/translator";
import { emit, listen } from "../host";
import { encodeClipRenderArgs, type ClipRenderArgs } from "../common/editRender/clipRenderArgs";
import { checkLaunch, closeEditorWindow, readLaunch, REFRESH_EVENT, SUBMIT_EVENT, type EditorLaunch } from "../common/editorLaunch";
import { EditWorkspace } from "./workspace/EditWorkspace";
import { HighlightEditor } from "./compilation/HighlightEditor";
import { mappingOf } from "./compilation/segments";
import { PartySyncEditor } from "./party/PartySyncEditor";
import { opensInPartyMode, partyClipRecord, type EditedCandidate } from "./party/partyEdit";
import { MultiStreamResultEditor } from "../common/pageSlots";

const PARTY_RENDERING = "Party Clip sedang dirender.";

type RootState = { launch: EditorLaunch | null; error: string | null };

function fromRead(editorId: string): RootState {
  const read = readLaunch(editorId);
  return "launch" in read ? { launch: read.launch, error: null } : { launch: null, error: read.error };
}

export function EditorRoot({ editorId }: { editorId: string }) {
  const [state, setState] = useState<RootState>(() => fromRead(editorId));
  // The window's page in English when English is chosen, kept so as the editor changes (as the
  // main window does). In Indonesian it stays as written: its English tool names ("Start", "End",
  // "Trim") are the labels it uses in both languages.
  usePageTranslation(useLanguageOrIndonesian(), { indonesianAsWritten: true });

  useEffect(() => {
    const onStorage = (event: StorageEvent) => {
      if (event.key === editorLaunchKey(editorId)) setState(fromRead(editorId));
    };
    window.addEventListener("storage", onStorage);
    let active = true;
    const pending = listen<{ editor_id?: unknown; launch?: unknown }>(REFRESH_EVENT, (event) => {
      const payload = event.payload;
      if (!active || !payload || payload.editor_id !== editorId) return;
      const direct = checkLaunch(payload.launch, editorId);
      setState("launch" in direct ? { launch: direct.launch, error: null } : fromRead(editorId));
    });
    pending.catch(() => {});
    return () => {
      active = false;
      window.removeEventListener("storage", onStorage);
      pending.then((unlisten) => unlisten()).catch(() => {});
    };
  }, [editorId]);

  useEffect(() => {
    const title = state.launch ? launchTitle(state.launch) : "";
    document.title = title ? `Edit Workspace — ${title}` : "Edit Workspace";
  }, [state.launch]);

  if (state.error) {
    return (
      <main className="edit-workspace-placeholder">
        <section className="panel edit-workspace-placeholder-panel" role="alert">
          <p className="section-label">Edit Workspace</p>
          <h1>Edit Workspace tidak siap</h1>
          <p className="edit-workspace-error">{state.error}</p>
          <button type="button" className="button-quiet" onClick={() => void closeEditorWindow(editorId)}>
            Tutup
          </button>
        </section>
      </main>
    );
  }
  if (!state.launch) {
    return (
      <main className="edit-workspace-placeholder">
        <p>Memuat Edit Workspace...</p>
      </main>
    );
  }
  return <LoadedLaunch launch={state.launch} onClose={() => void closeEditorWindow(editorId)} />;
}

const text = (value: unknown) => (typeof value === "string" ? value : "");

function launchTitle(launch: EditorLaunch): string {
  if (launch.kind === "clip" || launch.kind === "highlight") {
    const clip = launch.clip;
    const number = String(Number(clip.clip) || 1).padStart(2, "0");
    return `${number} - ${text(clip.job_label) || "Klip"}`;
  }
  if (launch.kind === "multistream") return text(launch.result.title) || text(launch.result.id);
  return text(launch.candidate.title) || text(launch.candidate.candidate_id);
}

export interface LoadedLaunchProps {
  launch: EditorLaunch;
  onClose: () => void;
  /** The in-window editor hands a clip's re-render straight to the queue; a window sends it. */
  submitClip?(clipKey: string, args: ClipRenderArgs): Promise<void>;
  /** Why renders must wait (the in-window editor: another clip action or compilation runs). */
  busyReason?: string;
}

export function LoadedLaunch({ launch, onClose, submitClip, busyReason }: LoadedLaunchProps) {
  if (launch.kind === "clip") {
    return (
      <EditWorkspace
        key={launch.clipKeyValue}
        clip={launch.clip}
        clipKey={launch.clipKeyValue}
        renderOutputDir={launch.renderOutputDir}
        busyReason={busyReason}
        onClose={onClose}
        onSubmit={(render) => {
          // The host's form from here on: the queue keeps it and a window's decision carries it.
          const args = encodeClipRenderArgs(render);
          return submitClip
            ? submitClip(launch.clipKeyValue, args)
            : emit(SUBMIT_EVENT, { editor_id: launch.editorId, clip_key: launch.clipKeyValue, args });
        }}
        onRestoreVersion={async (versionPath) => {
          await emit("edit-workspace-restore-version", {
            editor_id: launch.editorId,
            clip_key: launch.clipKeyValue,
            clip: launch.clip,
            version_path: versionPath,
          });
          onClose();
        }}
      />
    );
  }
  if (launch.kind === "highlight" && mappingOf(launch.clip)) {
    // A compilation with its segment mapping: the Edit Workspace in sequence mode.
    return (
      <EditWorkspace
        key={launch.clipKeyValue}
        clip={launch.clip}
        clipKey={launch.clipKeyValue}
        renderOutputDir=""
        mapping={mappingOf(launch.clip)}
        onClose={onClose}
        onRestoreVersion={async () => {}}
        onSubmitSequence={async (submission) => {
          // The main window makes the compilation again from the edited segments.
          const edit = { backgroundMusic: submission.backgroundMusic ?? null, intro: submission.intro ?? null };
          await emit("edit-workspace-highlight-render", {
            editor_id: launch.editorId,
            clip: launch.clip,
            mapping: JSON.parse(submission.mapping),
            edit,
          });
        }}
      />
    );
  }
  if (launch.kind === "highlight") {
    return (
      <HighlightEditor
        key={launch.clipKeyValue}
        clip={launch.clip}
        onClose={onClose}
        onRender={async (mapping) => {
          await emit("edit-workspace-highlight-render", { editor_id: launch.editorId, clip: launch.clip, mapping });
          onClose();
        }}
      />
    );
  }
  if (launch.kind === "multistream") {
    return (
      // A refresh that brings the result as the main window now holds it shows that record.
      <MultiStreamResultEditor key={JSON.stringify(launch.result)} editorId={launch.editorId} result={launch.result} onClose={onClose} />
    );
  }
  if (launch.kind === "party_sync" && opensInPartyMode(launch.candidate as EditedCandidate)) {
    // Every stream's file is at hand: the Edit Workspace in party mode.
    const candidate = launch.candidate as EditedCandidate;
    const key = `party:${candidate.candidate_id}`;
    return (
      <EditWorkspace
        key={key}
        clip={partyClipRecord(candidate)}
        clipKey={key}
        renderOutputDir=""
        party={candidate}
        busyReason={candidate.status === "rendering" ? PARTY_RENDERING : busyReason}
        onClose={onClose}
        onRestoreVersion={async () => {}}
        onSubmitParty={async (submission) => {
          const event = submission.kind === "party_discard" ? "edit-workspace-party-discard" : "edit-workspace-party-render";
          await emit(event, { editor_id: launch.editorId, candidate: JSON.parse(submission.candidate) });
        }}
      />
    );
  }
  if (launch.kind === "party_sync") {
    // A stream without its file: the party-sync form over the same candidate.
    return (
      <PartySyncEditor
        key={String(launch.candidate.candidate_id)}
        candidate={launch.candidate as EditedCandidate}
        onClose={onClose}
        onRender={async (candidate) => {
          await emit("edit-workspace-party-render", { editor_id: launch.editorId, candidate });
          onClose();
        }}
        onDiscard={async (candidate) => {
          await emit("edit-workspace-party-discard", { editor_id: launch.editorId, candidate });
          onClose();
        }}
      />
    );
  }
  // Every kind the launch check lets through has its editor above.
  return null;
}
