// "Video Baru": sources, the settings that matter for one run, estimates, and "Generate".
import { useCallback, useEffect, useRef, useState, type FormEvent } from "react";
import { useShell } from "../common/shellContext";
import { useLanguage } from "../common/language";
import { STORAGE_KEYS, readStored } from "../common/storage";
import { invoke, pickFiles } from "../host";
import { formatBytes } from "../common/format";
import { channelOfLocalFile } from "./localChannelQuestion";
import { addressLines, isValidAddress, type SourceChannel, type SourceKind } from "./submission";
import { estimateRun } from "./runEstimate";
import { submitSources } from "./sourceSubmit";
import { addSavedConfiguration } from "./savedConfigurations";
import { ChannelConfirm, ChannelQuestionDialog, type ChannelPrompt } from "./ChannelQuestion";
import { SourceRunSettings } from "./SourceRunSettings";
import { StepLabel } from "./SourceStepParts";
import { SwitchCard } from "../common/controls/SwitchCard";
import type { QueueItem } from "../common/queue/types";
import { OutsideFailureText } from "../common/OutsideFailureText";

export function SourceInput(props: {
  appendItems(items: QueueItem[]): void;
  setThumbnail(id: string, address: string): void;
  runQueue(): void;
}) {
  const shell = useShell();
  const { locale } = useLanguage();
  const { settings, setSettingsField, dashboardInput, setDashboardInput } = shell;
  const [kind, setKind] = useState<SourceKind>(dashboardInput.sourceKind);
  const [reading, setReading] = useState(false);
  const [checking, setChecking] = useState(false);
  const [quality, setQuality] = useState<{ width: number; height: number; quality?: string; duration?: number } | null>(null);
  const [savePreset, setSavePreset] = useState(false);
  const [presetName, setPresetName] = useState("");
  const [prompt, setPrompt] = useState<ChannelPrompt | null>(null);
  const busy = reading || checking;
  // A problem with what was entered shows beside the field, scrolled into view, not in the page's
  // error line far above the Generate button.
  const [formError, setFormError] = useState<string | null>(null);
  const formErrorRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (formError) formErrorRef.current?.scrollIntoView?.({ block: "center" });
  }, [formError]);
  useEffect(() => setFormError(null), [kind, dashboardInput.addresses, dashboardInput.localFile]);

  useEffect(
    () => setKind((current) => (current === "playlist" && dashboardInput.sourceKind === "url" ? current : dashboardInput.sourceKind)),
    [dashboardInput.sourceKind, dashboardInput.probeGeneration],
  );

  // The quality probe of the current source: 500 ms after typing settles, at once for a file.
  const lines = addressLines(dashboardInput.addresses);
  const probeSource =
    kind === "local" ? dashboardInput.localFile : kind === "url" && lines.length === 1 && isValidAddress(lines[0]) ? lines[0] : "";
  useEffect(() => {
    setQuality(null);
    if (!probeSource) return;
    let current = true;
    const timer = window.setTimeout(
      () => {
        invoke("probe_source_quality", { source: probeSource, sourceMode: kind === "local" ? "local" : "url" })
          .then((answer) => {
            if (!current || typeof answer !== "object" || answer === null) return;
            const a = answer as Record<string, unknown>;
            const width = Number(a.width);
            const height = Number(a.height);
            const duration = Number(a.duration);
            if (Number.isFinite(width) && Number.isFinite(height))
              setQuality({
                width,
                height,
                quality: String(a.quality ?? ""),
                ...(Number.isFinite(duration) && duration > 0 ? { duration } : {}),
              });
          })
          .catch(() => {});
      },
      kind === "local" ? 0 : 500,
    );
    return () => {
      current = false;
      window.clearTimeout(timer);
    };
  }, [probeSource, kind, dashboardInput.probeGeneration]);
  const sources = quality ? [{ width: quality.width, height: quality.height }] : [];

  const diagnostics = shell.gpuTools?.diagnostics ?? null;
  const hardwareReported = (diagnostics as { video_encoder?: { hardware?: boolean } } | null)?.video_encoder?.hardware === true;
  const sourceFacts = quality ? { width: quality.width, height: quality.height, duration: quality.duration } : null;
  const estimate = estimateRun(settings, hardwareReported, sourceFacts);

  const askLocalChannel = useCallback(async (path: string): Promise<SourceChannel | null> => {
    let answer: Record<string, unknown> | null = null;
    try {
      const raw = await invoke("detect_local_source_channel", { path });
      answer = typeof raw === "object" && raw !== null ? (raw as Record<string, unknown>) : null;
    } catch {
      answer = null;
    }
    const name = typeof answer?.name === "string" ? answer.name : "";
    const url = typeof answer?.url === "string" ? answer.url : "";
    if (answer?.source === "metadata" && name) return url ? { name, url } : { name };
    if (answer?.source === "search" && name) {
      const confirmed = await new Promise<SourceChannel | null | "reject">((resolve) =>
        setPrompt({ kind: "confirm", name, url, matchedTitle: String(answer?.matched_title ?? ""), answer: resolve }),
      );
      setPrompt(null);
      if (confirmed !== "reject") return confirmed;
    }
    const typed = await new Promise<SourceChannel | null>((resolve) => setPrompt({ kind: "question", answer: resolve }));
    setPrompt(null);
    return typed;
  }, []);
  const detectLocalChannel = useCallback(
    (path: string) =>
      channelOfLocalFile(
        { probe: (file) => invoke("probe_source_quality", { source: file, sourceMode: "local" }), detect: askLocalChannel },
        path,
      ),
    [askLocalChannel],
  );

  const formRef = useRef<HTMLFormElement>(null);
  const submit = useCallback(async () => {
    await submitSources(
      {
        kind,
        addressText: dashboardInput.addresses,
        localPath: dashboardInput.localFile,
        settings,
        contentRightsAcknowledged: readStored<boolean>(STORAGE_KEYS.externalContentAcknowledged, false) === true,
        diskFreeBytes: typeof diagnostics?.disk_free_bytes === "number" ? diagnostics.disk_free_bytes : null,
        hardwareEncoderReported: hardwareReported,
        source: sourceFacts,
        savePreset: { enabled: savePreset, name: presetName },
      },
      {
        invoke,
        now: () => Date.now(),
        showError: (text) => {
          setFormError(text);
          if (text === null) shell.showError(null);
        },
        requireContentRights: () => shell.requireContentRights("dashboard"),
        setReading,
        setChecking,
        detectLocalChannel,
        appendItems: props.appendItems,
        setThumbnail: props.setThumbnail,
        saveConfiguration: (name, value) => addSavedConfiguration(name, value),
        presetFallbackName: () =>
          `Dashboard ${new Intl.DateTimeFormat(locale, { dateStyle: "medium", timeStyle: "short" }).format(new Date())}`,
        clearAfterSubmit: (submitted) =>
          setDashboardInput((input) => (submitted === "local" ? { ...input, localFile: "" } : { ...input, addresses: "" })),
        resetPreset: () => {
          setSavePreset(false);
          setPresetName("");
        },
        runQueue: props.runQueue,
      },
    );
  }, [
    kind,
    dashboardInput,
    settings,
    diagnostics,
    hardwareReported,
    sourceFacts?.duration,
    sourceFacts?.width,
    sourceFacts?.height,
    savePreset,
    presetName,
    shell,
    detectLocalChannel,
    props,
    locale,
    setDashboardInput,
  ]);

  useEffect(() => {
    shell.setContentRightsResubmit("dashboard", () => formRef.current?.requestSubmit());
    return () => shell.setContentRightsResubmit("dashboard", null);
  }, [shell]);

  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    if (!busy) void submit();
  };
  const browse = async () => {
    const picked = await pickFiles({
      multiple: false,
      directory: false,
      filters: [{ name: "Video", extensions: ["mp4", "mov", "mkv", "webm", "avi", "m4v"] }],
    }).catch(() => null);
    const path = Array.isArray(picked) ? picked[0] : picked;
    if (typeof path === "string" && path) {
      setDashboardInput((input) => ({ ...input, localFile: path }));
      setFormError(null);
      shell.showError(null);
    }
  };

  // Only lines that are web addresses count; the others are named apart.
  const validLines = lines.filter(isValidAddress).length;
  const otherLines = lines.length - validLines;
  const hint =
    kind === "url"
      ? validLines > 0
        ? `${validLines} tautan siap diproses`
        : "Satu URL per baris. Beberapa tautan diproses berurutan."
      : kind === "playlist"
        ? "Seluruh video di playlist dibaca saat Generate."
        : dashboardInput.localFile
          ? "File siap diproses di perangkat ini."
          : "Video tetap di perangkat Anda; tidak diunggah.";

  return (
    <section className="panel dashboard-panel dashboard-source-panel">
      <header className="dashboard-panel-head">
        <div>
          <p className="section-label">Video Baru</p>
          <h2 className="dashboard-panel-title">Tambahkan sumber</h2>
          <p className="dashboard-panel-text">Masukkan sumber, periksa pengaturan hasil, lalu tekan Generate.</p>
        </div>
        <button type="button" className="button-quiet" onClick={() => shell.openPage("configuration")}>
          Ubah Konfigurasi
        </button>
      </header>
      <form ref={formRef} id="dashboard-source-form" className="dashboard-source-form" onSubmit={onSubmit}>
        <div className="dashboard-step dashboard-step-source">
          <StepLabel number="1" title="Sumber" />
          <div role="group" aria-label="Jenis sumber" className="dashboard-segmented">
            {(
              [
                ["url", "Tautan"],
                ["playlist", "Playlist"],
                ["local", "File Lokal"],
              ] as const
            ).map(([id, label]) => (
              <button
                key={id}
                type="button"
                aria-pressed={kind === id}
                disabled={busy}
                className="dashboard-segment"
                onClick={() => {
                  setKind(id);
                  // The shell keeps the tab, so the dashboard opens on it again after another page.
                  setDashboardInput((input) => ({ ...input, sourceKind: id }));
                }}
              >
                {label}
              </button>
            ))}
          </div>
          {kind === "url" && (
            <textarea
              aria-label="URL video"
              className="dashboard-source-text"
              disabled={busy}
              spellCheck={false}
              value={dashboardInput.addresses}
              placeholder={"Satu URL per baris\nhttps://www.youtube.com/watch?v=..."}
              onChange={(e) => setDashboardInput((input) => ({ ...input, addresses: e.target.value }))}
            />
          )}
          {kind === "playlist" && (
            <input
              aria-label="URL playlist"
              className="dashboard-source-line"
              disabled={busy}
              spellCheck={false}
              value={dashboardInput.addresses}
              placeholder="https://www.youtube.com/playlist?list=..."
              onChange={(e) => setDashboardInput((input) => ({ ...input, addresses: e.target.value }))}
            />
          )}
          {kind === "local" && (
            <button
              type="button"
              className={dashboardInput.localFile ? "dashboard-file-picker dashboard-file-picker-chosen" : "dashboard-file-picker"}
              disabled={busy}
              onClick={() => void browse()}
            >
              <span className="dashboard-file-picker-path">{dashboardInput.localFile || "Pilih file video dari perangkat"}</span>{" "}
              <span className="dashboard-file-picker-browse">Telusuri</span>
            </button>
          )}
          <p className="dashboard-hint" aria-live="polite">
            {hint}
          </p>
          {kind === "url" && otherLines > 0 && (
            <p className="dashboard-hint dashboard-hint-warning">{`${otherLines} baris bukan alamat web (http/https) dan tidak dihitung.`}</p>
          )}
          {formError && (
            <div ref={formErrorRef} className="alert-banner alert-error dashboard-source-error" role="alert">
              <OutsideFailureText raw={formError} />
            </div>
          )}
        </div>

        <div className="dashboard-step dashboard-step-settings">
          <StepLabel number="2" title="Atur hasil" hint="Buka baris untuk mengubah. Pengaturan tersimpan otomatis." />
          <SourceRunSettings
            busy={busy}
            sources={sources}
            diagnostics={diagnostics}
            settings={settings}
            setSettingsField={setSettingsField}
          />
        </div>

        <div className="dashboard-step dashboard-step-estimate">
          <StepLabel number="3" title="Estimasi" />
          <div className="dashboard-estimate">
            <p className="dashboard-estimate-value">{[`~${estimate.minutes}`, " ", "menit", ` · ${formatBytes(estimate.bytes)}`]}</p>
            <p className="dashboard-hint">
              {estimate.ratios > 1
                ? `${estimate.ratios} rasio berbagi analisis; render diulang per rasio.`
                : "Smart Layout berjalan otomatis setelah source siap."}
            </p>
          </div>
          <SwitchCard
            title="Simpan konfigurasi ini"
            note="Simpan layout, zoom, kualitas, subtitle, dan opsi aktif sebagai preset."
            checked={savePreset}
            onChange={setSavePreset}
          />
          {savePreset && (
            <input
              className="text-input"
              aria-label="Nama preset (opsional)"
              placeholder="Nama preset (opsional)"
              maxLength={60}
              value={presetName}
              onChange={(e) => setPresetName(e.target.value)}
            />
          )}
          <button type="submit" className="button-primary dashboard-generate" disabled={busy}>
            {reading ? "Membaca..." : checking ? "Memeriksa file..." : "Generate"}
          </button>
        </div>
      </form>
      {prompt?.kind === "confirm" && <ChannelConfirm prompt={prompt} />}
      {prompt?.kind === "question" && <ChannelQuestionDialog prompt={prompt} probe={(url) => invoke("probe_channel_from_url", { url })} />}
    </section>
  );
}
