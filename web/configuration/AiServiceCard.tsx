// The AI service card: base address, key and the two input switches, stored by the host
// protected for the user. The key is sent once and never comes back: the host answers only
// whether one is stored.
import { useEffect, useId, useRef, useState, type FormEvent } from "react";
import { errorText } from "../common/format";
import { invoke, isHostError, isInsideShell } from "../host";

export interface AiConfigurationView {
  base_url: string;
  has_api_key: boolean;
  audio: boolean;
  text_with_timestamp: boolean;
}

const EMPTY_VIEW: AiConfigurationView = { base_url: "", has_api_key: false, audio: false, text_with_timestamp: false };

export const AI_READ_FAILED = "Konfigurasi AI gagal dibaca. Buka ulang aplikasi; mode lokal tetap tersedia.";
export const AI_SAVED = "Konfigurasi AI tersimpan di perangkat ini.";
export const AI_STORE_DAMAGED =
  "Konfigurasi AI tersimpan rusak atau bukan milik akun ini, jadi tidak dapat dibaca. Simpan konfigurasi baru untuk menggantinya; mode lokal tetap tersedia.";
export const AI_REPLACE = "Ganti Konfigurasi AI";

function viewFrom(answer: unknown): AiConfigurationView {
  const raw = (answer && typeof answer === "object" ? answer : {}) as Record<string, unknown>;
  return {
    base_url: typeof raw.base_url === "string" ? raw.base_url : "",
    has_api_key: raw.has_api_key === true,
    audio: raw.audio === true,
    text_with_timestamp: raw.text_with_timestamp === true,
  };
}

export function AiServiceCard() {
  const inShell = isInsideShell();
  const [view, setView] = useState<AiConfigurationView>(EMPTY_VIEW);
  const [typedKey, setTypedKey] = useState("");
  const [loading, setLoading] = useState(inShell);
  const [saving, setSaving] = useState(false);
  const [readFailed, setReadFailed] = useState(false);
  const [storeDamaged, setStoreDamaged] = useState(false);
  const [error, setError] = useState("");
  const [status, setStatus] = useState("");
  const open = useRef(true);
  const ids = useId();

  useEffect(() => {
    open.current = true;
    if (!inShell) return;
    invoke("get_ai_configuration")
      .then((answer) => {
        if (open.current) setView(viewFrom(answer));
      })
      .catch((failure) => {
        if (!open.current) return;
        setReadFailed(true);
        // The store exists but cannot be read (damaged, or protected for another user): reopening
        // does not help; a new configuration replaces it (the host keeps the old file aside).
        const damaged = isHostError(failure, "store_unreadable");
        setStoreDamaged(damaged);
        setError(damaged ? AI_STORE_DAMAGED : AI_READ_FAILED);
      })
      .finally(() => {
        if (open.current) setLoading(false);
      });
    return () => {
      open.current = false;
    };
  }, [inShell]);

  const disabled = loading || saving || readFailed;
  const edit = (change: Partial<AiConfigurationView>) => {
    setView((current) => ({ ...current, ...change }));
    setStatus("");
  };

  const save = (event: FormEvent) => {
    event.preventDefault();
    if (saving || loading || readFailed || !inShell) return;
    setError("");
    setStatus("");
    setSaving(true);
    const key = typedKey.trim();
    invoke("save_ai_configuration", {
      baseUrl: view.base_url,
      apiKey: key === "" ? null : key,
      audio: view.audio,
      textWithTimestamp: view.text_with_timestamp,
    })
      .then((answer) => {
        if (!open.current) return;
        setView(viewFrom(answer));
        setTypedKey("");
        setStatus(AI_SAVED);
      })
      .catch((failure) => {
        if (open.current) setError(errorText(failure));
      })
      .finally(() => {
        if (open.current) setSaving(false);
      });
  };

  return (
    <section className="panel configuration-section" data-categories="corrections" aria-labelledby={`${ids}-title`}>
      <p className="section-label">LLM Opsional</p>
      <h2 id={`${ids}-title`}>Koneksi AI untuk hook dan timing klip</h2>
      <p>LLM memeriksa hook, potensi viral, dan batas topik kandidat sebelum render. Jika API gagal, timing lokal tetap dipakai.</p>
      <form onSubmit={save} className="configuration-form">
        <fieldset disabled={disabled}>
          <label className="setting-field">
            <span className="field-label">Base URL</span>
            <input
              type="url"
              className="text-input"
              maxLength={2048}
              spellCheck={false}
              placeholder="Masukkan Base URL API Anda"
              value={view.base_url}
              onChange={(event) => edit({ base_url: event.target.value })}
            />
          </label>
          <label className="setting-field">
            <span className="field-label">API Key</span>
            <input
              type="password"
              className="text-input"
              maxLength={4096}
              autoComplete="off"
              spellCheck={false}
              placeholder={view.has_api_key ? "Tersimpan; kosongkan untuk mempertahankan" : "Masukkan API key Anda (opsional)"}
              value={typedKey}
              onChange={(event) => {
                setTypedKey(event.target.value);
                setStatus("");
              }}
            />
          </label>
          <p className="field-label">Input ke LLM</p>
          <label className="configuration-check">
            <input type="checkbox" checked={view.audio} onChange={(event) => edit({ audio: event.target.checked })} />
            <span>Audio</span> <span className="switch-card-note">Kirim audio untuk analisis suara dan konteks.</span>
          </label>
          <label className="configuration-check">
            <input
              type="checkbox"
              checked={view.text_with_timestamp}
              onChange={(event) => edit({ text_with_timestamp: event.target.checked })}
            />
            <span>Text with timestamp</span> <span className="switch-card-note">Kirim transkrip dengan waktu kata atau kalimat.</span>
          </label>
          <p className="configuration-note">
            Gunakan API kompatibel OpenAI. Model mengikuti model default atau model pertama dari daftar API Anda. Pilihan Audio memerlukan
            model yang mendukung input audio.
          </p>
          <p className="configuration-note">
            Kosongkan kedua ceklis untuk mode lokal. API key dienkripsi dengan kunci pribadi akun Linux Anda dan tidak ikut ekspor
            konfigurasi. Menyimpan tidak mengirim audio atau transkrip.
          </p>
          <button type="submit" className="button-primary" disabled={!inShell || disabled}>
            {loading ? "Memuat..." : saving ? "Menyimpan..." : "Simpan Konfigurasi AI"}
          </button>
          {!inShell && <p className="configuration-note">Penyimpanan aman tersedia di aplikasi desktop.</p>}
        </fieldset>
      </form>
      {status && (
        <p role="status" className="configuration-status">
          {status}
        </p>
      )}
      {error && (
        <p role="alert" className="configuration-error">
          {error}
        </p>
      )}
      {storeDamaged && readFailed && (
        <button
          type="button"
          className="button-secondary"
          onClick={() => {
            // An empty form; saving it sets the unreadable store aside.
            setView(EMPTY_VIEW);
            setReadFailed(false);
            setStoreDamaged(false);
            setError("");
          }}
        >
          {AI_REPLACE}
        </button>
      )}
    </section>
  );
}
