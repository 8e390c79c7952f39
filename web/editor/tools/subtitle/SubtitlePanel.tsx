// The subtitle tool: the cue list, the selected cue's times, text, translation, split and merge
// and its overrides, one caption style for all cues (presets, own style, font, size, colour,
// animation), the language mode with the translation in batches, and the whole-clip override.
import { useEffect, useMemo, useRef, useState } from "react";
import { invoke } from "../../../host";
import { formatTimecode } from "../../edit/timecode";
import type { CaptionAnimation, CaptionStyle, Cue, TargetLanguage } from "../editTypes";
import type { ToolClip, ToolPanelProps } from "../toolProps";
import {
  animationSample,
  applyStyle,
  CAPTION_FONTS,
  CAPTION_PRESETS,
  cueAt,
  languageOptions,
  mergeCueAt,
  readOwnStyle,
  saveOwnStyle,
  selectedLanguageOption,
  splitCueAt,
  styleOf,
} from "./cues";
import { SubtitleTranslator } from "./translation";

export const OVERRIDE_MAX = 400;
const ANIMATIONS: [CaptionAnimation, string][] = [
  ["none", "Tanpa animasi"],
  ["pop", "Pop"],
  ["fade", "Fade"],
  ["rise", "Rise"],
  ["zoom", "Zoom"],
  ["type", "Type"],
];

export interface SubtitlePanelProps extends ToolPanelProps {
  clip: ToolClip;
  /** Plays from `start` and pauses after `seconds` (the animation sample). */
  playSample(start: number, seconds: number): void;
}

/** Sends one batch of cues to the host's translation. */
export function requestTranslation(clip: ToolClip, batch: { id: string; text: string }[], target: TargetLanguage): Promise<unknown> {
  return invoke("translate_edit_subtitles", {
    metadataPath: clip.metadataPath,
    clipIndex: clip.clipIndex,
    cues: JSON.stringify(batch),
    targetLanguage: target,
    ...(clip.renderOutputDir ? { renderOutputDir: clip.renderOutputDir } : {}),
  });
}

export function SubtitlePanel(props: SubtitlePanelProps) {
  const { edit, onChange, context, playhead } = props;
  const cues = edit.subtitleCues as Cue[];
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [message, setMessage] = useState("");
  const [progress, setProgress] = useState<number | null>(null);
  const [ownStyle, setOwnStyle] = useState(() => readOwnStyle());
  const translator = useMemo(() => new SubtitleTranslator(), []);
  const cuesRef = useRef(cues);
  cuesRef.current = cues;
  const rowRefs = useRef(new Map<string, HTMLLIElement>());
  useEffect(() => () => translator.cancel(), [translator]);

  // Entering a cue selects it and scrolls its row into view.
  const under = cueAt(cues, playhead);
  useEffect(() => {
    if (!under) return;
    setSelectedId(under.id);
    rowRefs.current.get(under.id)?.scrollIntoView?.({ block: "nearest" });
  }, [under?.id]);

  if (!context.subtitles_enabled) return <p className="ew-note">Subtitle otomatis tidak aktif untuk job ini -- override tidak tersedia.</p>;

  const selectedIndex = cues.findIndex((cue) => cue.id === selectedId);
  const selected = selectedIndex >= 0 ? cues[selectedIndex]! : null;
  const first = cues[0];
  const setCues = (next: Cue[]) => onChange({ subtitleCues: next });
  const changeSelected = (patch: Partial<Cue>, drop: (keyof Cue)[] = []) => {
    if (selectedIndex < 0) return;
    setCues(
      cues.map((cue, index) => {
        if (index !== selectedIndex) return cue;
        const next: Cue = { ...cue, ...patch };
        for (const member of drop) delete next[member];
        return next;
      }),
    );
  };
  const applyAll = (style: CaptionStyle) => {
    setCues(applyStyle(cues, style));
    setMessage(`Gaya diterapkan ke ${cues.length} cue.`);
    if (style.animation && style.animation !== "none") setTimeout(() => playAnimation(), 50);
  };
  const playAnimation = () => {
    const sample = animationSample(cuesRef.current, playhead, selectedId, edit.start);
    if (sample) props.playSample(sample.start, sample.length);
  };
  const language = selectedLanguageOption(context.subtitle_source_language, edit.subtitleDisplayMode, edit.subtitleTargetLanguage);
  const options = languageOptions(context.subtitle_source_language);
  const chooseLanguage = (index: number) => {
    const option = options[index]!;
    onChange({ subtitleDisplayMode: option.mode, subtitleTargetLanguage: option.target });
    if (option.mode !== "source" && cues.length && props.clip.metadataPath)
      void translator.translate(cues, option.target, {
        request: (batch, target) => requestTranslation(props.clip, batch, target),
        update: (change) => onChange({ subtitleCues: change(cuesRef.current) }),
        progress: setProgress,
        message: setMessage,
      });
  };
  const overrideTooLong = edit.subtitleOverride.trim().length > OVERRIDE_MAX;

  return (
    <div className="ew-tool-subtitle">
      {cues.length > 0 && (
        <fieldset className="ew-group">
          <legend>
            Daftar Subtitle <span className="ew-count">{cues.length} cue</span>
          </legend>
          <p className="ew-note">Setiap baris adalah satu potongan subtitle beserta waktu tampilnya.</p>
          <ul className="ew-list ew-cue-list" role="listbox" aria-label="Daftar Subtitle">
            {cues.map((cue) => (
              <li
                key={cue.id}
                ref={(element) => {
                  if (element) rowRefs.current.set(cue.id, element);
                  else rowRefs.current.delete(cue.id);
                }}
                role="option"
                aria-selected={cue.id === selectedId}
                data-current={cue.id === under?.id ? "true" : undefined}
                onClick={() => {
                  setSelectedId(cue.id);
                  props.seek(cue.start);
                }}
              >
                <span className="ew-cue-time">{formatTimecode(cue.start)}</span>
                {/* The words spoken, as written in every interface language. */}
                {cue.text || cue.translation ? <span translate="no">{cue.text || cue.translation}</span> : <span>(kosong)</span>}
              </li>
            ))}
          </ul>
        </fieldset>
      )}
      {selected && (
        <fieldset className="ew-group" aria-label="Cue terpilih">
          <div className="ew-fields">
            <label className="ew-field">
              <span>Mulai</span>
              <input
                type="number"
                step={0.1}
                min={edit.start}
                max={selected.end - 0.05}
                value={selected.start}
                onChange={(e) =>
                  Number.isFinite(e.target.valueAsNumber) &&
                  changeSelected({ start: Math.min(selected.end - 0.05, Math.max(edit.start, e.target.valueAsNumber)) })
                }
              />
            </label>
            <label className="ew-field">
              <span>Selesai</span>
              <input
                type="number"
                step={0.1}
                min={selected.start + 0.05}
                max={edit.end}
                value={selected.end}
                onChange={(e) =>
                  Number.isFinite(e.target.valueAsNumber) &&
                  changeSelected({ end: Math.max(selected.start + 0.05, Math.min(edit.end, e.target.valueAsNumber)) })
                }
              />
            </label>
          </div>
          <label className="ew-field">
            <span>Teks</span>
            <textarea rows={2} value={selected.text} onChange={(e) => changeSelected({ text: e.target.value }, ["words"])} />
          </label>
          <label className="ew-field">
            <span>Terjemahan opsional</span>
            <textarea
              rows={2}
              value={selected.translation ?? ""}
              onChange={(e) => (e.target.value ? changeSelected({ translation: e.target.value }) : changeSelected({}, ["translation"]))}
            />
          </label>
          <div className="ew-row">
            <button
              type="button"
              onClick={() => {
                const next = splitCueAt(cues, selectedIndex);
                if (!next) return;
                setCues(next);
                setSelectedId(`${selected.id}-a`);
                setMessage("Cue dipecah.");
              }}
            >
              Split
            </button>
            <button
              type="button"
              disabled={selectedIndex >= cues.length - 1}
              onClick={() => {
                const next = mergeCueAt(cues, selectedIndex);
                if (!next) return;
                setCues(next);
                setMessage("Cue digabung.");
              }}
            >
              Gabung berikutnya
            </button>
          </div>
          <details>
            <summary>Lanjutan - override cue</summary>
            <label className="ew-field">
              <span>Posisi</span>
              <select
                value={selected.position ?? "bottom"}
                onChange={(e) => changeSelected({ position: e.target.value as Cue["position"] }, ["position_y"])}
              >
                <option value="top">Atas</option>
                <option value="center">Tengah</option>
                <option value="bottom">Bawah</option>
              </select>
            </label>
            <NumberField
              label="Outline"
              min={0}
              max={12}
              step={0.5}
              value={selected.outline ?? 5}
              onChange={(outline) => changeSelected({ outline })}
            />
            <NumberField
              label="Shadow"
              min={0}
              max={12}
              step={0.5}
              value={selected.shadow ?? 1}
              onChange={(shadow) => changeSelected({ shadow })}
            />
            <NumberField
              label="Safe area"
              min={2}
              max={20}
              step={1}
              value={Math.round((selected.safe_area ?? 0.08) * 100)}
              onChange={(percent) => changeSelected({ safe_area: percent / 100 })}
            />
            <NumberField
              label="Baris"
              min={1}
              max={4}
              step={1}
              value={selected.max_lines ?? 2}
              onChange={(max_lines) => changeSelected({ max_lines })}
            />
          </details>
        </fieldset>
      )}
      <fieldset className="ew-group">
        <legend>Gaya Subtitle</legend>
        <p className="ew-note">Berlaku ke semua cue. Override per cue tersedia di Lanjutan.</p>
        <div className="ew-chips">
          {CAPTION_PRESETS.map((preset) => (
            <button key={preset.name} type="button" onClick={() => applyAll(preset.style)}>
              {preset.name}
            </button>
          ))}
          {ownStyle && (
            <button type="button" onClick={() => applyAll(ownStyle)}>
              Gaya Saya
            </button>
          )}
          <button
            type="button"
            disabled={!first}
            onClick={() => {
              if (!first) return;
              const style = styleOf(first);
              saveOwnStyle(style);
              setOwnStyle(style);
              setMessage("Gaya caption sendiri disimpan di perangkat ini.");
            }}
          >
            Simpan gaya
          </button>
        </div>
        <label className="ew-field">
          <span>Font</span>
          <select
            value={first?.font ?? "Montserrat"}
            style={{ fontFamily: `"${first?.font ?? "Montserrat"}"` }}
            onChange={(e) => applyAll({ font: e.target.value })}
          >
            {CAPTION_FONTS.map((font) => (
              <option key={font} value={font} style={{ fontFamily: `"${font}"` }}>
                {font}
              </option>
            ))}
          </select>
        </label>
        <NumberField label="Ukuran" min={16} max={160} step={1} value={first?.size ?? 66} onChange={(size) => applyAll({ size })} />
        <label className="ew-field">
          <span>Warna</span>
          <input
            type="color"
            value={(first?.color ?? "#FFFFFF").toLowerCase()}
            onChange={(e) => applyAll({ color: e.target.value.toUpperCase() })}
          />
        </label>
        <div className="ew-row">
          <label className="ew-field">
            <span>Animasi</span>
            <select value={first?.animation ?? "none"} onChange={(e) => applyAll({ animation: e.target.value as CaptionAnimation })}>
              {ANIMATIONS.map(([value, label]) => (
                <option key={value} value={value}>
                  {label}
                </option>
              ))}
            </select>
          </label>
          <button type="button" aria-label="Putar contoh animasi subtitle" title="Putar contoh animasi subtitle" onClick={playAnimation}>
            ▶
          </button>
        </div>
      </fieldset>
      <fieldset className="ew-group">
        <legend>Bahasa</legend>
        <label className="ew-field">
          <span>Mode bahasa</span>
          <select
            value={options.indexOf(options.find((o) => o.mode === language.mode && o.target === language.target)!)}
            onChange={(e) => chooseLanguage(Number(e.target.value))}
          >
            {options.map((option, index) => (
              <option key={option.label} value={index}>
                {option.label}
              </option>
            ))}
          </select>
        </label>
        <p className="ew-readout">Bahasa sumber: {context.subtitle_source_language || "Tidak diketahui"}</p>
        <p className="ew-note">
          Pilihan mengikuti bahasa sumber. Terjemahan diproses di latar belakang dan langsung masuk ke preview serta field cue.
        </p>
        {progress !== null && (
          <div className="ew-progress">
            <span>Menerjemahkan subtitle</span>
            <progress max={100} value={progress} aria-label="Menerjemahkan subtitle" />
            <span>{progress}%</span>
          </div>
        )}
      </fieldset>
      <details className="ew-group">
        <summary>Lanjutan: ganti teks seluruh klip</summary>
        <label className="ew-field">
          <span>Override teks subtitle (opsional)</span>
          <textarea
            rows={3}
            value={edit.subtitleOverride}
            placeholder="Kosongkan untuk memakai subtitle otomatis dari transkrip."
            onChange={(e) => onChange({ subtitleOverride: e.target.value })}
          />
        </label>
        {overrideTooLong && <p className="ew-problem">Teks subtitle maksimal 400 karakter.</p>}
        <p className="ew-note">
          Termasuk di Render Ulang. Mengganti subtitle otomatis pada klip ini saja -- transkrip sumber tidak berubah.
        </p>
      </details>
      {message && (
        <p className="ew-tool-message" role="status">
          {message}
        </p>
      )}
    </div>
  );
}

function NumberField(props: { label: string; min: number; max: number; step: number; value: number; onChange(value: number): void }) {
  return (
    <label className="ew-field">
      <span>{props.label}</span>
      <input
        type="number"
        min={props.min}
        max={props.max}
        step={props.step}
        value={props.value}
        onChange={(e) => {
          const value = e.target.valueAsNumber;
          if (Number.isFinite(value)) props.onChange(Math.min(props.max, Math.max(props.min, value)));
        }}
      />
    </label>
  );
}
