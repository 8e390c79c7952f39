// The main window's application component: the page shown, the sidebar, the page header, help
// links, the status lines every page writes to, the dialogs with their keyboard rules, and the
// window's start-up work (checks, default folders, deep links, dropped files, host events).
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { ConfirmDialog, type ConfirmRequest } from "../../common/ConfirmDialog";
import { CORRECTION_UNSAVED, correctionsStore, type CorrectionFields } from "../../common/corrections";
import { errorText } from "../../common/format";
import { loadSettings, withSettingsField, type SettingsFieldSetter, type StoredJobOptions } from "../../common/jobOptions";
import { useLanguage } from "../../common/language";
import { ModalLayerProvider } from "../../common/modal";
import { STORAGE_KEYS, WRITE_DELAY, persistValue, readStored, storeNow, storeText } from "../../common/storage";
import { usePageTranslation } from "../../common/translator";
import {
  appVersion,
  currentDeepLinks,
  hostHas,
  invoke,
  listen,
  onDeepLink,
  onFileDrop,
  type EventHandler,
  type HostEvent,
  type UnlistenFn,
} from "../../host";
import { ConfigurationPage } from "../../configuration/ConfigurationPage";
import { GpuSettingsUpkeep } from "../../configuration/GpuPanel";
import { TutorialPage } from "../../tutorials/TutorialPage";
import { TutorialWelcome } from "../../tutorials/WelcomeDialog";
import { ContentRightsDialog } from "./ContentRightsDialog";
import { GpuSetupCard } from "./GpuSetupCard";
import { HelpLinks, helpLinksFor } from "./HelpLinks";
import { applyDeepLinkBatch, pickDroppedVideo } from "./intake";
import { ProcessingIndicator } from "./ProcessingIndicator";
import { pageInfo } from "./pages";
import type { ConfigurationTab, PageId } from "../../common/pageIds";
import {
  NO_DEPENDENCIES,
  ShellContext,
  useShell,
  type ContentRightsAsker,
  type DashboardInput,
  type DependencyStatus,
  type GpuToolsAnswer,
  type OutputDirectories,
  type ShellApi,
} from "../../common/shellContext";
import { Sidebar, type SidebarProps } from "./Sidebar";
import { StatusLines, useNotice } from "./StatusLines";
import { workFromQueue } from "./workStatus";
import { MainUpdater } from "./MainUpdater";
import { WhatsNewRoute } from "../../whatsnew/WhatsNewPage";
import { DashboardPage } from "../../dashboard/DashboardPage";
import { FaceIdentityQuestion } from "../../dashboard/FaceIdentityQuestion";
import { attachDashboard, dashboardStore, useDashboardSnapshot } from "../../common/queue/dashboardRuntime";
import { HistoryPage } from "../../history/HistoryPage";
import { useResultsBindings } from "../../common/results/resultsRuntime";
import { useEditorDecisions } from "./useEditorDecisions";
import { AccountPage, SignInMethodDialog } from "../../account/AccountPage";
import { PublishPickerDialog } from "../../publish/PublishDialogs";
import { UploadPage } from "../../publish/UploadPage";
import { UPLOAD_EVENTS, useUploadBindings, useUploadSnapshot } from "../../publish/uploadRuntime";
import { openYouTubeSessionLogin, readYouTubeSession, recheckAfterVerification } from "../../common/youtubeSession";
import { ExtensionGuideDialog, setExtensionConnected, useExtensionConnected, useExtensionReminder } from "../../common/ExtensionGuide";
import { useIdentity } from "../../common/identityStore";
import { MultistreamPage } from "../../multistream/MultistreamPage";
import { MultistreamUpkeep } from "../../multistream/MultistreamUpkeep";
import { ResultsPage } from "../../multistream/results/ResultsPage";
import { ResultsUpkeep } from "../../multistream/results/ResultsUpkeep";

/** Host events the main window hears for its whole life; pages subscribe through the shell. */
export const SHELL_EVENTS = [
  "worker-event",
  "gpu-tool-progress",
  "identity-event",
  "multistream-event",
  "multistream-merge-progress",
  "update-download-progress",
  ...UPLOAD_EVENTS,
] as const;

export const DEPENDENCY_CHECK_FAILED = "Unable to check internal dependencies.";
export const QUEUE_SCROLL_DELAY_MS = 80;

const isRetention = (value: unknown) => typeof value === "number" && Number.isFinite(value) && value >= 1 && value <= 365;

function ignore(): void {}

function stopListening(pending: Promise<UnlistenFn>): void {
  pending.then((unlisten) => unlisten()).catch(ignore);
}

/**
 * Scrolls to a remembered offset. A page whose content is still growing (pictures, restored
 * cards) cannot be scrolled that far at once, so it tries again on the next frames for a moment.
 */
function restoreScroll(top: number): () => void {
  window.scrollTo(0, top);
  let frames = 30;
  let frame = 0;
  const again = () => {
    if (frames-- <= 0 || Math.abs(window.scrollY - top) < 1) return;
    window.scrollTo(0, top);
    frame = window.requestAnimationFrame(again);
  };
  if (top > 0 && typeof window.requestAnimationFrame === "function") frame = window.requestAnimationFrame(again);
  return () => window.cancelAnimationFrame(frame);
}

function scrollQueuePanelIntoView(): void {
  document.querySelector(".dashboard-queue-panel")?.scrollIntoView({ behavior: "smooth", block: "center" });
}

export function MainApp() {
  return (
    <ModalLayerProvider>
      <MainWindow />
    </ModalLayerProvider>
  );
}

/** The sidebar with the work counts of the dashboard queue (re-rendered on queue changes only here). */
function WorkingSidebar(props: Omit<SidebarProps, "work">) {
  const { engine } = useDashboardSnapshot();
  const { items } = useUploadSnapshot();
  const work = useMemo(() => workFromQueue(engine, items), [engine, items]);
  return <Sidebar {...props} work={work} />;
}

function MainWindow() {
  const { language, t } = useLanguage();
  usePageTranslation(language);

  // Pages, the configuration tab and the scroll position each page was left at.
  const [page, setPage] = useState<PageId>("dashboard");
  const [configurationTab, setConfigurationTab] = useState<ConfigurationTab>("all");
  const [submenuOpen, setSubmenuOpen] = useState(false);
  const [tutorialArticle, setTutorialArticle] = useState<string | null>(null);
  const pageRef = useRef<PageId>(page);
  const scrollMemory = useRef(new Map<PageId, number>());

  const openPage = useCallback((next: PageId) => {
    if (next !== pageRef.current) {
      scrollMemory.current.set(pageRef.current, window.scrollY);
      pageRef.current = next;
    }
    if (next !== "configuration") setConfigurationTab("all");
    setPage(next);
  }, []);

  // The shell owns the scroll position: a reload starts at the top instead of where the browser
  // would put back an offset of the page before it.
  useEffect(() => {
    if ("scrollRestoration" in window.history) window.history.scrollRestoration = "manual";
  }, []);

  const shownPage = useRef<PageId>(page);
  useLayoutEffect(() => {
    if (shownPage.current === page) return;
    shownPage.current = page;
    return restoreScroll(scrollMemory.current.get(page) ?? 0);
  }, [page]);

  const openConfigurationTab = useCallback(
    (tab: ConfigurationTab) => {
      openPage("configuration");
      setConfigurationTab(tab);
      setSubmenuOpen(false);
      window.setTimeout(() => window.scrollTo({ top: 0, behavior: "smooth" }), 0);
    },
    [openPage],
  );

  const openTutorial = useCallback(
    (article: string) => {
      setTutorialArticle(article);
      openPage("tutorial");
    },
    [openPage],
  );

  // Status lines.
  const [error, setError] = useState<string | null>(null);
  const [notice, showNotice] = useNotice();
  const showError = useCallback((text: string | null) => setError(text), []);
  const [confirmRequest, setConfirmRequest] = useState<ConfirmRequest | null>(null);

  // Settings, bound to local storage.
  const [settings, setSettings] = useState<StoredJobOptions>(loadSettings);
  persistValue(STORAGE_KEYS.settings, settings, WRITE_DELAY);
  const setSettingsField = useCallback<SettingsFieldSetter>(
    (field, value) => setSettings((current) => withSettingsField(current, field, value)),
    [],
  );

  const extensionConnected = useExtensionConnected();
  const [retention] = useState(() => readStored(STORAGE_KEYS.retention, 7, isRetention));
  const [renderOutputDir] = useState(() => readStored(STORAGE_KEYS.renderOutputDir, ""));
  const [gpuCardDismissed, setGpuCardDismissed] = useState(() => readStored(STORAGE_KEYS.gpuOnboardingDismissed, false));

  // The dashboard's source form, filled by deep links and dropped files.
  const [dashboardInput, setDashboardInputState] = useState<DashboardInput>({
    sourceKind: "url",
    addresses: "",
    localFile: "",
    probeGeneration: 0,
  });
  const dashboardRef = useRef(dashboardInput);
  const setDashboardInput = useCallback((update: (input: DashboardInput) => DashboardInput) => {
    dashboardRef.current = update(dashboardRef.current);
    setDashboardInputState(dashboardRef.current);
  }, []);

  // Answers read at start.
  const [dependencyStatus, setDependencyStatus] = useState<DependencyStatus>(NO_DEPENDENCIES);
  const [outputDirectories, setOutputDirectories] = useState<OutputDirectories>({ download_dir: "", render_dir: "" });
  const [gpuTools, setGpuTools] = useState<GpuToolsAnswer | null>(null);
  const [version, setVersion] = useState("...");

  // Content rights.
  const [contentRights, setContentRights] = useState<ContentRightsAsker | null>(null);
  const resubmit = useRef(new Map<ContentRightsAsker, () => void>());

  // Corrections recorded in this window.
  const [pendingCorrections, setPendingCorrections] = useState(() => correctionsStore().pendingCount());
  const [correctionsBanner, setCorrectionsBanner] = useState<string | null>(null);

  const recordCorrection = useCallback((fields: CorrectionFields) => {
    const saved = correctionsStore().record(fields);
    if (!saved) {
      setPendingCorrections(correctionsStore().pendingCount());
      setCorrectionsBanner(CORRECTION_UNSAVED);
    }
    return saved;
  }, []);

  const retryPendingCorrections = useCallback(() => {
    const left = correctionsStore().retryPending();
    setPendingCorrections(left);
    if (left === 0) {
      setCorrectionsBanner(null);
      setError(null);
      showNotice("Semua koreksi tertunda tersimpan ke dataset lokal.");
    }
  }, [showNotice]);

  const clearPendingCorrections = useCallback(() => {
    correctionsStore().clear();
    setPendingCorrections(0);
    setCorrectionsBanner(null);
  }, []);

  // Host events: one shell listener per event, relayed to the pages that subscribe.
  const subscribers = useRef(new Map<string, Set<EventHandler<unknown>>>());
  const onHostEvent = useCallback(<T,>(event: string, handler: EventHandler<T>) => {
    const set = subscribers.current.get(event) ?? new Set();
    subscribers.current.set(event, set);
    set.add(handler as EventHandler<unknown>);
    return () => {
      set.delete(handler as EventHandler<unknown>);
    };
  }, []);

  const applyDeepLinks = useCallback(
    (links: readonly unknown[]) => {
      const result = applyDeepLinkBatch(dashboardRef.current.addresses, links);
      if (!result) return;
      setDashboardInput((input) => ({
        ...input,
        sourceKind: "url",
        addresses: result.addresses,
        probeGeneration: input.probeGeneration + 1,
      }));
      openPage("dashboard");
      setSettingsField("render_quality", result.renderQuality);
      setExtensionConnected(true);
      setError(null);
      showNotice(result.notice);
    },
    [openPage, setDashboardInput, setSettingsField, showNotice],
  );

  const acceptDrop = useCallback(
    (paths: readonly unknown[]) => {
      const outcome = pickDroppedVideo(paths);
      if (!outcome) return;
      if ("error" in outcome) {
        setError(outcome.error);
        return;
      }
      setDashboardInput((input) => ({ ...input, sourceKind: "local", localFile: outcome.path }));
      setError(null);
      openPage("dashboard");
      showNotice(outcome.notice);
    },
    [openPage, setDashboardInput, showNotice],
  );

  // Start-up, once per page load; the checks run once even when the start-up pass repeats.
  const startedOnce = useRef(false);
  useEffect(() => {
    invoke("get_output_directories")
      .then((answer) => {
        if (answer && typeof answer === "object") setOutputDirectories(answer);
      })
      .catch(ignore);

    if (!startedOnce.current) {
      startedOnce.current = true;
      currentDeepLinks()
        .then((links) => {
          if (Array.isArray(links)) applyDeepLinks(links);
        })
        .catch(ignore);
      if (hostHas("check_dependencies")) {
        invoke("check_dependencies")
          .then((answer) => setDependencyStatus({ ...NO_DEPENDENCIES, ...(answer as Partial<DependencyStatus> | null) }))
          .catch(() => setError(DEPENDENCY_CHECK_FAILED));
      }
      if (hostHas("get_gpu_tools")) {
        invoke("get_gpu_tools")
          .then((answer) => setGpuTools(answer && typeof answer === "object" ? (answer as GpuToolsAnswer) : null))
          .catch(ignore);
      }
      appVersion()
        .then((answer) => {
          if (typeof answer === "string") setVersion(answer);
        })
        .catch(ignore);
    }

    const listeners: Promise<UnlistenFn>[] = [
      onDeepLink((links) => applyDeepLinks(links)),
      onFileDrop((paths) => acceptDrop(paths)),
      ...SHELL_EVENTS.map((name) =>
        listen<unknown>(name, (event: HostEvent<unknown>) => {
          for (const handler of [...(subscribers.current.get(name) ?? [])]) handler(event);
        }),
      ),
    ];
    for (const pending of listeners) pending.catch(ignore);
    return () => listeners.forEach(stopListening);
  }, [applyDeepLinks, acceptDrop]);

  // Leaving the page stops the multi-stream monitoring.
  useEffect(() => {
    if (!hostHas("shutdown_multistream")) return;
    const shutdown = () => void invoke("shutdown_multistream").catch(ignore);
    window.addEventListener("pagehide", shutdown);
    return () => {
      window.removeEventListener("pagehide", shutdown);
      shutdown();
    };
  }, []);

  // Cache retention: stored and applied at start and on every change.
  useEffect(() => {
    storeNow(STORAGE_KEYS.retention, retention);
    invoke("cleanup_cache", { retentionDays: retention }).catch(ignore);
  }, [retention]);

  // The multi-stream results page prepares its folder whenever it is shown.
  useEffect(() => {
    if (page !== "multistream-results" || !hostHas("prepare_multistream_results")) return;
    invoke("prepare_multistream_results", renderOutputDir ? { renderOutputDir } : {}).catch((failure) =>
      setError(`Folder hasil Multi-Stream tidak dapat disiapkan: ${errorText(failure)}`),
    );
  }, [page, renderOutputDir]);

  // The dashboard store handles worker events for the window's whole life, whichever page shows.
  useEffect(() => {
    attachDashboard({ showNotice, showError, language, onHostEvent });
  }, [showNotice, showError, language, onHostEvent]);

  // The YouTube session: read at start, and again when the window regains the focus after the
  // user opened its verification (then the parked addresses are checked).
  const sessionLines = useRef({ showNotice, showError });
  sessionLines.current = { showNotice, showError };
  useEffect(() => {
    const lines = {
      showNotice: (text: string) => sessionLines.current.showNotice(text),
      showError: (text: string | null) => sessionLines.current.showError(text),
    };
    void readYouTubeSession(lines);
    const onFocus = () => void recheckAfterVerification(lines, () => dashboardStore().engine.checkYoutubeSession());
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, []);

  useResultsBindings({ showNotice, showError, askConfirmation: setConfirmRequest, recordCorrection, openPage });
  useEditorDecisions(showNotice);
  useUploadBindings({ page, openPage, showNotice, showError, askConfirmation: setConfirmRequest, onHostEvent });
  const youtubeConnected = useUploadSnapshot().connections.youtube?.connected === true;
  const signInDialogOpen = useIdentity().authUrl !== null;
  useExtensionReminder({
    connected: extensionConnected,
    competing: contentRights !== null || signInDialogOpen,
    queue: useDashboardSnapshot().engine.queue,
  });

  const showQueue = useCallback(() => {
    setSubmenuOpen(false);
    openPage("dashboard");
    window.setTimeout(scrollQueuePanelIntoView, QUEUE_SCROLL_DELAY_MS);
  }, [openPage]);
  const headerRef = useRef<HTMLElement>(null);

  const requireContentRights = useCallback((asker: ContentRightsAsker) => setContentRights(asker), []);
  const setContentRightsResubmit = useCallback((asker: ContentRightsAsker, submit: (() => void) | null) => {
    if (submit) resubmit.current.set(asker, submit);
    else resubmit.current.delete(asker);
  }, []);

  const shell = useMemo<ShellApi>(
    () => ({
      page,
      openPage,
      configurationTab,
      openConfigurationTab,
      showError,
      showNotice,
      askConfirmation: setConfirmRequest,
      openTutorial,
      requireContentRights,
      setContentRightsResubmit,
      settings,
      setSettingsField,
      replaceSettings: setSettings,
      dashboardInput,
      setDashboardInput,
      dependencyStatus,
      outputDirectories,
      gpuTools,
      setGpuTools,
      version,
      onHostEvent,
      recordCorrection,
      pendingCorrections,
      retryPendingCorrections,
      clearPendingCorrections,
    }),
    [
      page,
      openPage,
      configurationTab,
      openConfigurationTab,
      showError,
      showNotice,
      openTutorial,
      requireContentRights,
      setContentRightsResubmit,
      settings,
      setSettingsField,
      dashboardInput,
      setDashboardInput,
      dependencyStatus,
      outputDirectories,
      gpuTools,
      version,
      onHostEvent,
      recordCorrection,
      pendingCorrections,
      retryPendingCorrections,
      clearPendingCorrections,
    ],
  );

  const info = pageInfo(page);
  const helpLinks = helpLinksFor(page, { systemLoadHigh: false, youtubeConnected, extensionConnected });
  const showGpuCard =
    page === "dashboard" && gpuTools?.gpu?.available === true && gpuTools.all_ready === false && !gpuCardDismissed;

  return (
    <ShellContext.Provider value={shell}>
      <MainUpdater>
      <div className="app-root">
        <div className="app-shell">
          <WorkingSidebar
            page={page}
            submenuOpen={submenuOpen}
            setSubmenuOpen={setSubmenuOpen}
            onPage={(id) => {
              if (id === "tutorial") setTutorialArticle(null);
              openPage(id);
            }}
            onConfigurationTab={openConfigurationTab}
            onQueue={showQueue}
            dependencyStatus={dependencyStatus}
            gpuTools={gpuTools}
          />
          <main className="app-content">
            <header className="page-header" ref={headerRef}>
              <div className="page-header-title">
                <span className="page-header-icon">{info.icon}</span>
                <div>
                  <h1>{t(info.labelKey)}</h1>
                  <p className="page-header-description">{t(info.descriptionKey)}</p>
                </div>
              </div>
              <ProcessingIndicator
                header={headerRef}
                page={page}
                localSource={dashboardInput.sourceKind === "local"}
                onShowQueue={showQueue}
              />
            </header>
            <HelpLinks links={helpLinks} onOpen={openTutorial} />
            <StatusLines
              correctionsBanner={correctionsBanner}
              pendingCorrections={pendingCorrections}
              onRetryCorrections={retryPendingCorrections}
              onCloseCorrectionsBanner={() => setCorrectionsBanner(null)}
              error={error}
              onCloseError={() => setError(null)}
              notice={notice}
              onCloseNotice={() => showNotice("")}
            />
            {showGpuCard && (
              <GpuSetupCard
                gpuName={gpuTools?.gpu?.name ?? ""}
                onOpenSetup={() => openPage("configuration")}
                onLater={() => {
                  setGpuCardDismissed(true);
                  storeText(STORAGE_KEYS.gpuOnboardingDismissed, "true");
                }}
              />
            )}
            <PageBody page={page} tab={configurationTab} tutorialArticle={tutorialArticle} />
          </main>
        </div>
        {contentRights && (
          <ContentRightsDialog
            onCancel={() => setContentRights(null)}
            onReadRights={() => {
              setContentRights(null);
              openTutorial("content_rights");
            }}
            onAcknowledge={() => {
              const asker = contentRights;
              storeText(STORAGE_KEYS.externalContentAcknowledged, "true");
              setContentRights(null);
              window.setTimeout(() => resubmit.current.get(asker)?.(), 0);
            }}
          />
        )}
        {confirmRequest && <ConfirmDialog request={confirmRequest} onClose={() => setConfirmRequest(null)} />}
        <PublishPickerDialog />
        <ExtensionGuideDialog onInstalled={() => setExtensionConnected(true)} showNotice={showNotice} showError={showError} />
        <SignInMethodDialog />
        <FaceIdentityQuestion />
        <GpuSettingsUpkeep />
        <MultistreamUpkeep />
        <ResultsUpkeep />
        <TutorialWelcome onStart={() => openTutorial("getting_started")} />
      </div>
      </MainUpdater>
    </ShellContext.Provider>
  );
}

function PageBody(props: { page: PageId; tab: ConfigurationTab; tutorialArticle: string | null }) {
  const interruptedUploads = useUploadSnapshot().interruptedAtLoad;
  const shell = useShell();
  switch (props.page) {
    case "dashboard":
      return <DashboardPage interruptedUploads={interruptedUploads} onOpenYoutubeVerification={() => openYouTubeSessionLogin(shell)} />;
    case "multistream":
      return <MultistreamPage />;
    case "multistream-results":
      return <ResultsPage />;
    case "upload":
      return <UploadPage />;
    case "tutorial":
      return <TutorialPage articleId={props.tutorialArticle} />;
    case "history":
      return <HistoryPage />;
    case "configuration":
      return <ConfigurationPage tab={props.tab} />;
    case "account":
      return <AccountPage />;
    case "whatsnew":
      return <WhatsNewRoute />;
  }
}
