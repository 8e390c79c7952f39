// The audio tool: one background song under the clip (imported by the host into the program's
// music folder), its mix (volume, offsets, ducking, loop, fades) and the credit text NCS songs need.
import { useState } from "react";
import { errorText } from "../../../common/format";
import { invoke, openUrl, pickFiles } from "../../../host";
import { formatTimecode } from "../../edit/timecode";
import type { BackgroundMusic } from "../editTypes";
import { copyText } from "../clipboard";
import type { ToolPanelProps } from "../toolProps";
import { AUDIO_FILTER, fadeValue, musicFromImport, NCS_SITE } from "./music";

/** Asks for one audio file and has the host import it; null when the dialog was cancelled. */
export async function chooseAudioFile(): Promise<{ path: string; name: string } | null> {
  const picked = await pickFiles({ multiple: false, filters: [AUDIO_FILTER] });
  const path = Array.isArray(picked) ? picked[0] : picked;
  if (!path) return null;
  return invoke("import_edit_music", { path });
}

export interface AudioPanelProps extends ToolPanelProps {
  /** Seeks to a time and plays the clip (with the music). */
  playFrom(t: number): void;
}

export function AudioPanel(props: AudioPanelProps) {
  const { edit, onChange } = props;
  const music = edit.backgroundMusic as BackgroundMusic | null;
  const [message, setMessage] = useState("");
  const say = (text: string) => {
    setMessage(text);
    props.status(text);
  };
  const trimLength = edit.end - edit.start;
  const set = (patch: Partial<BackgroundMusic>) => music && onChange({ backgroundMusic: { ...music, ...patch } });
  const choose = async () => {
    try {
      const answer = await chooseAudioFile();
      if (!answer) return;
      onChange({ backgroundMusic: musicFromImport(answer, music) });
      say("Musik ditambahkan");
    } catch (error) {
      say(`Musik gagal ditambahkan: ${errorText(error)}`);
    }
  };
  const openNcs = () => void openUrl(NCS_SITE).catch(() => {});

  return (
    <div className="ew-tool-audio">
      <fieldset className="ew-group">
        <legend>Musik latar</legend>
        {music ? (
          <>
            <button type="button" className="ew-quiet" onClick={() => onChange({ backgroundMusic: null })}>
              Hapus musik latar
            </button>
            <div className="ew-card">
              <strong>{music.name}</strong>
              <span>
                {typeof music.duration === "number" ? formatTimecode(music.duration) : "Membaca durasi…"}
                {music.credit ? " · NCS" : ""}
              </span>
            </div>
            <Slider
              label="Volume"
              min={0}
              max={1}
              step={0.05}
              value={music.volume}
              shown={`${Math.round(music.volume * 100)}%`}
              onChange={(volume) => set({ volume })}
            />
            <Slider
              label="Mulai di klip"
              min={0}
              max={Math.max(0.1, trimLength - 0.1)}
              step={0.1}
              value={music.offset}
              shown={formatTimecode(music.offset)}
              onChange={(offset) => set({ offset })}
            />
            <Slider
              label="Mulai dari detik lagu"
              min={0}
              max={Math.max(1, (music.duration ?? 300) - 1)}
              step={0.5}
              value={music.trim_start}
              shown={formatTimecode(music.trim_start)}
              onChange={(trim_start) => set({ trim_start })}
            />
            <label className="ew-switch">
              <input type="checkbox" checked={music.duck} onChange={(e) => set({ duck: e.target.checked })} />
              <span>Turunkan saat ada ucapan</span>
            </label>
            <p className="ew-note">Ducking otomatis: musik mengecil saat orang berbicara dan kembali saat jeda.</p>
            <label className="ew-switch">
              <input type="checkbox" checked={music.loop} onChange={(e) => set({ loop: e.target.checked })} />
              <span>Ulangi sampai klip selesai</span>
            </label>
            <p className="ew-note">Nonaktif: musik berhenti saat lagunya habis.</p>
            <div className="ew-fields">
              <label className="ew-field">
                <span>Fade in (dtk)</span>
                <input
                  type="number"
                  min={0}
                  max={10}
                  step={0.5}
                  value={music.fade_in}
                  onChange={(e) => set({ fade_in: fadeValue(e.target.value) })}
                />
              </label>
              <label className="ew-field">
                <span>Fade out (dtk)</span>
                <input
                  type="number"
                  min={0}
                  max={10}
                  step={0.5}
                  value={music.fade_out}
                  onChange={(e) => set({ fade_out: fadeValue(e.target.value) })}
                />
              </label>
            </div>
            <div className="ew-row">
              <button type="button" onClick={() => props.playFrom(edit.start + music.offset)}>
                Putar klip dengan musik
              </button>
              <button type="button" onClick={() => void choose()}>
                Ganti musik
              </button>
              <button type="button" onClick={openNcs}>
                Cari di NCS
              </button>
            </div>
            <p className="ew-note">
              Preview memperkirakan ducking dari subtitle; hasil render memakai suara asli klip untuk menurunkan musik.
            </p>
          </>
        ) : (
          <>
            <p className="ew-note">
              Musik diambil dari komputer Anda. Lagu NCS yang diunduh dari situs NCS lalu dipilih di sini otomatis mendapat teks kredit.
            </p>
            <div className="ew-row">
              <button type="button" className="ew-primary" onClick={() => void choose()}>
                Pilih file musik
              </button>
              <button type="button" onClick={openNcs}>
                Cari di NCS
              </button>
            </div>
          </>
        )}
      </fieldset>
      {music && (
        <fieldset className="ew-group">
          <legend>Kredit musik</legend>
          <button
            type="button"
            disabled={!music.credit}
            onClick={() =>
              void copyText(music.credit ?? "").then(
                () => say("Kredit musik disalin"),
                () => say("Salin gagal"),
              )
            }
          >
            Salin kredit musik
          </button>
          <textarea
            rows={4}
            value={music.credit ?? ""}
            placeholder="Tulis kredit lagu (judul, artis, lisensi) untuk deskripsi video."
            onChange={(e) => {
              const { credit: _old, ...rest } = music;
              onChange({ backgroundMusic: e.target.value ? { ...rest, credit: e.target.value } : rest });
            }}
          />
          <p className="ew-note">Kredit ditulis di deskripsi video. Lagu NCS wajib mencantumkannya.</p>
        </fieldset>
      )}
      {message && (
        <p className="ew-tool-message" role="status">
          {message}
        </p>
      )}
    </div>
  );
}

export function Slider(props: {
  label: string;
  min: number;
  max: number;
  step: number;
  value: number;
  shown: string;
  onChange(value: number): void;
  onDoubleClick?(): void;
}) {
  return (
    <label className="ew-field ew-slider">
      <span>{props.label}</span>
      <input
        type="range"
        min={props.min}
        max={props.max}
        step={props.step}
        value={props.value}
        onChange={(e) => props.onChange(Number(e.target.value))}
        onDoubleClick={props.onDoubleClick}
      />
      {/* After the input: an output is labelable too, and the label names its first control. */}
      <output>{props.shown}</output>
    </label>
  );
}
