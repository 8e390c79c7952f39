// The main window's updater with its dialog, fed by the dashboard queue's work state.
import type { ReactNode } from "react";
import { useDashboardSnapshot } from "../../dashboard/dashboardRuntime";
import { useMultistreamWorkRunning } from "../../multistream/parties/multistreamWork";
import { useShell } from "../ShellContext";
import { UpdaterProvider } from "./updater";
import { UpdateDialog } from "./UpdateViews";

export function MainUpdater({ children }: { children?: ReactNode }) {
  const { engine } = useDashboardSnapshot();
  const { version, onHostEvent, showNotice } = useShell();
  const multistreamBusy = useMultistreamWorkRunning();
  return (
    <UpdaterProvider processingActive={engine.busy || multistreamBusy} showNotice={showNotice} version={version} onHostEvent={onHostEvent}>
      {children}
      <UpdateDialog />
    </UpdaterProvider>
  );
}
