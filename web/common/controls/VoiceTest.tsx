// The narration voice test: makes a short sample with the chosen engine and voice through the
// host and plays it, naming what really spoke it (the worker's "spoken_by"): a sample spoken by
// anything but the chosen engine is shown as such, never as a passed test. An answer belongs to
// the choice it was asked for ("engine:voice:language"); a changed choice drops it.
import { useEffect, useRef, useState } from "react";
import { errorText } from "../format";
import type { Language } from "../language";
import { translateText } from "../translator";
import { invoke, isInsideShell } from "../../host";

export const VOICE_NO_AUDIO = "Sumber suara tidak menghasilkan audio.";
export const VOICE_INVALID = "Hasil uji suara tidak valid.";
export const VOICE_UNPLAYABLE = "Sampel audio tidak dapat diputar. Jalankan uji lagi.";
export const VOICE_AUDIO_LIMIT = 2_700_000;
export const VOICE_OTHER_SPEAKER = "Sumber terpilih tidak dipakai. Sampel ini diucapkan oleh sumber lain.";

// What speaks for each engine the user can choose, as the worker's answer names it.
const SPEAKER_OF_ENGINE: Record<string, string> = { provider: "provider", windows: "espeak-ng", edge: "edge" };
const SPEAKER_NAMES: Record<string, string> = { provider: "Provider AI", "espeak-ng": "espeak-ng", edge: "Edge neural" };

/** A sample the test made: what spoke it, and whether that is the engine that was chosen. */
export interface VoiceSample {
  mime: string;
  base64: string;
  seconds: number;
  /** What spoke the sample, with the model or voice it used ("espeak-ng (id+f3)"). */
  speaker: string;
  /** The chosen engine did not speak: the sample is another's. */
  otherSpeaker: boolean;
}

export interface VoiceRequest {
  engine: string;
  voice: string;
  language: Language;
}

/** The sample of a voice test answer, or the error it means. */
export function checkVoiceAnswer(request: VoiceRequest, answer: unknown): VoiceSample | { error: string } {
  const raw = (answer && typeof answer === "object" ? answer : {}) as Record<string, unknown>;
  if (raw.success !== true) return { error: typeof raw.error === "string" && raw.error !== "" ? raw.error : VOICE_NO_AUDIO };
  const seconds = raw.duration_seconds;
  const valid =
    raw.engine === request.engine &&
    raw.voice === request.voice &&
    raw.language === request.language &&
    typeof seconds === "number" &&
    Number.isFinite(seconds) &&
    seconds > 0.2 &&
    (raw.mime_type === "audio/mpeg" || raw.mime_type === "audio/wav") &&
    typeof raw.audio_base64 === "string" &&
    raw.audio_base64 !== "" &&
    raw.audio_base64.length <= VOICE_AUDIO_LIMIT &&
    typeof raw.spoken_by === "string" &&
    raw.spoken_by !== "";
  if (!valid) return { error: VOICE_INVALID };
  const spokenBy = raw.spoken_by as string;
  const model = typeof raw.model === "string" && raw.model !== "" ? ` (${raw.model})` : "";
  return {
    mime: raw.mime_type as string,
    base64: raw.audio_base64 as string,
    seconds: seconds as number,
    speaker: `${SPEAKER_NAMES[spokenBy] ?? spokenBy}${model}`,
    otherSpeaker: spokenBy !== SPEAKER_OF_ENGINE[request.engine],
  };
}

function playableAddress(mime: string, base64: string): string {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i += 1) bytes[i] = text.charCodeAt(i);
  return URL.createObjectURL(new Blob([bytes], { type: mime }));
}

interface Sample {
  selection: string;
  address: string;
  seconds: number;
  speaker: string;
  otherSpeaker: boolean;
}

export function VoiceTest({ engine, voice, language }: { engine: string; voice: string; language: Language }) {
  const inShell = isInsideShell();
  const [testLanguage, setTestLanguage] = useState<Language>(language);
  const [running, setRunning] = useState(false);
  const [sample, setSample] = useState<Sample | null>(null);
  const [failure, setFailure] = useState<{ selection: string; message: string } | null>(null);
  const selection = `${engine}:${voice}:${testLanguage}`;
  const current = useRef(selection);
  const open = useRef(true);
  const sampleRef = useRef<Sample | null>(null);

  const replaceSample = (next: Sample | null) => {
    if (sampleRef.current) URL.revokeObjectURL(sampleRef.current.address);
    sampleRef.current = next;
    setSample(next);
  };

  // A changed choice clears both the sample and the error.
  useEffect(() => {
    if (current.current === selection) return;
    current.current = selection;
    replaceSample(null);
    setFailure(null);
  }, [selection]);

  useEffect(() => {
    open.current = true;
    return () => {
      open.current = false;
      if (sampleRef.current) URL.revokeObjectURL(sampleRef.current.address);
      sampleRef.current = null;
    };
  }, []);

  const run = async () => {
    if (running || !inShell) return;
    const request: VoiceRequest = { engine, voice, language: testLanguage };
    const asked = selection;
    setRunning(true);
    replaceSample(null);
    setFailure(null);
    let outcome: { sample: Sample } | { message: string };
    try {
      const checked = checkVoiceAnswer(request, await invoke("test_narration", request));
      outcome =
        "error" in checked
          ? { message: checked.error }
          : {
              sample: {
                selection: asked,
                address: playableAddress(checked.mime, checked.base64),
                seconds: checked.seconds,
                speaker: checked.speaker,
                otherSpeaker: checked.otherSpeaker,
              },
            };
    } catch (error) {
      outcome = { message: errorText(error) };
    }
    const stillAsked = open.current && current.current === asked;
    if ("sample" in outcome) {
      if (stillAsked) replaceSample(outcome.sample);
      else URL.revokeObjectURL(outcome.sample.address);
    } else if (stillAsked) {
      setFailure({ selection: asked, message: outcome.message });
    }
    if (open.current) setRunning(false);
  };

  const shownSample = sample?.selection === selection ? sample : null;
  const shownFailure = failure?.selection === selection ? failure : null;
  return (
    <div className="voice-test">
      <label className="setting-field">
        <span className="field-label">Bahasa uji</span>
        <select
          className="setting-select"
          value={testLanguage}
          disabled={running}
          onChange={(event) => setTestLanguage(event.target.value === "en" ? "en" : "id")}
        >
          <option value="id">Bahasa Indonesia</option>
          <option value="en">Bahasa Inggris</option>
        </select>
      </label>
      <button type="button" className="button-secondary" disabled={running || !inShell} onClick={() => void run()}>
        {running ? "Menguji suara..." : "Uji suara TTS"}
      </button>
      <p className="configuration-note">
        Membuat sampel dengan sumber dan suara terpilih, tanpa fallback espeak-ng. Tidak perlu merender video atau mengaktifkan narasi.
        Hanya kalimat contoh yang digunakan.
      </p>
      {engine === "provider" && (
        <p className="configuration-note">Uji provider memakai Konfigurasi AI yang sudah disimpan dan dapat dikenai biaya oleh provider.</p>
      )}
      {!inShell && <p className="configuration-note">Uji suara tersedia di aplikasi desktop Tarvoni.</p>}
      {running && <p role="status">Menghubungi sumber suara dan memeriksa audio. Tunggu hingga uji selesai.</p>}
      {shownSample && (
        <div className="voice-test-sample">
          {shownSample.otherSpeaker ? (
            <p role="alert">{["⚠️ ", VOICE_OTHER_SPEAKER, ` (${shownSample.seconds.toFixed(1)} s)`]}</p>
          ) : (
            <p>
              {["✅ ", "Uji TTS berhasil. Sampel audio sudah diverifikasi dan siap diputar.", ` (${shownSample.seconds.toFixed(1)} s)`]}
            </p>
          )}
          <p data-testid="voice-test-speaker">{["Diucapkan oleh:", ` ${shownSample.speaker}`]}</p>
          <audio
            controls
            preload="metadata"
            aria-label="Sampel suara TTS"
            src={shownSample.address}
            onError={() => {
              replaceSample(null);
              setFailure({ selection, message: VOICE_UNPLAYABLE });
            }}
          />
        </div>
      )}
      {shownFailure && (
        <div role="alert" className="configuration-error">
          <p>{["❌ ", "Uji TTS gagal. Sumber terpilih belum siap digunakan."]}</p>
          <p>{translateText(shownFailure.message, language, true)}</p>
        </div>
      )}
    </div>
  );
}
