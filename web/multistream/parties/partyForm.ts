// The create-party form: its checks, the stream picker's rows and the submit button.
import { isEndedStatus, type StreamSession } from "../sessions";
import { textList } from "../../common/fieldValues";
import type { Party } from "../../common/party/partyRecords";
import { PARTY_MESSAGES } from "../../common/party/partyVocabulary";

export const NAME_LIMIT = 80;

/** Why the form cannot create a party, or null. */
export function createPartyProblem(selected: readonly StreamSession[], name: string): string | null {
  if (selected.length < 2) return PARTY_MESSAGES.tooFew;
  if (selected.some((session) => session.status !== "live")) return PARTY_MESSAGES.notLive;
  if (name.trim() === "") return PARTY_MESSAGES.noName;
  return null;
}

/** The streams the picker offers: every watched stream that has not ended (stopped, finished or failed). */
export function pickableStreams(sessions: readonly StreamSession[]): StreamSession[] {
  return sessions.filter((session) => !isEndedStatus(session.status));
}

export function streamsInParties(parties: readonly Party[]): Set<string> {
  return new Set(parties.flatMap((party) => textList(party.stream_ids)));
}

export interface PickerRow {
  line: string;
  disabled: boolean;
}

/** One stream of the picker: its line and whether its box can be ticked. */
export function pickerRow(session: StreamSession, inParty: boolean, ticked: boolean): PickerRow {
  if (inParty) return { line: "Sudah masuk Party Group", disabled: true };
  if (session.status === "live") return { line: "LIVE · siap Party Sync", disabled: false };
  return { line: `${session.status} · tunggu capture aktif`, disabled: !ticked };
}

export function submitLabel(selected: readonly StreamSession[], busy: boolean): { label: string; enabled: boolean } {
  if (busy) return { label: "Membuat Party Group...", enabled: false };
  if (selected.length >= 2 && selected.every((session) => session.status === "live")) return { label: "Buat Party Group", enabled: true };
  return { label: "Pilih 2 Stream LIVE", enabled: false };
}
