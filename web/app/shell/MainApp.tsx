// The main window's frame: the sidebar, the page header, help links, the status lines every page
// writes to, the dialogs with their keyboard rules, and the shell services pages reach through
// `ShellContext`. Its start-up work, host events, intake and upkeep live in the modules beside it.
import { useCallback, useMemo, useRef, useState } from "react";
import { ConfirmDialog, type ConfirmRequest } from "../../common/ConfirmDialog";
import { loadSettings, withSettingsField, type SettingsFieldSetter, type StoredJobOptions } from "../../common/jobOptions";
import { useLanguage } from "../../common/language";
import { ModalLayerProvider } from "../../common/modal";
import { STORAGE_KEYS, WRITE_DELAY, usePersistedValue, readStored, storeText } from "../../common/storage";
import { usePageTranslation } from "../../common/translator";
import { ShellContext, type ContentRightsAsker, type ShellApi } from "../../common/shellContext";
import { ExtensionGuideDialog, setExtensionConnected, useExtensionConnected, useExtensionReminder } from "../../common/ExtensionGuide";
import { useIdentity } from "../../common/identityStore";
import { useDashboardSnapshot } from "../../common/queue/dashboardRuntime";
import { useResultsBindings } from "../../common/results/resultsRuntime";
import { GpuSettingsUpkeep } from "../../configuration/gpuUpkeep";
import { TutorialWelcome } from "../../tutorials/WelcomeDialog";
import { FaceIdentityQuestion } from "../../dashboard/FaceIdentityQuestion";
import { SignInMethodDialog } from "../../account/AccountPage";
import { PublishPickerDialog } from "../../publish/PublishDialogs";
import { useUploadBindings, useUploadSnapshot } from "../../publish/uploadRuntime";
import { MultistreamUpkeep } from "../../multistream/MultistreamUpkeep";
import { ResultsUpkeep } from "../../multistream/results/ResultsUpkeep";
import { ContentRightsDialog } from "./ContentRightsDialog";
import { useDashboardIntake } from "./dashboardIntake";
import { GpuSetupCard } from "./GpuSetupCard";
import { HelpLinks, helpLinksFor } from "./HelpLinks";
import { useHostEventRelay } from "./hostEvents";
import { MainUpdater } from "./MainUpdater";
import { PageBody } from "./PageBody";
import { usePageNavigation } from "./pageNavigation";
import { pageInfo } from "./pages";
import { usePendingCorrections } from "./pendingCorrections";
import { FloatingProcessingIndicator, ProcessingIndicator } from "./ProcessingIndicator";
import { Sidebar, type SidebarProps } from "./Sidebar";
import { useStartup } from "./startup";
import { StatusLines, useNotice } from "./StatusLines";
import { usePageRestartNotice } from "./pageRestart";
import { useEditorDecisions } from "./useEditorDecisions";
import { useWindowUpkeep } from "./windowUpkeep";
import { workFromQueue } from "./workStatus";

export const QUEUE_SCROLL_DELAY_MS = 80;

const isRetention = (value: unknown) => typeof value === "number" && Number.isFinite(value) && value >= 1 && value <= 365;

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

  const {
    page,
    openPage,
    configurationTab,
    openConfigurationTab,
    submenuOpen,
    setSubmenuOpen,
    setTutorialArticle,
    tutorialArticle,
    openTutorial,
  } = usePageNavigation();

  // Status lines.
  const [error, setError] = useState<string | null>(null);
  const notice = useNotice();
  const showNotice = notice.show;
  const showError = useCallback((text: string | null) => setError(text), []);
  const [confirmRequest, setConfirmRequest] = useState<ConfirmRequest | null>(null);

  // Settings, bound to local storage.
  const [settings, setSettings] = useState<StoredJobOptions>(loadSettings);
  usePersistedValue(STORAGE_KEYS.settings, settings, WRITE_DELAY);
  const setSettingsField = useCallback<SettingsFieldSetter>(
    (field, value) => setSettings((current) => withSettingsField(current, field, value)),
    [],
  );

  const extensionConnected = useExtensionConnected();
  const [retention] = useState(() => readStored(STORAGE_KEYS.retention, 7, isRetention));
  const [renderOutputDir] = useState(() => readStored(STORAGE_KEYS.renderOutputDir, ""));
  const [gpuCardDismissed, setGpuCardDismissed] = useState(() => readStored(STORAGE_KEYS.gpuOnboardingDismissed, false));

  // Content rights.
  const [contentRights, setContentRights] = useState<ContentRightsAsker | null>(null);
  const resubmit = useRef(new Map<ContentRightsAsker, () => void>());

  const {
    pendingCorrections,
    correctionsBanner,
    setCorrectionsBanner,
    recordCorrection,
    retryPendingCorrections,
    clearPendingCorrections,
  } = usePendingCorrections({ showNotice, showError });
  const { subscribers, onHostEvent } = useHostEventRelay();
  const { dashboardInput, setDashboardInput, applyDeepLinks, acceptDrop } = useDashboardIntake({
    openPage,
    setSettingsField,
    showNotice,
    showError,
  });
  const { dependencyStatus, outputDirectories, gpuTools, setGpuTools, version } = useStartup({
    subscribers,
    applyDeepLinks,
    acceptDrop,
    showError,
  });
  useWindowUpkeep({ page, retention, renderOutputDir, language, showNotice, showError, onHostEvent });
  usePageRestartNotice(showError);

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
  const showGpuCard = page === "dashboard" && gpuTools?.gpu?.available === true && gpuTools.all_ready === false && !gpuCardDismissed;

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
              floating={
                <FloatingProcessingIndicator
                  header={headerRef}
                  page={page}
                  localSource={dashboardInput.sourceKind === "local"}
                  onShowQueue={showQueue}
                />
              }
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
                <ProcessingIndicator localSource={dashboardInput.sourceKind === "local"} />
              </header>
              <HelpLinks links={helpLinks} onOpen={openTutorial} />
              <StatusLines
                correctionsBanner={correctionsBanner}
                pendingCorrections={pendingCorrections}
                onRetryCorrections={retryPendingCorrections}
                onCloseCorrectionsBanner={() => setCorrectionsBanner(null)}
                error={error}
                onCloseError={() => setError(null)}
                notice={notice.text}
                onCloseNotice={() => showNotice("")}
                onHoldNotice={notice.hold}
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
