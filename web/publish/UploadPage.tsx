// The upload page: counts, connections, the schedule with the content-rights statement, and one
// column per platform with its rows.
import { useEffect, useState } from "react";
import { PLATFORM_LOGOS } from "../common/controls/platformLogos";
import { localeOf, useLanguage } from "../common/language";
import { useShell } from "../common/shellContext";
import { BulkToolbar } from "./BulkToolbar";
import { ConnectionCards } from "./ConnectionCards";
import { connectionBlocker } from "./connections";
import { PublishNowDialog, UploadPreviewDialog } from "./PublishDialogs";
import { itemBlocker, nextReadyItem, queueCounts } from "./readiness";
import { gapOf, gapText, perDayText, relativeScheduleParts } from "./schedule";
import { PLATFORMS, PLATFORM_LABELS, PRESET_IDS, PRESET_TEXT, type Platform, type UploadQueueItem } from "./types";
import { UploadRow, titleOrLabel } from "./UploadRow";
import { connectionActions, useUploadSnapshot } from "./uploadRuntime";
import { uploadStore } from "./uploadStore";
import "./upload.css";

/** The page's clock: ticks every 30 s so relative times and send-time blockers move on. */
function useNow(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = window.setInterval(() => setNow(Date.now()), 30_000);
    return () => window.clearInterval(timer);
  }, []);
  return now;
}

export function UploadPage() {
  const shell = useShell();
  const snapshot = useUploadSnapshot();
  const store = uploadStore();
  const now = useNow();
  const [expanded, setExpanded] = useState<string | null>(null);
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [scheduleOpen, setScheduleOpen] = useState(false);
  const [thumbFailed, setThumbFailed] = useState<Set<string>>(new Set());
  const [preview, setPreview] = useState<UploadQueueItem | null>(null);
  const [publishNow, setPublishNow] = useState<UploadQueueItem | null>(null);
  const { items, connections, activePlatform } = snapshot;
  const counts = queueCounts(items, now);
  const waitingItems = items.filter((item) => item.status === "waiting");

  const selectTab = (platform: Platform) => {
    store.set({ activePlatform: platform });
    setSelected(new Set());
  };

  const metrics: Array<[string, number, boolean]> = [
    ["Menunggu", counts.waiting, false],
    ["Perlu Dilengkapi", counts.blocked, true],
    ["Sedang Diunggah", counts.uploading, true],
    ["Diproses TikTok", counts.processing, true],
    ["Selesai", counts.completed, false],
    ["Gagal", counts.failed, true],
  ];

  return (
    <div className="upload-page">
      <section className="panel upload-header">
        <p className="section-label">Antrean Upload</p>
        <h2>Publikasi rapi, satu platform setiap kali</h2>
        <p>Periksa akun, susun jadwal, lalu jalankan antrean tiap platform secara terpisah.</p>
        <div className="upload-metrics">
          {metrics.map(([label, value, highlight]) => (
            <div key={label} className={`upload-metric${highlight && value > 0 ? " upload-metric-alert" : ""}`}>
              <span>{label}</span>
              <strong>{value}</strong>
            </div>
          ))}
        </div>
      </section>
      {items.length === 0 && (
        <section className="panel upload-guide">
          <p className="section-label">Mulai Publikasi</p>
          <h2>Belum ada klip dalam antrean</h2>
          <p>Pilih hasil klip dari Dashboard, lalu pastikan akun tujuan sudah terhubung sebelum mengunggah.</p>
          <div className="upload-actions">
            <button type="button" className="button-primary" onClick={() => shell.openPage("dashboard")}>
              Pilih Klip di Dashboard
            </button>
            <button type="button" className="button-quiet" onClick={() => shell.openPage("account")}>
              Hubungkan Akun
            </button>
          </div>
        </section>
      )}
      {snapshot.youtubeError && (
        <div className="upload-alert" role="alert">
          <p>{snapshot.youtubeError}</p>
          <button type="button" className="button-quiet" onClick={() => void connectionActions().refreshYouTubeConnection()}>
            Coba Lagi
          </button>
        </div>
      )}
      <section className="panel social-hub">
        <p className="section-label">Social Publishing Hub</p>
        <h2>Semua akun publikasi, satu tempat</h2>
        <p>Periksa koneksi sebelum antrean dijalankan. Token tersimpan terenkripsi; video tetap memakai file master MP4 lokal.</p>
        <ConnectionCards onLogin={() => shell.openPage("account")} />
      </section>
      <SchedulePanel open={scheduleOpen} setOpen={setScheduleOpen} now={now} />
      {!snapshot.consent && waitingItems.length > 0 && (
        <p className="upload-consent-wait">Antrean menunggu pernyataan di atas sebelum mengirim apa pun.</p>
      )}
      {items.length > 0 ? (
        <section className="panel upload-columns">
          <div className="upload-tabs" role="tablist">
            {PLATFORMS.map((platform) => {
              const own = items.filter((item) => item.platform === platform);
              const attention = own.filter(
                (item) =>
                  item.status === "failed" ||
                  (item.status === "waiting" &&
                    (itemBlocker(item, now) !== null || connectionBlocker(connections, platform, item.accountId) !== null)),
              ).length;
              return (
                <button
                  key={platform}
                  type="button"
                  role="tab"
                  aria-selected={platform === activePlatform}
                  className={`upload-tab${platform === activePlatform ? " upload-tab-active" : ""}`}
                  onClick={() => selectTab(platform)}
                >
                  <img src={PLATFORM_LOGOS[platform]} alt="" width={18} height={18} />
                  <span>{PLATFORM_LABELS[platform]}</span>
                  <span className="upload-tab-count">{own.length}</span>
                  {snapshot.runStates[platform] === "running" && <span className="upload-tab-running" title="Antrean berjalan" />}
                  {attention > 0 && (
                    <span className="upload-tab-attention" title={`${attention} item perlu diperiksa`}>
                      {attention}
                    </span>
                  )}
                </button>
              );
            })}
          </div>
          <Column
            platform={activePlatform}
            now={now}
            expanded={expanded}
            setExpanded={setExpanded}
            selected={selected}
            setSelected={setSelected}
            thumbFailed={thumbFailed}
            onThumbFail={(id) => setThumbFailed((current) => new Set(current).add(id))}
            onPreview={setPreview}
            onPublishNow={setPublishNow}
          />
        </section>
      ) : (
        <section className="panel upload-empty">
          <strong>0</strong>
          <h2>Antrean publikasi kosong</h2>
          <p>
            Tekan Publikasikan pada kartu klip, lalu pilih satu atau beberapa platform. Tidak ada video yang dikirim sebelum kolom dimulai.
          </p>
          <button type="button" className="button-quiet" onClick={() => shell.openPage("dashboard")}>
            Buka Dashboard
          </button>
        </section>
      )}
      {publishNow && <PublishNowDialog item={publishNow} onClose={() => setPublishNow(null)} />}
      {preview && <UploadPreviewDialog item={preview} onClose={() => setPreview(null)} />}
    </div>
  );
}

function Column(props: {
  platform: Platform;
  now: number;
  expanded: string | null;
  setExpanded(id: string | null): void;
  selected: Set<string>;
  setSelected(ids: Set<string>): void;
  thumbFailed: Set<string>;
  onThumbFail(id: string): void;
  onPreview(item: UploadQueueItem): void;
  onPublishNow(item: UploadQueueItem): void;
}) {
  const { platform, now } = props;
  const snapshot = useUploadSnapshot();
  const store = uploadStore();
  const label = PLATFORM_LABELS[platform];
  const own = snapshot.items.filter((item) => item.platform === platform);
  const open = own.filter((item) => item.status === "waiting" || item.status === "uploading" || item.status === "processing").length;
  const completed = own.filter((item) => item.status === "completed");
  const runState = snapshot.runStates[platform];
  const running = runState === "running";
  const anyReady = own.some(
    (item) => item.status === "waiting" && connectionBlocker(snapshot.connections, platform, item.accountId) === null,
  );
  const startTip = !snapshot.consent
    ? "Centang pernyataan hak konten di panel atas sebelum antrean dapat berjalan."
    : !anyReady
      ? "Semua akun tujuan pada antrean ini sedang tertahan atau tidak siap."
      : undefined;
  return (
    <div className="upload-column" data-platform={platform}>
      <header className="upload-column-head">
        <span className="pill">{label}</span>
        <span>{[String(open), " ", "menunggu"]}</span>
        <span>{`${own.length} total`}</span>
        <button
          type="button"
          className="button-primary"
          disabled={!running && startTip !== undefined}
          title={!running ? startTip : undefined}
          onClick={() => (running ? store.pauseColumn(platform) : store.startColumn(platform))}
        >
          {running ? "Hentikan Antrean" : runState === "paused" ? "Lanjutkan" : "Mulai Antrean"}
        </button>
        <button
          type="button"
          className="button-quiet"
          disabled={completed.length === 0}
          onClick={() => {
            store.setItems((items) => items.filter((item) => !(item.platform === platform && item.status === "completed")));
            store.ui.showNotice(`${completed.length} klip ${label} yang selesai dihapus dari antrean.`);
          }}
        >
          Hapus Yang Selesai
        </button>
      </header>
      {own.length > 0 && (
        <BulkToolbar key={platform} platform={platform} selected={props.selected} setSelected={props.setSelected} now={now} />
      )}
      {own.length === 0 ? (
        <p className="upload-column-empty">{`Pilih ${label} dari tombol Publikasikan pada kartu klip.`}</p>
      ) : (
        own.map((item) => (
          <UploadRow
            key={item.id}
            item={item}
            now={now}
            expanded={props.expanded === item.id}
            selected={props.selected.has(item.id)}
            thumbFailed={props.thumbFailed.has(item.id)}
            onThumbFail={() => props.onThumbFail(item.id)}
            onToggle={() => props.setExpanded(props.expanded === item.id ? null : item.id)}
            onSelect={(on) => {
              const next = new Set(props.selected);
              if (on) next.add(item.id);
              else next.delete(item.id);
              props.setSelected(next);
            }}
            onPreview={() => props.onPreview(item)}
            onPublishNow={() => props.onPublishNow(item)}
          />
        ))
      )}
    </div>
  );
}

function SchedulePanel(props: { open: boolean; setOpen(open: boolean): void; now: number }) {
  const snapshot = useUploadSnapshot();
  const { language } = useLanguage();
  const store = uploadStore();
  const actions = connectionActions();
  const { now } = props;
  const { items, schedule } = snapshot;
  const waiting = items.filter((item) => item.status === "waiting");
  const targets = new Set(waiting.map((item) => `${item.platform}:${item.accountId}`)).size;
  const times = waiting.map((item) => item.publishAt ?? item.sendAt).filter((time): time is string => !!time);
  const latest = times.reduce<string | null>((best, time) => (best === null || Date.parse(time) > Date.parse(best) ? time : best), null);
  const estimate = waiting.length === 0 ? ["-"] : latest ? relativeScheduleParts(latest, now) : ["segera"];
  const next = nextReadyItem(items, snapshot.consent, now, snapshot.runStates, snapshot.connections);
  const missed = items.filter((item) => item.status === "waiting" && item.missed);
  const read = snapshot.scheduleRead?.read;
  const youtubeConnected = snapshot.connections.youtube?.connected === true;
  const studioLine = snapshot.scheduleReading
    ? "Membaca jadwal channel..."
    : snapshot.scheduleError
      ? "Jadwal belum dapat dibaca"
      : read?.latest_publish_at
        ? [
            "Jadwal terakhir",
            " ",
            new Date(read.latest_publish_at).toLocaleString(localeOf(language), {
              timeZone: "Asia/Jakarta",
              dateStyle: "medium",
              timeStyle: "short",
            }),
            " WIB",
          ]
        : "Belum ada video terjadwal";
  return (
    <section className="panel">
      <button type="button" className="schedule-toggle" aria-expanded={props.open} onClick={() => props.setOpen(!props.open)}>
        <span className="section-label">Jadwal Antrean</span>
        <strong>{`Preset ${PRESET_TEXT[schedule.presetId].name}`}</strong>
        <span className="schedule-figure">
          <small>Akun Tujuan</small> {targets}
        </span>
        <span className="schedule-figure">
          <small>Estimasi Batch Selesai</small> {estimate}
        </span>
        <span className="schedule-figure">
          <small>Upload Berikutnya</small> {next ? PLATFORM_LABELS[next.platform] : "-"}
        </span>
      </button>
      {props.open && (
        <div className="schedule-body">
          <p>
            Satu file master dikirim bergiliran. YouTube menerima jadwal terbit native; provider lain memakai jadwal kirim lokal Tarvoni
            sendiri.
          </p>
          <div className="schedule-presets">
            {PRESET_IDS.map((id) => (
              <button
                key={id}
                type="button"
                className={`schedule-preset${schedule.presetId === id ? " schedule-preset-active" : ""}`}
                aria-pressed={schedule.presetId === id}
                onClick={() => store.applySchedulePreset(id)}
              >
                <strong>{PRESET_TEXT[id].name}</strong>
                <span>{PRESET_TEXT[id].description}</span>
              </button>
            ))}
          </div>
          {schedule.presetId === "agresif" && (
            <p className="field-note">Jarak pendek dapat membagi jangkauan dan meningkatkan risiko batas platform.</p>
          )}
          <table className="schedule-table">
            <thead>
              <tr>
                <th>Platform</th>
                <th>Jarak</th>
                <th>Upload/hari</th>
              </tr>
            </thead>
            <tbody>
              {PLATFORMS.map((platform) => {
                const gap = gapOf(schedule, platform);
                return (
                  <tr key={platform}>
                    <td>{PLATFORM_LABELS[platform]}</td>
                    <td>{gapText(gap)}</td>
                    <td>{perDayText(gap)}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
          {schedule.presetId === "custom" &&
            PLATFORMS.map((platform) => (
              <label key={platform} className="field schedule-slider">
                <span>{`${PLATFORM_LABELS[platform]} · ${gapText(gapOf(schedule, platform))}`}</span>
                <input
                  type="range"
                  min={0}
                  max={48}
                  step={0.5}
                  value={gapOf(schedule, platform)}
                  onChange={(event) => store.setCustomGap(platform, Number(event.target.value))}
                />
              </label>
            ))}
          <div className="schedule-modes" role="radiogroup">
            <label className="schedule-mode">
              <input
                type="radio"
                name="youtube-schedule-mode"
                checked={snapshot.scheduleMode === "studio"}
                onChange={() => store.setYouTubeScheduleMode("studio")}
              />
              <strong>Lanjutkan jadwal YouTube Studio</strong>
              <span>{studioLine}</span>
            </label>
            <label className="schedule-mode">
              <input
                type="radio"
                name="youtube-schedule-mode"
                checked={snapshot.scheduleMode === "new"}
                onChange={() => store.setYouTubeScheduleMode("new")}
              />
              <strong>Mulai jadwal baru</strong>
              <span>Susun dari waktu sekarang tanpa memakai jadwal channel.</span>
            </label>
            <button
              type="button"
              className="button-quiet"
              disabled={!youtubeConnected || snapshot.scheduleReading}
              onClick={() => void actions.readYouTubeSchedule()}
            >
              {snapshot.scheduleReading ? "Membaca..." : "Refresh YouTube Studio"}
            </button>
          </div>
          {snapshot.scheduleMode === "studio" && snapshot.scheduleError && (
            <p className="field-note">{`Jadwal YouTube Studio gagal dibaca: ${snapshot.scheduleError}. Pilih Mulai jadwal baru atau coba Refresh.`}</p>
          )}
          {snapshot.scheduleMode === "studio" && read?.truncated && (
            <p className="field-note">
              Daftar upload channel sangat panjang. Tarvoni memeriksa 500 upload terbaru; periksa jadwal paling akhir sebelum memulai.
            </p>
          )}
          <p className="schedule-next">
            {next
              ? [
                  "Mengunggah berikutnya:",
                  " ",
                  <span key="title" translate="no">
                    {titleOrLabel(next)}
                  </span>,
                  " ",
                  "ke",
                  " ",
                  PLATFORM_LABELS[next.platform],
                  ...(next.publishAt
                    ? [",", " ", "terbit", " ", ...relativeScheduleParts(next.publishAt, now)]
                    : next.sendAt
                      ? [",", " ", "terkirim", " ", ...relativeScheduleParts(next.sendAt, now)]
                      : [",", " ", "diproses saat ini"]),
                  ".",
                ]
              : waiting.length > 0
                ? snapshot.consent
                  ? "Antrean menunggu ditekan Mulai pada kolomnya."
                  : "Centang pernyataan di bawah, lalu tekan Mulai pada kolomnya."
                : ""}
          </p>
          {missed.length > 0 && (
            <div className="schedule-missed">
              <p>{`${missed.length} klip melewati jadwal kirim lokal karena aplikasi sempat tertutup. Pilih Kirim Sekarang atau Jadwalkan Ulang untuk tiap klip.`}</p>
              {missed.map((item) => (
                <div key={item.id} className="schedule-missed-row">
                  <span>
                    <span translate="no">{titleOrLabel(item)}</span>
                    {` · ${PLATFORM_LABELS[item.platform]}`}
                  </span>
                  <button type="button" className="button-quiet" onClick={() => store.sendNow(item.id)}>
                    Kirim Sekarang
                  </button>
                  <button type="button" className="button-quiet" onClick={() => store.rescheduleItem(item.id)}>
                    Jadwalkan Ulang
                  </button>
                </div>
              ))}
            </div>
          )}
          <label className="upload-check upload-consent">
            <input type="checkbox" checked={snapshot.consent} onChange={(event) => store.set({ consent: event.target.checked })} />
            <span>Saya memiliki hak atas konten ini dan mengizinkan Tarvoni mengirimnya ke akun sosial yang saya pilih.</span>
          </label>
        </div>
      )}
    </section>
  );
}
