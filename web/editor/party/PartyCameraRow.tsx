// The camera row under the monitors in party mode: one tile per stream in its source colour with
// the stream's muted video once its file is open, marked as the selected segment's main source
// or as one of its sources. A click makes that stream the segment's main source.
import { localFileAddress } from "../../host";
import { sourceColour } from "../../common/party/candidateReading";
import { mainSourceOf, referenceStream, sourcesOf, type EditedCandidate, type PartySegment } from "./partyEdit";
import type { CameraTiles } from "./useCameraTiles";

export const CAMERA_ROW_LABEL = "Kamera Party (klik untuk menjadikan sumber utama segmen)";

export const titleOfStream = (c: EditedCandidate, id: string) => {
  const title = sourcesOf(c).find((s) => s.stream_id === id)?.title;
  return typeof title === "string" && title ? title : id;
};

export interface PartyCameraRowProps {
  candidate: EditedCandidate;
  segment: PartySegment | undefined;
  segmentNumber: number;
  tiles: CameraTiles;
  disabled: boolean;
  onPick(streamId: string): void;
}

export function PartyCameraRow({ candidate, segment, segmentNumber, tiles, disabled, onPick }: PartyCameraRowProps) {
  const reference = referenceStream(candidate);
  const main = segment ? mainSourceOf(segment) : "";
  const used = new Set([...(segment?.sources ?? []), ...(segment?.camera_sources ?? [])]);
  return (
    <section className="ew-party-cameras" aria-label={CAMERA_ROW_LABEL}>
      <p className="ew-label">{CAMERA_ROW_LABEL}</p>
      <div className="ew-party-tiles">
        {sourcesOf(candidate).map((source, index) => {
          const id = source.stream_id;
          const title = titleOfStream(candidate, id);
          const classes = ["ew-party-tile", id === main ? "ew-main" : "", used.has(id) ? "ew-used" : ""].filter(Boolean).join(" ");
          return (
            <button
              key={id}
              type="button"
              className={classes}
              data-stream={id}
              data-main={id === main || undefined}
              style={{ borderColor: sourceColour(index) }}
              disabled={disabled}
              title={`${title}${source.reference ? " · referensi sync" : ""} — klik untuk jadikan sumber utama segmen ${segmentNumber}`}
              onClick={() => onPick(id)}
            >
              {tiles.ready[id] && typeof source.path === "string" ? (
                <video
                  ref={tiles.bind(id)}
                  src={localFileAddress(source.path)}
                  muted
                  playsInline
                  preload="auto"
                  onLoadedMetadata={tiles.follow}
                />
              ) : (
                <span className="ew-party-opening">Membuka…</span>
              )}
              <span className="ew-party-caption" style={{ color: sourceColour(index) }}>
                {title}
                {id === reference ? " · ref" : ""}
              </span>
            </button>
          );
        })}
      </div>
    </section>
  );
}
