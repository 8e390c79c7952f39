// The dashboard page: the resume banner, "Video Baru", the queue panel and the dialogs of the
// running job. The queue itself lives in the window's dashboard store and keeps running while
// other pages are shown.
import { useCallback, useEffect, useMemo, useState } from "react";
import { useShell } from "../common/shellContext";
import { useLanguage } from "../common/language";
import { hostHas, invoke } from "../host";
import {
  attachDashboard,
  dashboardStore,
  dismissResumeBanner,
  interruptedItemIdsAtLoad,
  interruptedJobsAtLoad,
  resumeBannerDismissed,
  useDashboardSnapshot,
} from "../common/queue/dashboardRuntime";
import { displayFigures, dashboardItems } from "./dashboardView";
import { SourceInput } from "./SourceInput";
import { QueuePanel } from "./QueuePanel";
import type { QueueActions } from "./queueActions";
import { ProcessDetailsDialog } from "./ProcessDetailsDialog";
import { ItemConfigDialog } from "./ItemConfigDialog";
import { DeleteResultsDialog, type DeleteRequest } from "./DeleteResultsDialog";
import { readSavedConfigurations } from "./savedConfigurations";
import { randomUuid } from "../common/uuid";
import { errorText } from "../common/format";
import { itemSourcePath, type ItemOptions, type QueueItem } from "../common/queue/types";
import { ResultsPanel } from "../common/pageSlots";
import { resultsActions } from "../common/results/resultsRuntime";
import "./dashboard.css";

export interface DashboardPageProps {
  /** Interrupted uploads at load (the upload queue's count), for the resume banner. */
  interruptedUploads?: number;
  /** Opens a finished item's clip results; without it the result folder is opened. */
  onOpenResults?: (item: QueueItem) => Promise<void> | void;
  /** Starts the YouTube session verification. */
  onOpenYoutubeVerification?: () => Promise<void> | void;
}

const ONE_SECOND = 1000;

export function DashboardPage(props: DashboardPageProps) {
  const shell = useShell();
  const { language } = useLanguage();
  const store = dashboardStore();
  const snapshot = useDashboardSnapshot();
  const { engine, view } = snapshot;

  useEffect(() => {
    attachDashboard({ showNotice: shell.showNotice, showError: shell.showError, language, onHostEvent: shell.onHostEvent });
  }, [shell.showNotice, shell.showError, shell.onHostEvent, language]);

  const [now, setNow] = useState(() => Date.now());
  const [detailsOpen, setDetailsOpen] = useState(false);
  const [config, setConfig] = useState<{ id: string; retryMode: boolean } | null>(null);
  const [deleteRequest, setDeleteRequest] = useState<DeleteRequest | null>(null);
  const [deleting, setDeleting] = useState(false);
  // The banner's answer outlives the page: it must not come back on the next visit or language.
  const [bannerDismissed, setBannerDismissed] = useState(resumeBannerDismissed);
  const dismissBanner = () => {
    dismissResumeBanner();
    setBannerDismissed(true);
  };
  const [jobsAtLoad] = useState(interruptedJobsAtLoad);
  // Unknown (null) while the host has no CPU reading.
  const [cpu, setCpu] = useState<number | null>(hostHas("get_cpu_load") ? 0 : null);
  const [loadingResultsId, setLoadingResultsId] = useState<string | null>(null);
  const [verificationOpening, setVerificationOpening] = useState(false);

  const figures = useMemo(() => displayFigures(engine, view.progress), [engine, view.progress]);
  const gpu = shell.gpuTools?.diagnostics?.gpu;
  const gpuUtilization = gpu?.available ? Number(gpu.utilization ?? 0) : null;

  // The stall times advance every second while a download shows.
  const downloading = figures.stage === "downloading";
  useEffect(() => {
    if (!downloading && !engine.busy) return;
    const timer = window.setInterval(() => setNow(Date.now()), ONE_SECOND);
    return () => window.clearInterval(timer);
  }, [downloading, engine.busy]);

  // CPU load every 2 s while the queue is busy.
  useEffect(() => {
    if (!hostHas("get_cpu_load")) return;
    if (!engine.busy) {
      setCpu(0);
      return;
    }
    let active = true;
    const read = () =>
      invoke("get_cpu_load")
        .then((answer) => active && setCpu(Number(answer?.cpu) || 0))
        .catch(() => {});
    void read();
    const timer = window.setInterval(read, 2000);
    return () => {
      active = false;
      window.clearInterval(timer);
    };
  }, [engine.busy]);

  const items = dashboardItems(engine.queue);
  const configItem = config ? engine.queue.find((item) => item.id === config.id) : undefined;

  const openPath = useCallback((path: string, reveal: boolean) => void resultsActions().openPath(path, reveal), []);

  const actions: QueueActions = {
    togglePause: () => store.engine.togglePause(),
    stopActiveJob: () => void store.engine.stopActiveJob(),
    askStopAll: () =>
      shell.askConfirmation({
        title: "Batalkan semua job?",
        body: "Job yang sedang berjalan dihentikan dan semua item yang menunggu ikut dibatalkan. Hasil yang sudah selesai tetap aman; antrean bisa dilanjutkan lagi lewat tombol Lanjutkan.",
        confirmLabel: "Ya, Batalkan Semua",
        onConfirm: () => void store.engine.stopAllJobs(),
      }),
    resumeQueue: (failedOnly) => store.engine.resumeQueue(failedOnly),
    retryQueueItem: (id) => store.engine.retryQueueItem(id),
    retryAttentionItems: () => void store.engine.retryAttentionItems(!!props.onOpenYoutubeVerification),
    openYoutubeVerification: () => {
      if (!props.onOpenYoutubeVerification) return;
      setVerificationOpening(true);
      Promise.resolve(props.onOpenYoutubeVerification())
        .catch((error) => shell.showError(errorText(error)))
        .finally(() => setVerificationOpening(false));
    },
    moveQueueItem: (id, direction) => store.engine.moveQueueItem(id, direction),
    removeQueueItem: (item) => store.engine.removeQueueItem(item),
    clearCompletedItems: () => store.engine.clearCompletedItems(),
    startHighlightForItem: (item) => void store.engine.startHighlightForItem(item),
    cancelHighlight: (item) => void store.engine.cancelHighlight(item),
    openConfig: (item, retryMode) => setConfig({ id: item.id, retryMode }),
    openDelete: (item, mode) => setDeleteRequest({ item, mode }),
    openDetails: () => setDetailsOpen(true),
    openResults: (item) => {
      setLoadingResultsId(item.id);
      const open =
        props.onOpenResults ??
        ((i: QueueItem) => resultsActions().loadResults({ metadataPath: i.metadataPath, outputDir: i.outputDir, label: i.label }));
      Promise.resolve(open(item))
        .catch((error) => shell.showError(errorText(error)))
        .finally(() => setLoadingResultsId(null));
    },
    openPath,
  };

  const saveItemConfig = (options: ItemOptions) => {
    const item = config ? store.engine.item(config.id) : undefined;
    if (!item || item.status === "running" || item.status === "completed") {
      shell.showError("Konfigurasi terkunci karena video sudah mulai dirender.");
      return;
    }
    store.engine.updateItem(item.id, { options, customized: true });
    setConfig(null);
    shell.showNotice("Konfigurasi video diperbarui. Video lain tidak berubah.");
  };

  const rerender = (options: ItemOptions) => {
    const item = config ? store.engine.item(config.id) : undefined;
    if (!item) {
      setConfig(null);
      return;
    }
    const source = itemSourcePath(item);
    if (!source) {
      shell.showError("Sumber video tidak ditemukan. Pilih ulang file atau masukkan URL baru untuk memproses video ini.");
      return;
    }
    const copy: QueueItem = {
      ...item,
      id: `retry-${randomUuid()}`,
      source: "local",
      value: source,
      status: "waiting",
      progress: 0,
      options,
      customized: true,
      attempt: 0,
    };
    delete copy.error;
    delete copy.metadataPath;
    store.engine.appendItems([copy]);
    setConfig(null);
    shell.showNotice(`"${item.label}" ditambahkan ke antrean untuk di-render ulang.`);
    store.engine.runQueue();
  };

  const confirmDelete = async () => {
    if (!deleteRequest) return;
    const { item, mode } = deleteRequest;
    const withSource = mode === "output_and_source";
    setDeleting(true);
    try {
      const answer = (await invoke("delete_job_artifacts", {
        outputDir: item.outputDir ?? null,
        sourcePath: withSource ? (itemSourcePath(item) ?? null) : null,
        sourceConfirmed: withSource,
        resumeKey: item.resumeKey,
        deleteCache: withSource,
      })) as { output_removed?: boolean; source_removed?: boolean; errors?: unknown[] } | null;
      const patch: Record<string, unknown> = {};
      if (answer?.output_removed) {
        patch.outputDir = undefined;
        patch.metadataPath = undefined;
      }
      if (answer?.source_removed) patch.sourcePath = undefined;
      store.engine.updateItem(item.id, patch);
      const errors = Array.isArray(answer?.errors) ? answer!.errors.map(String) : [];
      if (errors.length > 0) shell.showError(errors.join(" "));
      else
        shell.showNotice(
          withSource
            ? `Hasil dan sumber "${item.label}" dihapus permanen. Ulangi Render tidak akan bisa memakai cache lagi.`
            : `Hasil render "${item.label}" dihapus permanen. Cache tetap disimpan untuk Ulangi Render.`,
        );
    } catch (error) {
      shell.showError(`Hapus gagal: ${errorText(error)}`);
    } finally {
      setDeleting(false);
      setDeleteRequest(null);
    }
  };

  const showBanner = !bannerDismissed && (jobsAtLoad > 0 || (props.interruptedUploads ?? 0) > 0);

  return (
    <div className="dashboard-page">
      {showBanner && (
        <section className="notice-banner dashboard-resume-banner">
          <div>
            <p className="section-label">Lanjutkan Pekerjaan</p>
            <h2>Pekerjaan dari sesi sebelumnya masih menunggu</h2>
            <p>
              {jobsAtLoad > 0 && `${jobsAtLoad} job render siap dilanjutkan.`}
              {jobsAtLoad > 0 && (props.interruptedUploads ?? 0) > 0 && " "}
              {(props.interruptedUploads ?? 0) > 0 && `${props.interruptedUploads} upload terputus menunggu pemeriksaan Anda.`}
            </p>
          </div>
          <div className="dashboard-resume-actions">
            {jobsAtLoad > 0 && (
              <button
                type="button"
                className="button-primary"
                disabled={engine.busy}
                onClick={() => {
                  dismissBanner();
                  store.engine.resumeInterrupted(interruptedItemIdsAtLoad());
                }}
              >
                Lanjutkan Semua
              </button>
            )}
            {(props.interruptedUploads ?? 0) > 0 && (
              <button
                type="button"
                className="button-quiet"
                onClick={() => {
                  dismissBanner();
                  shell.openPage("upload");
                }}
              >
                Periksa Upload
              </button>
            )}
            <button type="button" className="button-quiet" onClick={dismissBanner}>
              Nanti
            </button>
          </div>
        </section>
      )}
      <SourceInput
        appendItems={(added) => store.engine.appendItems(added)}
        setThumbnail={(id, address) => store.engine.updateItem(id, { thumbnail: address })}
        runQueue={() => store.engine.runQueue()}
      />
      <QueuePanel
        engine={engine}
        progress={view.progress}
        figures={figures}
        cpu={cpu}
        gpuUtilization={gpuUtilization}
        localSource={shell.dashboardInput.sourceKind === "local"}
        verificationOpening={verificationOpening}
        loadingResultsId={loadingResultsId}
        resultsPageAvailable
        verificationAvailable={!!props.onOpenYoutubeVerification}
        actions={actions}
      />
      <ResultsPanel />
      {detailsOpen && (
        <ProcessDetailsDialog
          engine={engine}
          progress={view.progress}
          figures={figures}
          resources={{ cpu, gpu: gpu?.available ? { available: true, utilization: Number(gpu.utilization ?? 0) } : null }}
          notice=""
          localSource={shell.dashboardInput.sourceKind === "local"}
          now={now}
          onClose={() => setDetailsOpen(false)}
        />
      )}
      {config && configItem && (
        <ItemConfigDialog
          item={configItem}
          position={items.indexOf(configItem) + 1}
          retryMode={config.retryMode}
          downloadStarted={!!configItem.sourcePath || !!engine.prefetch[configItem.id]}
          savedConfigurations={readSavedConfigurations()}
          diagnostics={shell.gpuTools?.diagnostics as never}
          onSave={saveItemConfig}
          onRerender={rerender}
          onClose={() => setConfig(null)}
        />
      )}
      {deleteRequest && (
        <DeleteResultsDialog
          request={deleteRequest}
          deleting={deleting}
          onConfirm={() => void confirmDelete()}
          onClose={() => setDeleteRequest(null)}
        />
      )}
    </div>
  );
}
