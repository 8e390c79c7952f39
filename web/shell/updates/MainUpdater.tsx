// The main window's updater with its dialog, fed by the dashboard queue's work state.
import type { ReactNode } from "react";
import { useDashboardSnapshot } from "../../dashboard/dashboardRuntime";
import { useResultsBusy } from "../../multistream/results/resultsStore";
import { useShell } from "../ShellContext";
import { UpdaterProvider } from "./updater";
import { UpdateDialog } from "./UpdateViews";

export function MainUpdater({ children }: { children?: ReactNode }) {
  const { engine } = useDashboardSnapshot();
  // A Quality Gate check or a merge of the multi-stream results is work in progress too.
  const busy = useResultsBusy() || engine.busy;
  const { version, onHostEvent, showNotice } = useShell();
  return (
    <UpdaterProvider processingActive={busy} showNotice={showNotice} version={version} onHostEvent={onHostEvent}>
      {children}
      <UpdateDialog />
    </UpdaterProvider>
  );
}
