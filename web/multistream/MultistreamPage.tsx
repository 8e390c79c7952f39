// The "Multi-Stream" page: the compatibility test, the source form with the live search, the
// watched streams, the hook queue and the compatibility card, with the capacity warning, the
// first-use dialog and the stream-map dialog.
import { useEffect, useId, useMemo, useRef, useState } from "react";
import { errorText } from "../common/format";
import { MessageText } from "../common/MessageText";
import { Modal } from "../common/modal";
import { STORAGE_KEYS, storeText } from "../common/storage";
import { invoke, openUrl } from "../host";
import { useShell } from "../common/shellContext";
import { useDashboardSnapshot } from "../common/queue/dashboardRuntime";
import { HookLists } from "./dashboard/HookLists";
import { MultistreamHeader } from "./dashboard/MultistreamHeader";
import { ActivityLog, SystemStatus } from "./dashboard/StatusPanels";
import { LAYOUT_LABELS } from "./layouts";
import { livePlatformOfUrl } from "./liveAddress";
import { LiveSearchPanel } from "./LiveSearchPanel";
import { multistreamStore, useMultistreamModel } from "./multistreamStore";
import { PartySection } from "./parties/PartySection";
import { PlatformIcon } from "./PlatformIcon";
import { DEFAULT_BUFFER_MINUTES, STREAM_MODES, type StreamSession } from "./sessions";
import {
  activeSessionCount,
  availableCapacity,
  compatibilityFigure,
  MISSING_FIGURE,
  changeStreamLayout,
  processFinishedStream,
  readCompatibility,
  reanalyzeStreamLayout,
  removeStoppedSession,
  restoreMonitoring,
  runCompatibilityTest,
  startMonitoring,
  stopMonitoring,
  submitStreamSource,
  type CompatibilityResult,
  type StartForm,
  type StreamPage,
} from "./streamActions";
import { StreamCard, type StreamCardActions } from "./StreamCard";
import { StreamMapDialog } from "./StreamMapDialog";
import { saveStreamMap } from "./streamMap";
import "./multistream.css";
import "./dashboard/dashboard.css";

const MODE_LABELS: Readonly<Record<string, string>> = { auto: "Auto", gaming: "Gaming", talking: "Talking", mixed: "Mixed" };

function FirstUseDialog(props: { busy: boolean; measured: boolean; onRun(): void; onGuide(): void; onCancel(): void }) {
  const titleId = useId();
  return (
    <Modal kind="compatibility" onEscape={props.onCancel} labelledBy={titleId}>
      <p className="section-label">Multi-Stream First Use</p>
      <h2 id={titleId}>Ukur kapasitas PC sebelum monitoring</h2>
      <p>
        Multi-Stream memakai CPU, GPU, RAM, network, dan storage untuk capture serta rolling buffer. Kapasitas aman berbeda pada tiap
        perangkat dan dapat turun saat aplikasi berat lain berjalan.
      </p>
      <ul>
        <li>Compatibility Test tidak mengunggah video.</li>
        <li>Capture diprioritaskan; render final masuk antrean.</li>
        <li>Kurangi stream jika aplikasi atau PC melambat.</li>
      </ul>
      <div className="modal-actions">
        <button type="button" className="button-quiet" onClick={props.onCancel}>
          Batal
        </button>
        <button type="button" className="button-secondary" onClick={props.onGuide}>
          Baca Panduan
        </button>
        <button type="button" className="button-primary" disabled={props.busy} onClick={props.onRun}>
          {props.busy ? "Menganalisis..." : props.measured ? "Mulai Monitoring" : "Jalankan Tes Kompatibilitas"}
        </button>
      </div>
    </Modal>
  );
}

function CompatibilityCard(props: { result: CompatibilityResult; active: number; busy: boolean; renderQueue: number; onRun(): void }) {
  const { result } = props;
  const hardware = result.benchmark?.hardware_encode;
  const encoder =
    typeof hardware !== "boolean"
      ? MISSING_FIGURE
      : hardware
        ? compatibilityFigure(result.benchmark?.encoder).toUpperCase()
        : "CPU encode fallback";
  const proxy = compatibilityFigure(result.benchmark?.proxy_realtime, 1);
  const measured = typeof result.current_available_capacity === "number" || typeof result.safe_capacity === "number";
  return (
    <section className="panel multistream-compatibility" data-compatibility="">
      <p className="section-label">Multi-Stream Compatibility</p>
      <h2>{compatibilityFigure(result.overall)}</h2>
      <p>{`Performance Mode AUTO · ${encoder}`}</p>
      <button type="button" className="button-secondary" disabled={props.busy || props.active > 0} onClick={props.onRun}>
        Ulangi Benchmark
      </button>
      <dl className="stream-card-facts">
        <div>
          <dt>Safe Capacity</dt>
          <dd>{compatibilityFigure(result.safe_capacity)}</dd>
        </div>
        <div>
          <dt>Maximum Tested</dt>
          <dd>{compatibilityFigure(result.maximum_tested_capacity)}</dd>
        </div>
        <div>
          <dt>Current Available</dt>
          <dd>{measured ? Math.max(0, availableCapacity(result) - props.active) : MISSING_FIGURE}</dd>
        </div>
        <div>
          <dt>Render Queue</dt>
          <dd>{props.renderQueue}</dd>
        </div>
        <div>
          <dt>Proxy</dt>
          <dd>{proxy === MISSING_FIGURE ? proxy : `${proxy}× realtime`}</dd>
        </div>
      </dl>
    </section>
  );
}

export function MultistreamPage() {
  const shell = useShell();
  const model = useMultistreamModel();
  const { engine } = useDashboardSnapshot();
  const [compatibility, setCompatibility] = useState<CompatibilityResult | null>(readCompatibility);
  const [busy, setBusy] = useState(false);
  const [capacityWarning, setCapacityWarning] = useState(false);
  const [firstUse, setFirstUse] = useState(false);
  const [mapStreamId, setMapStreamId] = useState<string | null>(null);
  const [url, setUrl] = useState("");
  const [mode, setMode] = useState("auto");
  const [layout, setLayout] = useState("auto");
  const [bufferMinutes, setBufferMinutes] = useState(DEFAULT_BUFFER_MINUTES);
  const formRef = useRef<HTMLFormElement>(null);
  const warningRef = useRef<HTMLDivElement>(null);

  const page: StreamPage = {
    store: multistreamStore(),
    settings: shell.settings,
    showError: shell.showError,
    showNotice: shell.showNotice,
    setBusy,
    setCapacityWarning,
    openStreamMap: setMapStreamId,
  };
  const form: StartForm = { url, mode, layout, bufferMinutes, clearUrl: () => setUrl("") };
  const latest = useRef({ page, form });
  latest.current = { page, form };

  const submit = () => {
    void submitStreamSource(latest.current.page, latest.current.form, {
      contentRights: () => shell.requireContentRights("multistream"),
      firstUse: () => setFirstUse(true),
    });
  };
  const submitRef = useRef(submit);
  submitRef.current = submit;
  const { setContentRightsResubmit } = shell;
  useEffect(() => {
    setContentRightsResubmit("multistream", () => submitRef.current());
    return () => setContentRightsResubmit("multistream", null);
  }, [setContentRightsResubmit]);

  useEffect(() => {
    if (!capacityWarning || !warningRef.current) return;
    warningRef.current.scrollIntoView?.({ block: "center" });
    warningRef.current.querySelector("button")?.focus();
  }, [capacityWarning]);

  // A finished test is the measurement the first-use question asks for: it is not asked again.
  const runTest = async () => {
    const answer = await runCompatibilityTest(latest.current.page);
    if (answer) {
      storeText(STORAGE_KEYS.multistreamTutorialSeen, "true");
      setCompatibility(answer);
    }
    return answer;
  };

  const cardActions = useMemo<StreamCardActions>(
    () => ({
      busy,
      stop: (session) => void stopMonitoring(latest.current.page, session.stream_id),
      restore: (session) => void restoreMonitoring(latest.current.page, session),
      remove: (session) => removeStoppedSession(latest.current.page, session),
      processAsVideo: (session) => processFinishedStream(latest.current.page, session),
      changeLayout: (session, value) => void changeStreamLayout(latest.current.page, session.stream_id, value),
      reanalyze: (session) => void reanalyzeStreamLayout(latest.current.page, session.stream_id),
      openStreamMap: (session) => setMapStreamId(session.stream_id),
      open: (session) => void openUrl(session.url).catch((failure) => shell.showError(`Membuka stream gagal: ${errorText(failure)}`)),
      setDetectionPaused: (session, paused) =>
        void invoke(paused ? "pause_multistream_detection" : "resume_multistream_detection", { streamId: session.stream_id }).catch(
          (failure) => shell.showError(`Kontrol deteksi stream gagal: ${errorText(failure)}`),
        ),
    }),
    [busy],
  );

  const active = activeSessionCount(model.sessions);
  const renderQueue = engine.queue.filter(
    (item) => item.origin === "multistream" && (item.status === "waiting" || item.status === "running"),
  ).length;
  const mapSession: StreamSession | undefined = model.sessions.find((session) => session.stream_id === mapStreamId);

  const firstUseDialog = firstUse && (
    <FirstUseDialog
      busy={busy}
      measured={compatibility !== null}
      onCancel={() => setFirstUse(false)}
      onGuide={() => {
        setFirstUse(false);
        shell.openTutorial("multistream");
      }}
      onRun={() => {
        storeText(STORAGE_KEYS.multistreamTutorialSeen, "true");
        setFirstUse(false);
        // The start the question interrupted goes on, measured first only when no test has run.
        void (async () => {
          if (!readCompatibility() && !(await runTest())) return;
          submitRef.current();
        })();
      }}
    />
  );

  if (!compatibility) {
    return (
      <div className="multistream-page" data-multistream-page="">
        <section className="panel multistream-empty">
          <p className="section-label">PC</p>
          <h2>Analyzing Your PC diperlukan</h2>
          <p>Benchmark menguji CPU, GPU, RAM, storage, FFmpeg proxy, dan hardware encoder. Jumlah stream bukan batas produk hardcoded.</p>
          <button type="button" className="button-primary" disabled={busy} onClick={() => void runTest()}>
            {busy ? "Menganalisis..." : "Jalankan Tes Kompatibilitas"}
          </button>
        </section>
        {firstUseDialog}
      </div>
    );
  }

  const platform = livePlatformOfUrl(url);
  return (
    <div className="multistream-page" data-multistream-page="">
      <MultistreamHeader sessions={model.sessions} />
      <div className="multistream-sources">
        <form
          id="multistream-source-form"
          ref={formRef}
          className="panel multistream-source-form"
          onSubmit={(event) => {
            event.preventDefault();
            submit();
          }}
        >
          <p className="section-label">Tambah Livestream</p>
          <div className="multistream-chips">
            <span className="button-chip">YouTube</span>
            <span className="button-chip">Twitch</span>
            <span className="button-chip">TikTok LIVE</span>
          </div>
          <p>
            LIVE langsung direkam, UPCOMING dan kanal yang belum live ditunggu, FINISHED diproses sebagai video biasa. Chat live ikut dibaca
            sebagai sinyal hook; jeda iklan Twitch tidak dianalisis.
          </p>
          <div className="multistream-capacity">
            <span className="field-label">Kapasitas stream</span>
            <strong>{`${active} / ${compatibility.safe_capacity ?? 0}`}</strong>
            <span>Local · aman untuk PC ini</span>
          </div>
          <label className="field-label" htmlFor="multistream-url">
            Livestream URL
          </label>
          <div className="multistream-url">
            <PlatformIcon platform={platform} />
            <input id="multistream-url" type="text" required value={url} onChange={(event) => setUrl(event.target.value)} />
          </div>
          <p className="field-hint">Mendukung YouTube Live, Twitch, dan TikTok LIVE publik.</p>
          <label className="field-label" htmlFor="multistream-mode">
            Mode
          </label>
          <select id="multistream-mode" value={mode} onChange={(event) => setMode(event.target.value)}>
            {STREAM_MODES.map((value) => (
              <option key={value} value={value}>
                {MODE_LABELS[value]}
              </option>
            ))}
          </select>
          <label className="field-label" htmlFor="multistream-layout">
            Layout
          </label>
          <select id="multistream-layout" value={layout} onChange={(event) => setLayout(event.target.value)}>
            {LAYOUT_LABELS.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
          <p className="field-hint">
            {layout === "stream_map"
              ? "Pilih frame Facecam setelah preview tersedia. Tamu / Discord bisa dilewati. Donation otomatis, pilihan manual opsional."
              : "Auto menganalisis source. Manual mengunci layout pilihan, termasuk grid maksimal tiga kamera."}
          </p>
          <label className="field-label" htmlFor="multistream-buffer">
            Rolling Buffer
          </label>
          <input
            id="multistream-buffer"
            type="range"
            min={5}
            max={30}
            value={bufferMinutes}
            onChange={(event) => setBufferMinutes(Number(event.target.value))}
          />
          <span>{bufferMinutes} menit</span>
          <p>
            <strong>Batas klip live:</strong> minimal 60 detik, berakhir ketika momen selesai.
          </p>
          <button type="submit" className="button-primary" disabled={busy}>
            {busy ? "Menghubungkan..." : layout === "stream_map" ? "Pilih Frame & Mulai Monitoring" : "Mulai Monitoring"}
          </button>
        </form>
        <LiveSearchPanel
          mode={mode}
          sessions={model.sessions}
          formAddress={url}
          onPick={(row) => {
            setUrl(row.url);
            shell.showNotice(`${row.title ?? row.url} dipilih. Atur mode, layout, lalu mulai monitoring.`);
          }}
        />
      </div>
      {capacityWarning && (
        <div className="panel multistream-capacity-warning" ref={warningRef} data-capacity-warning="">
          <p className="section-label">System Capacity Warning</p>
          <h2>Requested stream melewati current available capacity.</h2>
          <p>Capture dan rolling buffer diprioritaskan. Final rendering akan masuk antrean.</p>
          <div className="modal-actions">
            <button
              type="button"
              className="button-primary"
              onClick={() => void startMonitoring(latest.current.page, latest.current.form, true, true)}
            >
              Optimalkan Otomatis
            </button>
            <button
              type="button"
              className="button-secondary"
              onClick={() => void startMonitoring(latest.current.page, latest.current.form, true, false)}
            >
              Lanjutkan Saja
            </button>
            <button type="button" className="button-quiet" onClick={() => setCapacityWarning(false)}>
              Batal
            </button>
          </div>
        </div>
      )}
      {model.warnings.length > 0 && (
        <ul className="multistream-warnings">
          {model.warnings.map((warning, index) => (
            <li key={`${index}-${warning}`}>
              <MessageText text={warning} />
            </li>
          ))}
        </ul>
      )}
      <section className="multistream-streams" data-streams="">
        <p className="section-label">Stream</p>
        {model.sessions.length === 0 ? (
          <p className="multistream-no-streams">
            <PlatformIcon platform="youtube" />
            <PlatformIcon platform="twitch" />
            <PlatformIcon platform="tiktok" /> Belum ada stream. Tambahkan livestream YouTube, Twitch, atau TikTok LIVE; hook yang
            terdeteksi masuk antrean otomatis.
          </p>
        ) : (
          model.sessions.map((session) => (
            <StreamCard key={`${session.stream_id}-${session.url}`} session={session} actions={cardActions} />
          ))
        )}
      </section>
      <HookLists />
      <PartySection safeCapacity={compatibility.safe_capacity ?? 0} />
      <div className="multistream-status-row">
        <ActivityLog />
        <SystemStatus />
      </div>
      <CompatibilityCard result={compatibility} active={active} busy={busy} renderQueue={renderQueue} onRun={() => void runTest()} />
      {firstUseDialog}
      {mapSession && (
        <StreamMapDialog
          key={mapSession.stream_id}
          streamId={mapSession.stream_id}
          manualLayoutMap={mapSession.manual_layout_map}
          status={String(mapSession.status)}
          error={mapSession.error}
          onSave={async (map) => {
            await saveStreamMap(mapSession.stream_id, map, {
              onManagerEvent: (handler) =>
                shell.onHostEvent("multistream-event", (event) => handler((event.payload ?? {}) as Record<string, unknown>)),
              send: (streamId, layoutMap) => invoke("set_multistream_layout_map", { streamId, layoutMap }),
            });
            setMapStreamId(null);
            shell.showNotice("Peta Stream tersimpan. Monitoring memakai frame pilihan Anda.");
          }}
          onCancel={async () => {
            const current = multistreamStore()
              .current()
              .sessions.find((session) => session.stream_id === mapSession.stream_id);
            if (current?.layout_map_pending) {
              try {
                await invoke("stop_multistream", { streamId: mapSession.stream_id });
              } catch (failure) {
                throw errorText(failure);
              }
            }
            setMapStreamId(null);
          }}
        />
      )}
    </div>
  );
}
