// The interface's only way to the host: commands, events, local files, windows and the shell's
// plugin operations.
export { isInsideShell, invoke, isMissingCommand, listen, emit, localFileAddress } from "./core";
export { storedPictureAddress } from "./storedPicture";
export { HostError, HOST_ERROR_CODES, hostErrorCode, isHostError, WORKER_FAILURE_CODES, workerFailureCode } from "./errors";
export type { HostErrorCode, WorkerFailureCode } from "./errors";
export type { CommandArgs, HostEvent, EventHandler, UnlistenFn } from "./core";
export { HOST_EVENTS } from "./events";
export { PREFETCH_FAILURE_CODES, isPrefetchActionCode, prefetchFailureKind } from "./prefetchFailures";
export type { PrefetchActionCode, PrefetchFailureCode } from "./prefetchFailures";
export type { HostEventName, HostEventPayload, OnHostEvent } from "./events";
export { HOST_COMMANDS, PENDING_COMMANDS, PENDING_REASON, hostHas, needsCommand } from "./commands";
export type { ArgumentKind, CommandName, HostInvoke, ArgsOf, ResultOf } from "./commands";
export { currentWindow, windowByLabel, maximize, show, close } from "./window";
export type { ShellWindow } from "./window";
export { HostChannel } from "./channel";
export {
  appVersion,
  startFileDrag,
  pickFiles,
  pickSavePath,
  currentDeepLinks,
  onDeepLink,
  openUrl,
  openWithDefaultApp,
  revealInFileManager,
  onFileDrop,
  DEEP_LINK_EVENT,
  FILE_DROP_EVENT,
} from "./plugins";
export type { OpenDialogOptions, SaveDialogOptions, DialogFilter, DragMode } from "./plugins";
export { parseDeepLink } from "./deepLink";
export type { DeepLinkRequest, RenderQuality } from "./deepLink";
