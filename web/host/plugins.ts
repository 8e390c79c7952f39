// Bindings of the shell's plugin operations that the interface uses. No application is ever
// chosen: the desktop's default application opens every address and path.
import { requireBridge } from "./bridge";
import { invokeShell, listen, type UnlistenFn } from "./core";
import { HostChannel } from "./channel";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
  multiple?: boolean;
  directory?: boolean;
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export type DragMode = "copy" | "move";

export const DEEP_LINK_EVENT = "deep-link://new-url";

/** Files dropped on the window; the payload carries the dropped paths. */
export const FILE_DROP_EVENT = "drag-drop://drop";

/** The program's version string. */
export function appVersion(): Promise<string> {
  return invokeShell<string>("plugin:app|version");
}

/** Starts dragging files out of the window; the drag's progress messages are not read. */
export async function startFileDrag(item: string[], icon: string, mode?: DragMode): Promise<void> {
  requireBridge("plugin:drag|start_drag");
  const onEvent = new HostChannel();
  const args: Record<string, unknown> = { item, image: icon, onEvent: onEvent.id };
  if (mode !== undefined) args.mode = mode;
  await invokeShell<void>("plugin:drag|start_drag", args);
}

/** The open dialog: a path, a list of paths, or null when cancelled. */
export function pickFiles(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invokeShell<string | string[] | null>("plugin:dialog|open", { options: Object.freeze({ ...options }) });
}

/** The save dialog: the chosen path or null. */
export function pickSavePath(options: SaveDialogOptions = {}): Promise<string | null> {
  return invokeShell<string | null>("plugin:dialog|save", { options: Object.freeze({ ...options }) });
}

/** The deep-link addresses the program was started with, or null. */
export function currentDeepLinks(): Promise<string[] | null> {
  return invokeShell<string[] | null>("plugin:deep-link|get_current");
}

/** Deep links that arrive while the program runs; the handler gets the list of addresses. */
export function onDeepLink(handler: (urls: string[]) => void): Promise<UnlistenFn> {
  return listen<string[]>(DEEP_LINK_EVENT, (event) => handler(event.payload));
}

/** Opens an address (mailto, tel, http, https) in the default application. */
export function openUrl(url: string): Promise<void> {
  return invokeShell<void>("plugin:opener|open_url", { url });
}

/** Opens a file or folder with its default application. */
export function openWithDefaultApp(path: string): Promise<void> {
  return invokeShell<void>("plugin:opener|open_path", { path });
}

/** Opens the file manager with the items selected. */
export function revealInFileManager(paths: string | string[]): Promise<void> {
  return invokeShell<void>("plugin:opener|reveal_item_in_dir", { paths: Array.isArray(paths) ? paths : [paths] });
}

/** Files dropped on the window: the handler gets the dropped paths (possibly none). */
export function onFileDrop(handler: (paths: string[]) => void): Promise<UnlistenFn> {
  return listen<unknown>(FILE_DROP_EVENT, (event) => {
    const payload = event.payload;
    const paths = Array.isArray(payload) ? payload : (payload as { paths?: unknown } | null)?.paths;
    handler(Array.isArray(paths) ? paths.filter((path): path is string => typeof path === "string") : []);
  });
}
