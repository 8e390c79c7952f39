// The face-identity question of the running job, shown by the main window over whichever page
// is open: the worker waits for the answer while its countdown runs.
import { useCallback } from "react";
import { dashboardStore, useDashboardSnapshot } from "../common/queue/dashboardRuntime";
import { FaceIdentityDialog } from "./FaceIdentityDialog";

export function FaceIdentityQuestion() {
  const { decision } = useDashboardSnapshot();
  const store = dashboardStore();
  const tick = useCallback(() => void store.tickDecision(), [store]);
  if (!decision) return null;
  return <FaceIdentityDialog decision={decision} onTick={tick} onChoose={(choice) => void store.submitAnalysisChoice(choice)} />;
}
