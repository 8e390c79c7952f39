// The dashboard's source form as the shell holds it, filled by deep links and dropped files.
import { useCallback, useRef, useState } from "react";
import type { SettingsFieldSetter } from "../../common/jobOptions";
import type { PageId } from "../../common/pageIds";
import type { DashboardInput } from "../../common/shellContext";
import { setExtensionConnected } from "../../common/ExtensionGuide";
import { applyDeepLinkBatch, pickDroppedVideo } from "./intake";

export function useDashboardIntake(shell: {
  openPage(page: PageId): void;
  setSettingsField: SettingsFieldSetter;
  showNotice(text: string): void;
  showError(text: string | null): void;
}) {
  const { openPage, setSettingsField, showNotice, showError } = shell;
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
      showError(null);
      showNotice(result.notice);
    },
    [openPage, setDashboardInput, setSettingsField, showNotice, showError],
  );

  const acceptDrop = useCallback(
    (paths: readonly unknown[]) => {
      const outcome = pickDroppedVideo(paths);
      if (!outcome) return;
      if ("error" in outcome) {
        showError(outcome.error);
        return;
      }
      setDashboardInput((input) => ({ ...input, sourceKind: "local", localFile: outcome.path }));
      showError(null);
      openPage("dashboard");
      showNotice(outcome.notice);
    },
    [openPage, setDashboardInput, showNotice, showError],
  );

  return { dashboardInput, setDashboardInput, applyDeepLinks, acceptDrop };
}
