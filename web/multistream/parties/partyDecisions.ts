// The Edit Workspace's party decisions, heard by the main window for its whole life: an edited
// candidate comes back to be rendered or discarded through the party section's own steps.
import { useEffect, useRef } from "react";
import { listenForDecisions } from "../../editor/protocol";
import type { ShellApi } from "../../shell/ShellContext";
import type { PartyCandidate } from "../eventIntake";
import { multistreamStore } from "../multistreamStore";
import { discardPartyCandidate, renderPartyCandidate, type PartyPage } from "./partyActions";

export function partyPageOf(shell: ShellApi): PartyPage {
  return {
    store: multistreamStore(),
    settings: shell.settings,
    showError: shell.showError,
    showNotice: shell.showNotice,
    setBusy: () => {},
    confirm: (question) =>
      new Promise<boolean>((resolve) => shell.askConfirmation({ ...question, onConfirm: () => resolve(true), onCancel: () => resolve(false) })),
  };
}

export function usePartyDecisions(shell: ShellApi): void {
  const latest = useRef(shell);
  latest.current = shell;
  useEffect(
    () =>
      listenForDecisions({
        "edit-workspace-party-render": (payload) => void renderPartyCandidate(partyPageOf(latest.current), payload.candidate as PartyCandidate),
        "edit-workspace-party-discard": (payload) => void discardPartyCandidate(partyPageOf(latest.current), payload.candidate as PartyCandidate),
      }),
    [],
  );
}
