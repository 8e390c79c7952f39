// What the Edit Workspace is given, and what its loaded part gets besides: the loaded edit data
// and context, and the sequence and party states of the modes.
import type { Mapping } from "../compilation/segments";
import type { useSequence } from "../compilation/sequence";
import type { EditData } from "./useEditData";
import type { EditContext } from "../edit/types";
import type { EditedCandidate } from "../party/partyEdit";
import type { useParty } from "../party/usePartyState";
import type { ClipRenderRecord } from "../../common/editRender/clipRenderArgs";
import type { PartySubmission, SequenceSubmission } from "../render/renderArgs";

export interface EditWorkspaceProps {
  clip: Record<string, unknown>;
  clipKey: string;
  renderOutputDir: string;
  busyReason?: string;
  /** A highlight compilation's mapping: the workspace edits its segments (sequence mode). */
  mapping?: Mapping | null;
  onClose(): void;
  onRestoreVersion(path: string): Promise<void>;
  /** Hands the clip's re-render to the main window; rejects when it could not be handed on. */
  onSubmit?(render: ClipRenderRecord): Promise<void>;
  /** Sequence mode's "Render Ulang": the compilation's mapping with the edited segments. */
  onSubmitSequence?(submission: SequenceSubmission): Promise<void>;
  /** A Party Clip candidate whose streams all have their files: the workspace edits it (party mode). */
  party?: EditedCandidate | null;
  /** Party mode's render of the edited candidate, or the discard of the candidate as opened. */
  onSubmitParty?(submission: PartySubmission): Promise<void>;
}

export type LoadedProps = Omit<EditWorkspaceProps, "party"> & {
  title: string;
  data: EditData;
  context: EditContext;
  sequence: ReturnType<typeof useSequence>;
  party: ReturnType<typeof useParty>["state"];
};

/** A clip field as text ("" when it is not one). */
export const clipText = (value: unknown) => (typeof value === "string" ? value : "");
