import { requireBridge, shellBridge } from "./bridge";
import type { HostInvoke } from "./commands";
import { fromBridgeRejection, isHostError } from "./errors";

export type CommandArgs = Record<string, unknown>;

export interface HostEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type EventHandler<T = unknown> = (event: HostEvent<T>) => void;

// Stops local delivery at once, then unregisters the listener with the shell. Calling it again
// does nothing; it never rejects (a page that goes away cannot do anything about a failure).
export type UnlistenFn = () => Promise<void>;

/** True when the page runs inside the program's shell. */
export function isInsideShell(): boolean {
  return shellBridge()?.isInsideShell === true;
}

/**
 * Calls a named command or shell operation (snake_case name, camelCase arguments). Resolves with
 * the JSON result and rejects with a HostError (the program's message and code, ./errors.ts), or
 * with the text of a failure of the channel itself. The host's commands go through the typed
 * `invoke` below; this untyped form is for the shell's plugin operations in this folder.
 */
export function invokeShell<T = unknown>(command: string, args: CommandArgs = {}): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    try {
      const bridge = requireBridge(command);
      Promise.resolve(bridge.invoke(command, args)).then(
        (value) => resolve(value as T),
        (rejection: unknown) => reject(fromBridgeRejection(rejection)),
      );
    } catch (error) {
      reject(error);
    }
  });
}

/** Calls one of the host's commands, its name and arguments checked against web/host/commands.ts. */
export const invoke: HostInvoke = (command, ...args) => invokeShell(command, args[0] ?? {});

/**
 * Listens to a host or window event. Without a target the handler hears the event from every
 * source; a target restricts it to the window with that label.
 */
export async function listen<T = unknown>(event: string, handler: EventHandler<T>, target?: string): Promise<UnlistenFn> {
  const bridge = requireBridge("plugin:event|listen");
  const handlerId = bridge.transformCallback(handler as (value: never) => void);
  let eventId: unknown;
  try {
    const args: CommandArgs = target === undefined ? { event, handler: handlerId } : { event, target, handler: handlerId };
    eventId = await bridge.invoke("plugin:event|listen", args);
  } catch (error) {
    bridge.unregisterCallback(handlerId);
    throw fromBridgeRejection(error);
  }
  let active = true;
  return async () => {
    if (!active) return;
    active = false;
    bridge.unregisterCallback(handlerId);
    try {
      await bridge.invoke("plugin:event|unlisten", { event, eventId });
    } catch {
      // The listener is gone locally; the shell drops its side with the page.
    }
  };
}

/** Sends a window event that every listener in every window (and the host) hears. */
export function emit(event: string, payload?: unknown): Promise<void> {
  return invokeShell<void>("plugin:event|emit", { event, payload });
}

/**
 * The address under which the shell serves a local file: the local-file origin, "/" and the
 * whole path encoded as one component. Outside the shell there is no such origin and the
 * address stays relative (the picture or video then simply does not load).
 */
export function localFileAddress(path: string): string {
  const bridge = shellBridge();
  return bridge ? bridge.localFileAddress(path) : `/${encodeURIComponent(path)}`;
}

/** True when a call failed because this build of the program has no such command yet. */
export function isMissingCommand(error: unknown): boolean {
  return isHostError(error, "command_not_found");
}
