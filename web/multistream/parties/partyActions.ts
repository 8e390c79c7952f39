// What the party section does with the host: create, re-sync and remove a party; render,
// cancel and discard a Party Clip candidate (also for the Edit Workspace's decisions); open a
// candidate in the Edit Workspace. The lists change only through the manager's events, except
// for a render being sent.
import { errorText } from "../../common/format";
import { isolatedName } from "../../common/textParts";
import type { StoredJobOptions } from "../../common/jobOptions";
import { STORAGE_KEYS, readStored } from "../../common/storage";
import { defaultOpenDeps, openEditorWindow, stableEditorId, type OpenEditorDeps } from "../../common/editorLaunch";
import { invoke } from "../../host";
import type { Party, PartyCandidate } from "../../common/party/partyRecords";
import { markWhileSending } from "../markWhileSending";
import type { MultistreamStore } from "../multistreamStore";
import type { StreamSession } from "../sessions";
import { candidateAfterRenderSent } from "./candidateRenderState";
import { createPartyProblem } from "./partyForm";
import { PARTY_MESSAGES } from "../../common/party/partyVocabulary";
import { partyRenderArgs, reviewQuestion } from "./renderRequest";

/** What the actions need of the page around them. */
export interface PartyPage {
  store: MultistreamStore;
  settings: StoredJobOptions;
  showError(text: string | null): void;
  showNotice(text: string): void;
  /** Asks the user; answers whether they confirmed. */
  confirm(question: { title: string; body: string; confirmLabel: string }): Promise<boolean>;
  setBusy(busy: boolean): void;
}

export interface PartyForm {
  name: string;
  streamIds: readonly string[];
  mode: string;
  gameplayDirectorMode: string;
  smartAudio: boolean;
}

/** Creates a party from the form; answers whether the host took it (the form then empties). */
export async function createParty(page: PartyPage, form: PartyForm, sessions: readonly StreamSession[]): Promise<boolean> {
  // A stream that left the list meanwhile counts as not live.
  const selected = form.streamIds.map(
    (id) =>
      sessions.find((session) => session.stream_id === id) ?? ({ stream_id: id, url: "", status: "stopped" } as unknown as StreamSession),
  );
  const problem = createPartyProblem(selected, form.name);
  if (problem) {
    page.showError(problem);
    return false;
  }
  page.setBusy(true);
  page.showError(null);
  try {
    await invoke("create_multistream_party", {
      name: form.name.trim(),
      streamIds: [...form.streamIds],
      mode: form.mode,
      gameplayDirectorMode: form.gameplayDirectorMode,
      smartAudio: form.smartAudio,
    });
    page.showNotice(PARTY_MESSAGES.created);
    return true;
  } catch (failure) {
    page.showError(`Membuat Party Group gagal: ${errorText(failure)}`);
    return false;
  } finally {
    page.setBusy(false);
  }
}

export async function resyncParty(page: PartyPage, party: Party): Promise<void> {
  page.setBusy(true);
  try {
    await invoke("resync_multistream_party", { partyId: party.party_id });
    page.showNotice(PARTY_MESSAGES.resynced);
  } catch (failure) {
    page.showError(`Re-sync gagal: ${errorText(failure)}`);
  } finally {
    page.setBusy(false);
  }
}

export async function removeParty(page: PartyPage, party: Party): Promise<void> {
  const name = party.name ?? party.party_id;
  const confirmed = await page.confirm({
    title: `Hapus Party Group ${isolatedName(String(name))}? Candidate yang belum dirender ikut dihapus.`,
    body: "",
    confirmLabel: "Hapus Party",
  });
  if (!confirmed) return;
  page.setBusy(true);
  try {
    await invoke("remove_multistream_party", { partyId: party.party_id });
  } catch (failure) {
    page.showError(`Menghapus Party Group gagal: ${errorText(failure)}`);
  } finally {
    page.setBusy(false);
  }
}

/**
 * Renders a candidate (from its card, or as the Edit Workspace hands it back edited): refused
 * before sending for NVENC, asked again when the quality gate wants a review, then sent with
 * the render quality its sources can fill.
 */
export async function renderPartyCandidate(page: PartyPage, candidate: PartyCandidate): Promise<boolean> {
  page.showError(null);
  if (page.settings.video_encoder === "nvenc") {
    page.showError(PARTY_MESSAGES.nvenc);
    return false;
  }
  const question = reviewQuestion(candidate);
  if (question !== null) {
    const [title, ...rest] = question.split("\n");
    const confirmed = await page.confirm({ title, body: rest.join("\n"), confirmLabel: "Render Klip" });
    if (!confirmed) return false;
  }
  const renderOutputDir = readStored(STORAGE_KEYS.renderOutputDir, "");
  const args = partyRenderArgs(candidate, page.settings, typeof renderOutputDir === "string" ? renderOutputDir : "");
  // Rendering from the moment it is sent: the manager's first event (a refusal, say) can arrive
  // before the command's answer and must not be overwritten by it.
  try {
    await markWhileSending<PartyCandidate>(
      (change) => page.store.update((model) => ({ ...model, candidates: change(model.candidates) })),
      (stored) => stored.candidate_id === candidate.candidate_id,
      (stored) => candidateAfterRenderSent(stored, args),
      () => invoke("render_multistream_party_candidate", { ...args }),
    );
  } catch (failure) {
    page.showError(`Render Party Clip gagal dimulai: ${errorText(failure)}`);
    return false;
  }
  page.showNotice(PARTY_MESSAGES.renderQueued);
  return true;
}

export async function cancelPartyRender(page: PartyPage, candidate: PartyCandidate): Promise<void> {
  try {
    await invoke("cancel_multistream_party_render", { partyId: String(candidate.party_id ?? ""), candidateId: candidate.candidate_id });
  } catch (failure) {
    page.showError(`Pembatalan render gagal: ${errorText(failure)}`);
  }
}

export async function discardPartyCandidate(page: PartyPage, candidate: PartyCandidate): Promise<void> {
  const confirmed = await page.confirm({
    title: `Hapus candidate ${isolatedName(String(candidate.title ?? candidate.candidate_id))}?`,
    body: "",
    confirmLabel: "Buang",
  });
  if (!confirmed) return;
  try {
    await invoke("discard_multistream_party_candidate", { partyId: String(candidate.party_id ?? ""), candidateId: candidate.candidate_id });
  } catch (failure) {
    page.showError(`Menghapus candidate gagal: ${errorText(failure)}`);
  }
}

export const EDITOR_UNAVAILABLE = "Edit Workspace tidak dapat dibuka.";

// Set by whoever offers the party-sync editor inside the main window when no window opens.
let inWindowEditor: ((candidateId: string) => void) | null = null;

export function setPartyEditorFallback(open: ((candidateId: string) => void) | null): void {
  inWindowEditor = open;
}

/** Opens the Edit Workspace for a candidate still in the list (its launch carries the candidate whole). */
export async function openPartyEditor(
  page: Pick<PartyPage, "store" | "showError">,
  candidateId: string,
  deps?: (fallback: () => void) => OpenEditorDeps,
): Promise<boolean> {
  const candidate = page.store.current().candidates.find((stored) => stored.candidate_id === candidateId);
  if (!candidate) return false;
  const editorId = stableEditorId("party_sync", candidateId);
  const fallback = () => (inWindowEditor ? inWindowEditor(candidateId) : page.showError(EDITOR_UNAVAILABLE));
  return openEditorWindow({ editorId, kind: "party_sync", candidate: { ...candidate } }, (deps ?? defaultOpenDeps)(fallback));
}
