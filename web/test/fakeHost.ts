// A stand-in for the program's shell in interface tests: scripted command answers by name, an
// event bus that delivers to the page's listeners, and a record of every call. Installed as the
// page's shell bridge, so the code under test runs exactly as inside the program.
import type { ShellBridge } from "../host/bridge";
import { HOST_COMMANDS, setLandedForTests, type PendingCommandName } from "../host/commands";
import type { HostErrorCode } from "../host/errors";

// Any answer value: `{}` is every value but null and undefined, which are named beside it.
// eslint-disable-next-line @typescript-eslint/no-empty-object-type
export type Answer = ((args: Record<string, unknown>) => unknown) | {} | null | undefined;

export interface RecordedCall {
  command: string;
  args: Record<string, unknown>;
}

interface Listener {
  eventId: number;
  event: string;
  target?: string;
  handler: number;
}

export interface FakeHostOptions {
  /** Label of the window the page is in. */
  label?: string;
  /** Labels the shell reports for "plugin:window|get_all_windows". */
  windows?: string[];
  /**
   * Answers by command name: a value, or a function of the arguments (which may throw or return a
   * promise). Only commands of the host's list (web/host/commands.ts) and the shell's own
   * operations are answered; any other is refused as the program's dispatcher refuses it.
   */
  answers?: Record<string, Answer>;
  /** Pending commands this host pretends to have already, for tests of their use. */
  landed?: PendingCommandName[];
}

/**
 * Thrown (as a rejection) by a scripted answer: the command fails with this error value. A text
 * is the host's message with the generic code, as the bridge hands it over; `code` gives another
 * of the host's codes (web/host/errors.ts).
 */
export class Refusal {
  readonly value: unknown;
  constructor(value: unknown, code?: HostErrorCode) {
    this.value = typeof value === "string" ? bridgeRejection(value, code ?? "failed") : value;
  }
}

/** What the bridge rejects with for a host answer's error (src/shell/host_bridge_script.cpp). */
export function bridgeRejection(message: string, code: HostErrorCode): { message: string; code: HostErrorCode } {
  return { message, code };
}

export class FakeHost {
  readonly calls: RecordedCall[] = [];
  readonly bridge: ShellBridge;
  windows: string[];
  private answers: Record<string, Answer>;
  private callbacks = new Map<number, { fn: (value: unknown) => void; once: boolean }>();
  private listeners: Listener[] = [];
  private nextCallback = 1;
  private nextEventId = 1;
  private readonly landed: readonly string[];

  constructor(options: FakeHostOptions = {}) {
    this.windows = options.windows ?? ["main", "splash"];
    this.answers = { ...options.answers };
    this.landed = options.landed ?? [];
    this.bridge = {
      invoke: (command, args = {}) => this.handle(command, args),
      transformCallback: (fn, once = false) => {
        const id = this.nextCallback++;
        this.callbacks.set(id, { fn: fn as (value: unknown) => void, once });
        return id;
      },
      unregisterCallback: (id) => {
        this.callbacks.delete(id);
      },
      runCallback: (id, value) => this.runCallback(id, value),
      localFileAddress: (path) => `http://localfile.localhost/${encodeURIComponent(path)}`,
      currentWindow: { label: options.label ?? "main" },
      isInsideShell: true,
    };
  }

  /** Sets or replaces the answer of a command. */
  answer(command: string, answer: Answer): void {
    this.answers[command] = answer;
  }

  /** Calls of one command, in order. */
  callsOf(command: string): Record<string, unknown>[] {
    return this.calls.filter((call) => call.command === command).map((call) => call.args);
  }

  /** Command names in call order. */
  commandNames(): string[] {
    return this.calls.map((call) => call.command);
  }

  /** Events the page currently listens to. */
  listenedEvents(): string[] {
    return this.listeners.map((listener) => listener.event);
  }

  /** Number of callbacks the page has registered and not yet unregistered. */
  registeredCallbacks(): number {
    return this.callbacks.size;
  }

  /**
   * Delivers an event from the host as the shell would: to every listener of the name whose
   * target is absent or equals the source window's label.
   */
  emit(event: string, payload?: unknown, source?: string): void {
    for (const listener of [...this.listeners]) {
      if (listener.event !== event) continue;
      if (listener.target !== undefined && listener.target !== source) continue;
      this.runCallback(listener.handler, { event, id: listener.eventId, payload });
    }
  }

  runCallback(id: number, value: unknown): void {
    const callback = this.callbacks.get(id);
    if (!callback) return;
    if (callback.once) this.callbacks.delete(id);
    callback.fn(value);
  }

  install(): this {
    window.__TARVONI_SHELL__ = this.bridge;
    setLandedForTests(this.landed);
    return this;
  }

  uninstall(): void {
    if (window.__TARVONI_SHELL__ !== this.bridge) return;
    delete window.__TARVONI_SHELL__;
    setLandedForTests([]);
  }

  /** Whether the program's host would have a row for this name. */
  private hasCommand(command: string): boolean {
    return command.startsWith("plugin:") || Object.hasOwn(HOST_COMMANDS, command) || this.landed.includes(command);
  }

  // A scripted answer wins; otherwise the shell's own operations behave as in the program.
  private async handle(command: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ command, args });
    if (!this.hasCommand(command)) throw bridgeRejection(`Command ${command} not found`, "command_not_found");
    if (command in this.answers) {
      const answer = this.answers[command];
      const value = typeof answer === "function" ? await (answer as (a: Record<string, unknown>) => unknown)(args) : answer;
      if (value instanceof Refusal) throw value.value;
      return value;
    }
    switch (command) {
      case "plugin:event|listen": {
        const listener: Listener = { eventId: this.nextEventId++, event: String(args.event), handler: Number(args.handler) };
        if (typeof args.target === "string") listener.target = args.target;
        this.listeners.push(listener);
        return listener.eventId;
      }
      case "plugin:event|unlisten":
        this.listeners = this.listeners.filter((l) => !(l.event === args.event && l.eventId === args.eventId));
        return null;
      case "plugin:event|emit":
        this.emit(String(args.event), args.payload, this.bridge.currentWindow.label);
        return null;
      case "plugin:window|get_all_windows":
        return [...this.windows];
      case "plugin:window|show":
      case "plugin:window|maximize":
      case "plugin:window|close":
        return null;
      default:
        throw bridgeRejection(`Command ${command} not found`, "command_not_found");
    }
  }
}

/** Creates a fake host and installs it as the page's shell bridge. */
export function installFakeHost(options: FakeHostOptions = {}): FakeHost {
  return new FakeHost(options).install();
}
