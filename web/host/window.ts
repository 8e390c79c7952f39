import { shellBridge } from "./bridge";
import { invokeShell } from "./core";

/** A window of the program, known by its label ("main", "splash", "editor-…"). */
export interface ShellWindow {
  readonly label: string;
}

/** The window this page is shown in; outside the shell its label is empty. */
export function currentWindow(): ShellWindow {
  return { label: shellBridge()?.currentWindow?.label ?? "" };
}

/** Asks the shell for its windows and returns the one with this label, or null. */
export async function windowByLabel(label: string): Promise<ShellWindow | null> {
  const labels = await invokeShell<string[]>("plugin:window|get_all_windows");
  return Array.isArray(labels) && labels.includes(label) ? { label } : null;
}

export function maximize(window: ShellWindow): Promise<void> {
  return invokeShell<void>("plugin:window|maximize", { label: window.label });
}

export function show(window: ShellWindow): Promise<void> {
  return invokeShell<void>("plugin:window|show", { label: window.label });
}

export function close(window: ShellWindow): Promise<void> {
  return invokeShell<void>("plugin:window|close", { label: window.label });
}
