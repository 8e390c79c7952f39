// One party's card: its members' sync, the sync metrics, and re-sync and remove.
import { memberSyncLine, partyModeLine, syncMetrics } from "./partyCards";
import type { Party } from "../../common/party/partyRecords";

export function PartyCard({ party, busy, onResync, onRemove }: { party: Party; busy: boolean; onResync(): void; onRemove(): void }) {
  const members = Array.isArray(party.members) ? (party.members as Record<string, unknown>[]) : [];
  const syncing = party.status === "syncing";
  const metrics = syncMetrics(party.sync_metrics);
  const good = party.sync_quality === "GOOD";
  return (
    <article className="panel party-card" data-party-id={party.party_id} data-status={String(party.status ?? "")}>
      <header className="party-card-head">
        <h3 translate="no">{party.name ?? party.party_id}</h3>
        <span className={`pill ${good ? "pill-ready" : "pill-warning"}`} data-sync-quality="">
          {String(party.sync_quality ?? "—")}
        </span>
      </header>
      <p>{partyModeLine(party)}</p>
      <ul className="party-members">
        {members.map((member) => (
          <li key={String(member.stream_id)} data-member={String(member.stream_id)}>
            <span translate="no">{String(member.title || member.stream_id)}</span> <span>{memberSyncLine(member)}</span>
          </li>
        ))}
      </ul>
      {typeof party.sync_hint === "string" && party.sync_hint !== "" && <p className="party-hint">{party.sync_hint}</p>}
      {metrics && (
        <p className="party-metrics">
          {`Sync #${metrics.attempts} · `}
          <span>gagal</span> {`${metrics.failures} · `}
          <span>drift maks</span> {`${metrics.driftMs}ms · ${metrics.lastMs}ms`}
        </p>
      )}
      <div className="party-actions">
        <button type="button" className="button-secondary" disabled={busy || syncing} onClick={onResync}>
          {syncing ? "Menyinkronkan..." : "Sinkronkan Ulang"}
        </button>
        <button type="button" className="button-quiet" disabled={busy} onClick={onRemove}>
          Hapus Party
        </button>
      </div>
    </article>
  );
}
