// The framing tool's "Peta Stream" section: the map's mode, the streamer's camera box, the guest
// tiles shown and their order, and the donation alert events with their times and boxes.
import type { Box, LayoutMap, LayoutMode } from "../../common/layoutMap";
import { MAX_DONATIONS } from "../../common/layoutMap";
import {
  donationBoxWith,
  donationEnd,
  donations,
  donationStart,
  guestTiles,
  MODE_CHOICES,
  modeChip,
  newDonation,
  withCameraBox,
  withDonations,
  withGuestRaised,
  withGuestShown,
  withMode,
} from "./streamMapEdit";

export interface StreamMapSectionProps {
  map: LayoutMap | null;
  playhead: number;
  duration: number;
  drawingCamera: boolean;
  selectedDonation: number | null;
  onMap(map: LayoutMap): void;
  onDrawingCamera(on: boolean): void;
  onSelectDonation(index: number | null): void;
}

const BOX_FIELDS = ["X", "Y", "Lebar", "Tinggi"] as const;

function NumberField(props: { label: string; value: number; min: number; max: number; step: number; onValue(value: number): void }) {
  return (
    <label className="ew-field">
      <span>{props.label}</span>
      <input
        type="number"
        min={props.min}
        max={props.max}
        step={props.step}
        value={Number(props.value.toFixed(4))}
        onChange={(e) => {
          const value = Number(e.target.value);
          if (e.target.value !== "" && Number.isFinite(value)) props.onValue(value);
        }}
      />
    </label>
  );
}

export function StreamMapSection(props: StreamMapSectionProps) {
  const { map } = props;
  const tiles = guestTiles(map);
  const events = donations(map);
  const camera = map?.streamer?.box;
  return (
    <fieldset className="ew-group ew-stream-map" aria-label="Peta Stream">
      <legend>
        Peta Stream{" "}
        <span className="ew-chip" data-testid="stream-map-chip">
          {modeChip(map)}
        </span>
      </legend>
      <label className="ew-field">
        <span>Mode</span>
        <select
          aria-label="Mode Peta Stream"
          value={map?.mode ?? "disabled"}
          onChange={(e) => props.onMap(withMode(map, e.target.value as LayoutMode))}
        >
          {MODE_CHOICES.map(([mode, label]) => (
            <option key={mode} value={mode}>
              {label}
            </option>
          ))}
          {map?.mode === "gameplay_only" && <option value="gameplay_only">gameplay_only</option>}
        </select>
      </label>
      {camera && (
        <fieldset className="ew-group">
          <legend>
            Kamera utama <small>posisi di sumber (0-1)</small>
          </legend>
          <button type="button" aria-pressed={props.drawingCamera} onClick={() => props.onDrawingCamera(!props.drawingCamera)}>
            {props.drawingCamera ? "Batal menggambar" : "Gambar ulang kamera di sumber"}
          </button>
          <div className="ew-box-fields">
            {BOX_FIELDS.map((label, field) => (
              <NumberField
                key={label}
                label={label}
                min={0}
                max={1}
                step={0.01}
                value={camera[field]}
                onValue={(value) => {
                  const next = [...camera];
                  next[field] = value;
                  props.onMap(withCameraBox(map, next));
                }}
              />
            ))}
          </div>
        </fieldset>
      )}
      {map && tiles.length > 0 && (
        <fieldset className="ew-group">
          <legend>
            Tamu Discord{" "}
            <span className="ew-count">
              {tiles.filter((t) => !t.hidden).length}/{tiles.length} tampil
            </span>
          </legend>
          <ul className="ew-list">
            {tiles.map((tile, i) => (
              <li key={i}>
                <label className="ew-switch">
                  <input type="checkbox" checked={!tile.hidden} onChange={(e) => props.onMap(withGuestShown(map, i, e.target.checked))} />
                  <span>
                    Tamu {i + 1} · {tile.hidden ? "disembunyikan" : "tampil"}
                  </span>
                </label>
                <button
                  type="button"
                  title="Naikkan urutan"
                  aria-label="Naikkan urutan"
                  disabled={i === 0}
                  onClick={() => props.onMap(withGuestRaised(map, i))}
                >
                  ↑
                </button>
              </li>
            ))}
          </ul>
        </fieldset>
      )}
      <fieldset className="ew-group">
        <legend>
          Donasi <span className="ew-count">{events.length ? `${events.length} event` : "tidak ada"}</span>
        </legend>
        <button
          type="button"
          disabled={events.length >= MAX_DONATIONS}
          onClick={() => {
            const added = newDonation(map, props.playhead, props.duration);
            if (!added) return;
            props.onMap(withDonations(map, [...events, added]));
            props.onSelectDonation(events.length);
          }}
        >
          Tambah donasi di playhead
        </button>
        {events.map((event, i) => {
          const change = (next: typeof event) =>
            props.onMap(
              withDonations(
                map,
                events.map((e, j) => (j === i ? next : e)),
              ),
            );
          return (
            <fieldset
              key={i}
              className={props.selectedDonation === i ? "ew-group ew-selected" : "ew-group"}
              aria-current={props.selectedDonation === i}
            >
              <legend>Donasi {i + 1}</legend>
              <NumberField
                label="Mulai"
                min={0}
                max={event.end - 0.1}
                step={0.1}
                value={event.start}
                onValue={(v) => change(donationStart(event, v))}
              />
              <NumberField
                label="Selesai"
                min={event.start + 0.1}
                max={props.duration}
                step={0.1}
                value={event.end}
                onValue={(v) => change(donationEnd(event, v, props.duration))}
              />
              <div className="ew-box-fields">
                {BOX_FIELDS.map((label, field) => (
                  <NumberField
                    key={label}
                    label={label}
                    min={0}
                    max={1}
                    step={0.01}
                    value={event.box[field]}
                    onValue={(v) => change({ ...event, box: donationBoxWith(event.box as Box, field as 0 | 1 | 2 | 3, v) })}
                  />
                ))}
              </div>
              <button
                type="button"
                className="ew-danger"
                onClick={() => {
                  props.onMap(
                    withDonations(
                      map,
                      events.filter((_, j) => j !== i),
                    ),
                  );
                  props.onSelectDonation(null);
                }}
              >
                Hapus donasi {i + 1}
              </button>
            </fieldset>
          );
        })}
      </fieldset>
    </fieldset>
  );
}
