// The main window's updater with its dialog, fed by the dashboard queue's work state.
import { useCallback, type ReactNode } from "react";
import { useDashboardSnapshot } from "../../common/queue/dashboardRuntime";
import { useMultistreamWorkRunning } from "../../multistream/parties/multistreamWork";
import { useResultsBusy } from "../../multistream/results/resultsStore";
import { useUploadSnapshot } from "../../publish/uploadRuntime";
import { useGpuPanel } from "../../configuration/gpuPanelStore";
import { useShell } from "../../common/shellContext";
import { UpdaterProvider } from "../../common/updater";
import { UpdateDialog } from "../../updates/UpdateViews";
import { useLanguage } from "../../common/language";
import { translateText } from "../../common/translator";

export function MainUpdater({ children }: { children?: ReactNode }) {
  const { engine } = useDashboardSnapshot();
  const { version, onHostEvent, showNotice } = useShell();
  const multistreamBusy = useMultistreamWorkRunning();
  // A Quality Gate check or a merge of the multi-stream results is work in progress too.
  const resultsBusy = useResultsBusy();
  // An upload on its way and a GPU tool being installed keep the program busy too (the host
  // refuses to apply meanwhile).
  const uploading = useUploadSnapshot().items.some((item) => item.status === "uploading" || item.status === "processing");
  const installing = useGpuPanel().busy !== null;
  const busy = engine.busy || multistreamBusy || resultsBusy || uploading || installing;
  // The system's confirmation box lies outside the page, so its question is translated here.
  const { language } = useLanguage();
  const confirm = useCallback((text: string) => window.confirm(translateText(text, language)), [language]);
  return (
    <UpdaterProvider processingActive={busy} showNotice={showNotice} version={version} onHostEvent={onHostEvent} confirm={confirm}>
      {children}
      <UpdateDialog />
    </UpdaterProvider>
  );
}
