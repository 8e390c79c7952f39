// What the application shell offers to every page of the main window: page switching, the two
// status lines, the confirmation dialog, the settings, and the answers read at start-up.
import { createContext, useContext } from "react";
import type { ConfirmRequest } from "./ConfirmDialog";
import type { CorrectionFields } from "./corrections";
import type { SettingsFieldSetter, StoredJobOptions } from "./jobOptions";
import type { OnHostEvent } from "../host";
import type { ConfigurationTab, PageId } from "./pageIds";

export interface DependencyStatus {
  worker: boolean;
  ffmpeg: boolean;
  ffprobe: boolean;
  speech_model: boolean;
  writable_directories: boolean;
  development_mode: boolean;
}

export const NO_DEPENDENCIES: DependencyStatus = {
  worker: false,
  ffmpeg: false,
  ffprobe: false,
  speech_model: false,
  writable_directories: false,
  development_mode: false,
};

export function engineReady(status: DependencyStatus): boolean {
  return status.worker && status.ffmpeg && status.ffprobe && status.writable_directories;
}

export interface OutputDirectories {
  download_dir: string;
  render_dir: string;
}

/** The parts of the GPU tools answer the shell reads (the GPU panel reads the rest). */
export interface GpuToolsAnswer {
  gpu?: { available?: boolean; name?: string } | null;
  all_ready?: boolean;
  diagnostics?: {
    gpu?: { available?: boolean; name?: string; utilization?: number } | null;
    speech_backend?: string;
    disk_free_bytes?: number;
    [field: string]: unknown;
  } | null;
  [field: string]: unknown;
}

/** What the dashboard's source form holds before the dashboard itself reads it. */
export interface DashboardInput {
  /** The source tab chosen last; kept while other pages show. */
  sourceKind: "url" | "playlist" | "local";
  addresses: string;
  localFile: string;
  /** Bumped when the last probe of source quality must be forgotten. */
  probeGeneration: number;
}

export type ContentRightsAsker = "dashboard" | "multistream";

export interface ShellApi {
  page: PageId;
  openPage(page: PageId): void;
  configurationTab: ConfigurationTab;
  openConfigurationTab(tab: ConfigurationTab): void;
  showError(text: string | null): void;
  showNotice(text: string): void;
  askConfirmation(request: ConfirmRequest): void;
  openTutorial(articleId: string): void;
  requireContentRights(asker: ContentRightsAsker): void;
  /** Registers the form a page submits again once content rights are acknowledged. */
  setContentRightsResubmit(asker: ContentRightsAsker, submit: (() => void) | null): void;
  settings: StoredJobOptions;
  setSettingsField: SettingsFieldSetter;
  replaceSettings(settings: StoredJobOptions): void;
  dashboardInput: DashboardInput;
  setDashboardInput(update: (input: DashboardInput) => DashboardInput): void;
  dependencyStatus: DependencyStatus;
  outputDirectories: OutputDirectories;
  gpuTools: GpuToolsAnswer | null;
  setGpuTools(answer: GpuToolsAnswer | null): void;
  version: string;
  /** Hears a host event that the shell listens to for the page's life; returns the unsubscribe. */
  onHostEvent: OnHostEvent;
  /** Records a correction; a failed write is shown and kept for a later retry. */
  recordCorrection(fields: CorrectionFields): boolean;
  pendingCorrections: number;
  retryPendingCorrections(): void;
  clearPendingCorrections(): void;
}

export const ShellContext = createContext<ShellApi | null>(null);

export function useShell(): ShellApi {
  const shell = useContext(ShellContext);
  if (!shell) throw new Error("Shell belum tersedia.");
  return shell;
}
