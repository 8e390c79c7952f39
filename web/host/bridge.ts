// The object the program's shell injects into every page it serves. Only the host layer in this
// folder touches it; the rest of the interface goes through the operations exported here.

export interface ShellBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  transformCallback(callback: (value: never) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
  runCallback(id: number, value: unknown): void;
  localFileAddress(path: string): string;
  currentWindow: { label: string };
  isInsideShell: true;
}

declare global {
  interface Window {
    __TARVONI_SHELL__?: ShellBridge;
  }
}

export function shellBridge(): ShellBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__TARVONI_SHELL__;
}

export function outsideShellMessage(command: string): string {
  return `Tarvoni tidak berjalan di dalam aplikasi: perintah "${command}" tidak tersedia.`;
}

// The bridge, or a rejection that says the page runs outside the program.
export function requireBridge(command: string): ShellBridge {
  const bridge = shellBridge();
  if (!bridge) throw outsideShellMessage(command);
  return bridge;
}
