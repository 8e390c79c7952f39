// The main window's updater with its dialog, fed by the dashboard queue's work state.
import type { ReactNode } from "react";
import { useDashboardSnapshot } from "../../dashboard/dashboardRuntime";
import { useShell } from "../ShellContext";
import { UpdaterProvider } from "./updater";
import { UpdateDialog } from "./UpdateViews";

export function MainUpdater({ children }: { children?: ReactNode }) {
  const { engine } = useDashboardSnapshot();
  const { version, onHostEvent, showNotice } = useShell();
  return (
    <UpdaterProvider processingActive={engine.busy} showNotice={showNotice} version={version} onHostEvent={onHostEvent}>
      {children}
      <UpdateDialog />
    </UpdaterProvider>
  );
}
