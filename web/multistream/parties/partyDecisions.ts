// The Edit Workspace's party decisions: an edited candidate comes back to the main window to be
// rendered or discarded through the party section's own steps. The main window's one listener
// of the decision events (results/resultsRuntime.ts) hands them here; the multi-stream upkeep
// keeps the shell they report through.
import type { ShellApi } from "../../common/shellContext";
import type { PartyCandidate } from "../../common/party/partyRecords";
import { multistreamStore } from "../multistreamStore";
import { discardPartyCandidate, renderPartyCandidate, type PartyPage } from "./partyActions";

let boundShell: ShellApi | null = null;

export function partyPageOf(shell: ShellApi): PartyPage {
  return {
    store: multistreamStore(),
    settings: shell.settings,
    showError: shell.showError,
    showNotice: shell.showNotice,
    setBusy: () => {},
    confirm: (question) =>
      new Promise<boolean>((resolve) =>
        shell.askConfirmation({ ...question, onConfirm: () => resolve(true), onCancel: () => resolve(false) }),
      ),
  };
}

/** Keeps the current shell for the decisions (called on every render of the upkeep). */
export function useBindPartyShell(shell: ShellApi): void {
  boundShell = shell;
}

/** "edit-workspace-party-render": the edited candidate is rendered. */
export function partyRenderDecision(payload: Record<string, unknown>): void {
  if (boundShell) void renderPartyCandidate(partyPageOf(boundShell), payload.candidate as PartyCandidate);
}

/** "edit-workspace-party-discard": the candidate is discarded (after the usual question). */
export function partyDiscardDecision(payload: Record<string, unknown>): void {
  if (boundShell) void discardPartyCandidate(partyPageOf(boundShell), payload.candidate as PartyCandidate);
}
