// Party mode's edit of a Party Clip candidate, kept above the loaded workspace so that it outlives
// the reload of the editing context when another stream becomes the reference: the candidate as
// opened, the edit (started from this candidate's party-edit draft), and the reference stream's
// file the workspace plays. The draft is stored while the edit differs and removed once it equals
// the candidate again.
import { useEffect, useMemo, useState } from "react";
import { partyEditDraftKey, readText, removeStored, storeText } from "../../common/storage";
import { initialClipValues } from "../edit/draft";
import type { EditContext, EditValues } from "../edit/types";
import { partyEditIdentity, referenceOffset, referenceStream, sourcesOf, withPartyDraft, type EditedCandidate } from "./partyEdit";

export const PARTY_OUTPUT_SIZE: [number, number] = [1080, 1920];

export function readPartyDraft(candidate: EditedCandidate): EditedCandidate {
  const stored = readText(partyEditDraftKey(candidate.candidate_id));
  if (stored === null) return candidate;
  try {
    return withPartyDraft(candidate, JSON.parse(stored));
  } catch {
    return candidate;
  }
}

export interface PartyState {
  opened: EditedCandidate;
  edit: EditedCandidate;
  setEdit(update: (c: EditedCandidate) => EditedCandidate): void;
  dirty: boolean;
  rendering: boolean;
}

export function useParty(candidate: EditedCandidate | null) {
  const [edit, setEditState] = useState<EditedCandidate | null>(() => (candidate ? readPartyDraft(candidate) : null));
  const dirty = !!candidate && !!edit && partyEditIdentity(edit) !== partyEditIdentity(candidate);

  useEffect(() => {
    if (!candidate || !edit) return;
    const key = partyEditDraftKey(candidate.candidate_id);
    if (dirty) storeText(key, JSON.stringify(edit));
    else removeStored(key);
  }, [candidate, edit, dirty]);

  const reference = edit ? referenceStream(edit) : null;
  const referencePath = edit && reference ? String(sourcesOf(edit).find((s) => s.stream_id === reference)?.path ?? "") : "";
  const source = useMemo(() => (referencePath ? { path: referencePath, outputSize: PARTY_OUTPUT_SIZE } : undefined), [referencePath]);

  const state: PartyState | null =
    candidate && edit
      ? {
          opened: candidate,
          edit,
          setEdit: (update) => setEditState((c) => (c ? update(c) : c)),
          dirty,
          rendering: candidate.status === "rendering",
        }
      : null;
  return { state, source };
}

/** The edit a party-mode load starts from: the candidate's span on the reference stream, nothing else. */
export function partyValues(context: EditContext, candidate: EditedCandidate): EditValues {
  const start = referenceOffset(candidate);
  return {
    ...initialClipValues(context, null),
    start,
    end: start + (Number(candidate.duration) || 0),
    cropKeyframes: [],
    automationCorrections: [],
    subtitleCues: [],
    subtitleOverride: "",
    backgroundMusic: null,
    intro: null,
    layoutMap: null,
    overlays: [],
  };
}

export const POV_GONE =
  "Berkas POV Party Clip ini sudah dihapus sesudah render sebelumnya, jadi klip ini tidak bisa diedit ulang. Klip Party baru menyimpan berkas POV sampai kandidatnya dibuang.";

/** A context failure as party mode shows it: a missing file means the POV file was cleaned up. */
export const partyLoadError = (error: string) => (error.includes("tidak ditemukan") ? POV_GONE : error);
