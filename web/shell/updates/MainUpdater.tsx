// The main window's updater with its dialog, fed by the dashboard queue's work state.
import type { ReactNode } from "react";
import { useDashboardSnapshot } from "../../dashboard/dashboardRuntime";
import { useMultistreamWorkRunning } from "../../multistream/parties/multistreamWork";
import { useResultsBusy } from "../../multistream/results/resultsStore";
import { useShell } from "../ShellContext";
import { UpdaterProvider } from "./updater";
import { UpdateDialog } from "./UpdateViews";

export function MainUpdater({ children }: { children?: ReactNode }) {
  const { engine } = useDashboardSnapshot();
  const { version, onHostEvent, showNotice } = useShell();
  const multistreamBusy = useMultistreamWorkRunning();
  // A Quality Gate check or a merge of the multi-stream results is work in progress too.
  const resultsBusy = useResultsBusy();
  const busy = engine.busy || multistreamBusy || resultsBusy;
  return (
    <UpdaterProvider processingActive={busy} showNotice={showNotice} version={version} onHostEvent={onHostEvent}>
      {children}
      <UpdateDialog />
    </UpdaterProvider>
  );
}
