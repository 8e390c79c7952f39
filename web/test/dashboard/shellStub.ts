// A shell context for rendering the dashboard page on its own (tests only): every action is a
// no-op unless the test passes its own.
import { listen } from "../../host";
import { defaultSettings } from "../../common/jobOptions";
import { NO_DEPENDENCIES, type DashboardInput, type ShellApi } from "../../common/shellContext";

export function stubShell(
  input: DashboardInput,
  setInput: (update: (i: DashboardInput) => DashboardInput) => void,
  overrides: Partial<ShellApi> = {},
): ShellApi {
  return {
    page: "dashboard",
    openPage: () => {},
    configurationTab: "all",
    openConfigurationTab: () => {},
    showError: () => {},
    showNotice: () => {},
    askConfirmation: () => {},
    openTutorial: () => {},
    requireContentRights: () => {},
    setContentRightsResubmit: () => {},
    settings: defaultSettings(),
    setSettingsField: () => {},
    replaceSettings: () => {},
    dashboardInput: input,
    setDashboardInput: (update: (i: DashboardInput) => DashboardInput) => setInput(update),
    dependencyStatus: NO_DEPENDENCIES,
    outputDirectories: { download_dir: "", render_dir: "" },
    gpuTools: null,
    setGpuTools: () => {},
    version: "2.0.3",
    onHostEvent: (event: string, handler: never) => {
      void listen(event, handler);
      return () => {};
    },
    recordCorrection: () => true,
    pendingCorrections: 0,
    retryPendingCorrections: () => {},
    clearPendingCorrections: () => {},
    ...overrides,
  } as unknown as ShellApi;
}
