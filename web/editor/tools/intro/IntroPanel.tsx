// The intro tool: an opening card before the clip (a still frame of the source with a title) and
// its narration, read by a text-to-speech engine at render time or taken from an imported voice
// file. The card's picture is rendered by the host 450 ms after the last change that affects it.
import { useEffect, useRef, useState } from "react";
import { errorText } from "../../../common/format";
import { invoke, localFileAddress, openUrl } from "../../../host";
import { formatTimecode } from "../../edit/timecode";
import { numberedParts } from "../../../common/textParts";
import { chooseAudioFile, Slider } from "../audio/AudioPanel";
import { CANVA_SITE, oneDecimal } from "../audio/music";
import { VoiceTest } from "../../../common/controls/VoiceTest";
import { copyText } from "../clipboard";
import type { Intro, IntroTts } from "../editTypes";
import type { ToolClip, ToolPanelProps } from "../toolProps";
import {
  automaticNarration,
  defaultIntro,
  INTRO_MAX,
  INTRO_TEXT_MAX,
  INTRO_TITLE_MAX,
  introInvalid,
  introLength,
  introPreviewKey,
  narrationCount,
  panLabel,
  trimTranscript,
  TTS_DEFAULTS,
  ttsOf,
} from "./intro";
import { buildIntroPrompt } from "./introPrompt";

export const INTRO_PREVIEW_DELAY = 450;

export interface IntroPanelProps extends ToolPanelProps {
  clip: ToolClip;
  /** Sequence mode: the current segment's source file (the still frame's source). */
  sequenceSource?: string;
}

/** The arguments of the card preview request, by mode. */
export function introPreviewArgs(props: Pick<IntroPanelProps, "clip" | "sequenceSource" | "context">, intro: Intro) {
  const key = introPreviewKey(intro);
  if (props.sequenceSource !== undefined)
    return { sourcePath: intro.frame_source || props.context.source_path, outputSize: props.context.output_size, intro: key };
  return {
    metadataPath: props.clip.metadataPath,
    clipIndex: props.clip.clipIndex,
    intro: key,
    ...(props.clip.renderOutputDir ? { renderOutputDir: props.clip.renderOutputDir } : {}),
  };
}

type Preview = { key: string; image?: string; error?: string };

export function IntroPanel(props: IntroPanelProps) {
  const { edit, onChange, context, playhead, clip } = props;
  const intro = edit.intro;
  const [message, setMessage] = useState("");
  const [preview, setPreview] = useState<Preview | null>(null);
  const say = (text: string) => {
    setMessage(text);
    props.status(text);
  };
  const cues = edit.subtitleCues;
  const sequence = props.sequenceSource !== undefined;
  const key = intro ? introPreviewKey(intro) : "";
  const canPreview = intro && !introInvalid(intro) && (sequence || Boolean(clip.metadataPath));

  // The card picture: 450 ms after the last change; a newer change cancels the pending request.
  const latestKey = useRef(key);
  latestKey.current = key;
  useEffect(() => {
    if (!intro || !canPreview || preview?.key === key) return;
    const timer = setTimeout(() => {
      invoke("render_intro_preview", introPreviewArgs(props, intro)).then(
        (answer) => latestKey.current === key && setPreview({ key, image: localFileAddress(answer.path) }),
        (error) => latestKey.current === key && setPreview({ key, error: errorText(error) }),
      );
    }, INTRO_PREVIEW_DELAY);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, canPreview]);

  const set = (patch: Partial<Intro>) => intro && onChange({ intro: { ...intro, ...patch } });
  const toggle = (on: boolean) =>
    onChange({
      intro: on
        ? defaultIntro({
            jobLabel: clip.jobLabel,
            cues,
            clipText: clip.text,
            trimStart: edit.start,
            trimEnd: edit.end,
            playhead,
            sequenceSource: props.sequenceSource,
          })
        : null,
    });
  const transcript = trimTranscript(cues, edit.start, edit.end, clip.text);
  const tts = intro ? ttsOf(intro) : null;
  const setTts = (patch: Partial<IntroTts>) => set({ tts: { ...(tts ?? TTS_DEFAULTS), ...patch } });
  const importVoice = async () => {
    try {
      const answer = await chooseAudioFile();
      if (!answer) return;
      set({ voice: { path: answer.path, name: answer.name } });
      say("Suara narasi ditambahkan");
    } catch (error) {
      say(`Suara narasi gagal ditambahkan: ${errorText(error)}`);
    }
  };
  const aspect = `${context.output_size[0]} / ${context.output_size[1]}`;

  return (
    <div className="ew-tool-intro">
      <label className="ew-switch">
        <input type="checkbox" checked={Boolean(intro)} onChange={(e) => toggle(e.target.checked)} />
        <span>Tambahkan intro</span>
      </label>
      <p className="ew-note">Kartu pembuka diputar sebelum klip. Musik latar mulai sesudah intro.</p>
      {intro && (
        <>
          <fieldset className="ew-group">
            <legend>
              Kartu intro <span className="ew-count">{formatTimecode(introLength(intro))}</span>
            </legend>
            <div className="ew-intro-card" style={{ aspectRatio: aspect }}>
              {introInvalid(intro) ? (
                <p className="ew-note">Isi judul atau narasi untuk melihat kartu.</p>
              ) : preview?.key === key && preview.image ? (
                <img src={preview.image} alt="Preview kartu intro" />
              ) : preview?.key === key && preview.error ? (
                <p className="ew-problem">{preview.error}</p>
              ) : (
                <p className="ew-note">Membuat preview…</p>
              )}
            </div>
            <div className="ew-segmented" role="radiogroup" aria-label="Tata letak kartu">
              <button
                type="button"
                role="radio"
                aria-checked={intro.layout === "framed"}
                title="Frame utuh berbingkai di atas latar blur"
                onClick={() => set({ layout: "framed" })}
              >
                Bingkai
              </button>
              <button
                type="button"
                role="radio"
                aria-checked={intro.layout === "full"}
                title="Frame memenuhi seluruh kartu"
                onClick={() => set({ layout: "full" })}
              >
                Layar penuh
              </button>
            </div>
            {intro.layout === "full" && (
              <Slider
                label="Posisi horizontal"
                min={-1}
                max={1}
                step={0.05}
                value={intro.pan_x}
                shown={panLabel(intro.pan_x)}
                onChange={(pan_x) => set({ pan_x })}
                onDoubleClick={() => set({ pan_x: 0 })}
              />
            )}
            <button
              type="button"
              onClick={() =>
                set({
                  frame_time: Math.max(0, Math.round(playhead * 1000) / 1000),
                  ...(sequence ? { frame_source: props.sequenceSource } : {}),
                })
              }
            >
              Pakai frame di playhead · {formatTimecode(playhead)}
            </button>
            <p className="ew-note">
              Frame kartu: {formatTimecode(intro.frame_time)}. Geser playhead ke gambar yang paling menjelaskan klip, lalu tekan tombol di
              atas.
            </p>
          </fieldset>
          <fieldset className="ew-group">
            <legend>Judul &amp; narasi</legend>
            <label className="ew-field">
              <span>Judul di layar</span>
              <input
                type="text"
                maxLength={INTRO_TITLE_MAX}
                value={intro.title}
                placeholder="Judul singkat, maks. 8 kata"
                onChange={(e) => set({ title: e.target.value })}
              />
            </label>
            <label className="ew-field">
              <span>Teks narasi</span>
              <textarea
                rows={4}
                maxLength={INTRO_TEXT_MAX}
                value={intro.text}
                placeholder="Konteks video yang dibacakan pengisi suara."
                onChange={(e) => set({ text: e.target.value })}
              />
            </label>
            <p className="ew-readout">{numberedParts(narrationCount(intro.text))}</p>
            {introInvalid(intro) && <p className="ew-problem">Isi judul atau teks narasi, atau matikan intro.</p>}
            <div className="ew-row">
              <button
                type="button"
                title="Kalimat pembuka dari ucapan di awal klip"
                disabled={!transcript}
                onClick={() => set({ text: automaticNarration(cues, edit.start, edit.end, clip.text).slice(0, INTRO_TEXT_MAX) })}
              >
                Isi dari transkrip
              </button>
              <button
                type="button"
                title="Prompt berisi transkrip klip; AI membalas 5 pilihan judul + narasi"
                onClick={() =>
                  void copyText(
                    buildIntroPrompt({
                      videoTitle: clip.jobLabel,
                      transcript,
                      clipSeconds: edit.end - edit.start,
                      language: context.subtitle_source_language || "id",
                    }),
                  ).then(
                    () => say("Prompt disalin — tempel ke AI, lalu masukkan judul & narasi pilihan Anda"),
                    () => say("Salin prompt gagal"),
                  )
                }
              >
                Salin prompt AI
              </button>
            </div>
            <p className="ew-note">
              Prompt meminta 5 pilihan judul + narasi dari transkrip klip. Tempel ke ChatGPT, Gemini, atau Claude, lalu salin pilihan
              terbaik ke kolom di atas.
            </p>
          </fieldset>
          <fieldset className="ew-group">
            <legend>Suara narasi</legend>
            {intro.voice ? (
              <VoiceCard
                intro={intro}
                onRemove={() => set({ voice: null })}
                onReplace={() => void importVoice()}
                onDuration={(seconds) => intro.voice && set({ voice: { ...intro.voice, duration: seconds } })}
              />
            ) : (
              <>
                <p className="ew-note">
                  Teks narasi otomatis dibuat menjadi suara saat render. Edge TTS memerlukan internet dan mengirim teks ke Microsoft. Jika
                  TTS gagal, render berhenti dengan pesan error, bukan menyimpan intro hening.
                </p>
                <label className="ew-switch">
                  <input
                    type="checkbox"
                    checked={Boolean(tts)}
                    onChange={(e) => set({ tts: e.target.checked ? { ...TTS_DEFAULTS } : false })}
                  />
                  <span>Bacakan teks intro otomatis</span>
                </label>
                {tts && (
                  <>
                    <Choice
                      label="Sumber suara"
                      value={tts.engine}
                      options={[
                        ["edge", "Edge neural"],
                        ["windows", "Suara espeak-ng"],
                      ]}
                      onChange={(engine) => setTts({ engine })}
                    />
                    <Choice
                      label="Suara"
                      value={tts.gender}
                      options={[
                        ["female", "Wanita"],
                        ["male", "Pria"],
                      ]}
                      onChange={(gender) => setTts({ gender })}
                    />
                    <Choice
                      label="Bahasa"
                      value={tts.language}
                      options={[
                        ["id", "Indonesia"],
                        ["en", "English"],
                      ]}
                      onChange={(language) => setTts({ language })}
                    />
                    <VoiceTest engine={tts.engine} voice={tts.gender} language={tts.language} />
                  </>
                )}
                <div className="ew-row">
                  <button
                    type="button"
                    onClick={() => {
                      const open = () => void openUrl(CANVA_SITE).catch(() => {});
                      if (!intro.text.trim()) {
                        open();
                        return say("Canva dibuka");
                      }
                      void copyText(intro.text).then(
                        () => {
                          open();
                          say("Teks narasi disalin — buat suaranya di Canva lalu unduh sebagai MP3");
                        },
                        () => say("Salin gagal"),
                      );
                    }}
                  >
                    Buat suara di Canva
                  </button>
                  <button type="button" onClick={() => void importVoice()}>
                    Impor suara narasi
                  </button>
                </div>
                <Slider
                  label="Durasi tanpa suara"
                  min={1.5}
                  max={INTRO_MAX}
                  step={0.5}
                  value={intro.duration}
                  shown={`${intro.duration} dtk`}
                  onChange={(duration) => set({ duration })}
                />
              </>
            )}
          </fieldset>
        </>
      )}
      {message && (
        <p className="ew-tool-message" role="status">
          {message}
        </p>
      )}
    </div>
  );
}

function Choice<T extends string>(props: { label: string; value: T; options: [T, string][]; onChange(value: T): void }) {
  return (
    <label className="ew-field">
      <span>{props.label}</span>
      <select value={props.value} onChange={(e) => props.onChange(e.target.value as T)}>
        {props.options.map(([value, label]) => (
          <option key={value} value={value}>
            {label}
          </option>
        ))}
      </select>
    </label>
  );
}

function VoiceCard(props: { intro: Intro; onRemove(): void; onReplace(): void; onDuration(seconds: number): void }) {
  const voice = props.intro.voice!;
  const audio = useRef<HTMLAudioElement | null>(null);
  const [playing, setPlaying] = useState(false);
  return (
    <>
      <button type="button" className="ew-quiet" onClick={props.onRemove}>
        Hapus suara narasi
      </button>
      <div className="ew-card">
        <strong>{voice.name}</strong>
        <span>
          {typeof voice.duration === "number"
            ? `${formatTimecode(voice.duration)} suara · intro ${formatTimecode(introLength(props.intro))}`
            : "Membaca durasi…"}
        </span>
      </div>
      <audio
        ref={audio}
        src={localFileAddress(voice.path)}
        preload="metadata"
        onLoadedMetadata={(e) => {
          const seconds = e.currentTarget.duration;
          if (Number.isFinite(seconds) && seconds > 0 && voice.duration !== oneDecimal(seconds)) props.onDuration(oneDecimal(seconds));
        }}
        onPlay={() => setPlaying(true)}
        onPause={() => setPlaying(false)}
      />
      <div className="ew-row">
        <button
          type="button"
          onClick={() => {
            const element = audio.current;
            if (!element) return;
            if (element.paused) {
              element.currentTime = 0;
              void element.play().catch(() => {});
            } else element.pause();
          }}
        >
          {playing ? "Jeda" : "Dengarkan"}
        </button>
        <button type="button" onClick={props.onReplace}>
          Ganti suara
        </button>
      </div>
      <p className="ew-note">Panjang intro mengikuti suara + jeda 0,5 dtk (maks. {INTRO_MAX} dtk).</p>
    </>
  );
}
