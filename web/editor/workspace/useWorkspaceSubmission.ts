// The Edit Workspace's "Render Ulang": the edit handed to the main window as a clip's re-render, a sequence submission or a Party Clip render or discard, and what follows once
// it was sent (corrections recorded, drafts kept or removed).
import { useRef } from "react";
import { recordCorrection } from "../../common/corrections";
import { sequenceSubmission } from "../compilation/sequence";
import { writeDraft } from "../edit/draft";
import type { EditContext, EditMode, EditValues } from "../edit/types";
import { clipRenderRecord, partyDiscardSubmission, partyRenderSubmission, type PartySubmission } from "../render/renderArgs";
import { submissionCorrections } from "../render/renderCorrections";
import { useRenderSubmission } from "../render/useRenderSubmission";
import { clipText as text, type LoadedProps } from "./workspaceProps";

interface SubmissionArgs {
  props: LoadedProps;
  mode: EditMode;
  context: EditContext;
  values: EditValues;
  valuesRef: { readonly current: EditValues };
  keepPrevious: boolean;
  /** Removes the edit's draft (and any autosave still waiting to write it). */
  dropDraft: () => void;
}

export function useWorkspaceSubmission({ props, mode, context, values, valuesRef, keepPrevious, dropDraft }: SubmissionArgs) {
  const { clipKey, party } = props;
  const seqState = props.sequence.state;
  // Party mode sends either the edited candidate or (from "Buang kandidat") its discard; a retry
  // sends the same kind again.
  const partyKind = useRef<PartySubmission["kind"]>("party_render");

  // "Render Ulang": the edit as a clip's re-render, handed to the main window.
  const target = {
    metadataPath: text(props.clip.job_metadata_path) || text(props.clip.metadata_path),
    clipIndex: Math.max(1, Math.round(Number(props.clip.clip) || 1)),
    outputDir: text(props.clip.job_output_dir),
    renderOutputDir: props.renderOutputDir,
  };
  const submission = useRenderSubmission({
    ready: true,
    blockers: {
      mode,
      contextFailed: false,
      context,
      metadataPath: target.metadataPath,
      start: values.start,
      end: values.end,
      subtitleOverride: values.subtitleOverride,
      intro: values.intro,
      busyReason: props.busyReason,
    },
    get label() {
      if (!party) return undefined;
      return partyKind.current === "party_discard" ? "Buang Kandidat Party Sync" : "Render Party Sync";
    },
    send: async () => {
      if (party) {
        if (!props.onSubmitParty) throw new Error("no listener for the submission");
        const kind = partyKind.current;
        await props.onSubmitParty(kind === "party_discard" ? partyDiscardSubmission(party.opened) : partyRenderSubmission(party.edit));
        return;
      }
      if (seqState) {
        if (!props.onSubmitSequence) throw new Error("no listener for the submission");
        await props.onSubmitSequence(sequenceSubmission(seqState.mapping, valuesRef.current));
        return;
      }
      if (!props.onSubmit) throw new Error("no listener for the submission");
      await props.onSubmit(clipRenderRecord(context, valuesRef.current, target, { keepPrevious }));
    },
    sent: (first) => {
      const v = valuesRef.current;
      // A party candidate's draft has served; so has a compilation's, made again as a new result.
      if (party || seqState) {
        dropDraft();
        return;
      }
      if (first) {
        const boundary = Number(props.clip.boundary_confidence);
        const clip = {
          jobId: text(props.clip.job_id),
          jobLabel: text(props.clip.job_label),
          clipIndex: target.clipIndex,
          metadataPath: target.metadataPath,
          sourceType: text(props.clip.source_type),
          ...(props.clip.boundary_confidence !== undefined && Number.isFinite(boundary) ? { boundaryConfidence: boundary } : {}),
        };
        for (const record of submissionCorrections(clip, context, v, context.subtitles_enabled)) recordCorrection(record);
      }
      // The draft stays until the main window has rendered this edit (it removes it then).
      writeDraft(clipKey, v);
    },
    close: () => props.onClose(),
  });

  const submitPartyRender = () => {
    partyKind.current = "party_render";
    return submission.submit();
  };
  const renderSubmission = party ? { ...submission, submit: submitPartyRender } : submission;

  const discardParty = () => {
    partyKind.current = "party_discard";
    void submission.submit();
  };
  return { submission, renderSubmission, discardParty };
}
