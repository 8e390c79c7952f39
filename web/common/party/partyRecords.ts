// The records of a party and of its Party Clip candidates as the host's manager sends them:
// open records keyed by their ids, read through the rules beside this file.
export type Party = Record<string, unknown> & { party_id: string; name?: string };
export type PartyCandidate = Record<string, unknown> & { candidate_id: string; party_id?: string; title?: string };
