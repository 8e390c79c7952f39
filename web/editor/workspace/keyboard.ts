// The Edit Workspace's keyboard: which action a key press asks for. One window-wide handler
// turns the action into state changes (EditWorkspace).
import type { EditMode } from "../edit/types";
import { toolForNumber, type ToolId } from "./tools";

export type KeyAction =
  | { kind: "close" }
  | { kind: "undo" }
  | { kind: "redo" }
  | { kind: "save-draft" }
  | { kind: "render" }
  | { kind: "tool"; tool: ToolId }
  | { kind: "play-pause" }
  | { kind: "pause" }
  | { kind: "nudge"; seconds: number }
  | { kind: "frame"; direction: -1 | 1; second: boolean }
  | { kind: "edit-point"; direction: -1 | 1 }
  | { kind: "set-edge"; edge: "start" | "end" }
  | { kind: "go-edge"; edge: "start" | "end" }
  | { kind: "crop-keyframe" }
  | { kind: "cut-view" }
  | { kind: "zoom"; factor: number }
  | { kind: "zoom-whole" }
  | { kind: "shortcuts" };

export interface KeyInput {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  defaultPrevented: boolean;
  /** The focus is in a text field, a choice list, a text area or editable content. */
  typing: boolean;
}

export function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  if (target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  if (target instanceof HTMLInputElement) {
    return !["button", "checkbox", "radio", "range", "submit", "reset", "color", "file"].includes(target.type);
  }
  return false;
}

/** The action of a key press, or null when the editor ignores it. */
export function keyAction(input: KeyInput, mode: EditMode, hasContext: boolean): KeyAction | null {
  const command = input.ctrlKey || input.metaKey;
  const lower = input.key.length === 1 ? input.key.toLowerCase() : input.key;
  if (input.key === "Escape") return { kind: "close" };
  if (command && !input.altKey) {
    if (lower === "z") return input.shiftKey ? { kind: "redo" } : { kind: "undo" };
    if (lower === "y") return { kind: "redo" };
    if (lower === "s") return { kind: "save-draft" };
    if (input.key === "Enter") return { kind: "render" };
  }
  if (input.defaultPrevented || command || input.altKey || !hasContext || input.typing) return null;
  if (/^[1-9]$/.test(input.key)) {
    const tool = toolForNumber(mode, Number(input.key));
    return tool ? { kind: "tool", tool } : null;
  }
  const key = input.shiftKey && input.key === "/" ? "?" : lower;
  switch (key) {
    case " ":
      return { kind: "play-pause" };
    case "k":
      return { kind: "pause" };
    case "j":
      return { kind: "nudge", seconds: -1 };
    case "l":
      return { kind: "nudge", seconds: 1 };
    case "ArrowLeft":
      return { kind: "frame", direction: -1, second: input.shiftKey };
    case "ArrowRight":
      return { kind: "frame", direction: 1, second: input.shiftKey };
    case "ArrowUp":
      return { kind: "edit-point", direction: -1 };
    case "ArrowDown":
      return { kind: "edit-point", direction: 1 };
    case "i":
      return input.shiftKey ? { kind: "go-edge", edge: "start" } : { kind: "set-edge", edge: "start" };
    case "o":
      return input.shiftKey ? { kind: "go-edge", edge: "end" } : { kind: "set-edge", edge: "end" };
    case "m":
      return { kind: "crop-keyframe" };
    case "c":
      return { kind: "cut-view" };
    case "Home":
      return { kind: "go-edge", edge: "start" };
    case "End":
      return { kind: "go-edge", edge: "end" };
    case "=":
    case "+":
      return { kind: "zoom", factor: 1.5 };
    case "-":
      return { kind: "zoom", factor: 1 / 1.5 };
    case "\\":
      return { kind: "zoom-whole" };
    case "?":
      return { kind: "shortcuts" };
    default:
      return null;
  }
}

export const SHORTCUTS: readonly [string, string][] = [
  ["Spasi", "Putar / jeda"],
  ["J K L", "Mundur 1 dtk · jeda · maju 1 dtk"],
  ["← →", "Per frame (Shift = 1 detik)"],
  ["I O", "Set awal / akhir di playhead"],
  ["Home End", "Ke awal / akhir rentang"],
  ["+ − \\", "Zoom in / out / seluruh video"],
  ["↑ ↓", "Titik edit sebelumnya / berikutnya"],
  ["Shift+I / O", "Ke awal / akhir rentang"],
  ["M", "Tambah keyframe crop di playhead"],
  ["C", "Potong: tampilkan hanya rentang klip / kembali ke sumber"],
  ["1–8", "Pindah alat: Trim, Framing, Identity, Subtitle, Audio, Intro, Frame, Versi"],
  ["Ctrl+S", "Simpan draft"],
  ["Ctrl+Enter", "Render Ulang"],
  ["Ctrl/Alt+scroll", "Zoom timeline di posisi kursor"],
  ["Tombol tengah", "Seret untuk menggeser timeline"],
  ["Klik kanan", "Menu timeline (set awal/akhir, keyframe, zoom)"],
  ["?", "Tampilkan daftar ini"],
  ["Ctrl+Z / Y", "Undo / Redo"],
  ["Esc", "Tutup editor"],
];
