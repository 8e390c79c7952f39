// The Edit Workspace's keyboard: which action each key asks for, and when keys are left alone.
import { describe, expect, it } from "vitest";
import { keyAction, type KeyInput } from "../../editor/workspace/keyboard";

const key = (k: string, patch: Partial<KeyInput> = {}): KeyInput => ({
  key: k,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  defaultPrevented: false,
  typing: false,
  ...patch,
});

describe("editor keys", () => {
  it.each([
    ["3 in sequence mode is the intro tool", key("3"), "sequence", { kind: "tool", tool: "intro" }],
    ["9 in clip mode does nothing", key("9"), "clip", null],
    ["8 in clip mode is versions", key("8"), "clip", { kind: "tool", tool: "versions" }],
    ["2 in party mode is sync", key("2"), "party", { kind: "tool", tool: "sync" }],
    ["Space plays", key(" "), "clip", { kind: "play-pause" }],
    ["capital K pauses", key("K", { shiftKey: true }), "clip", { kind: "pause" }],
    ["Shift+ArrowLeft is a second back", key("ArrowLeft", { shiftKey: true }), "clip", { kind: "frame", direction: -1, second: true }],
    ["Shift+I goes to the trim start", key("I", { shiftKey: true }), "clip", { kind: "go-edge", edge: "start" }],
    ["O sets the end", key("o"), "clip", { kind: "set-edge", edge: "end" }],
    ["Shift+/ is the shortcut list", key("/", { shiftKey: true }), "clip", { kind: "shortcuts" }],
    ["+ zooms in", key("+"), "clip", { kind: "zoom", factor: 1.5 }],
    ["\\ shows the whole video", key("\\"), "clip", { kind: "zoom-whole" }],
    ["Ctrl+Z undoes", key("z", { ctrlKey: true }), "clip", { kind: "undo" }],
    ["Cmd+Shift+Z redoes", key("Z", { metaKey: true, shiftKey: true }), "clip", { kind: "redo" }],
    ["Ctrl+Y redoes", key("y", { ctrlKey: true }), "clip", { kind: "redo" }],
    ["Ctrl+S saves while typing", key("s", { ctrlKey: true, typing: true }), "clip", { kind: "save-draft" }],
    ["Ctrl+Enter renders", key("Enter", { ctrlKey: true }), "clip", { kind: "render" }],
    ["Escape closes while typing", key("Escape", { typing: true }), "clip", { kind: "close" }],
    ["letters are left alone while typing", key("i", { typing: true }), "clip", null],
    ["a key another handler took is left alone", key("l", { defaultPrevented: true }), "clip", null],
    ["Alt+L is left alone", key("l", { altKey: true }), "clip", null],
    ["Ctrl+L is left alone", key("l", { ctrlKey: true }), "clip", null],
  ] as const)("%s", (_name, input, mode, action) => {
    expect(keyAction(input, mode, true)).toEqual(action);
  });

  it("takes no playback keys before the context is loaded", () => {
    expect(keyAction(key(" "), "clip", false)).toBeNull();
    expect(keyAction(key("Escape"), "clip", false)).toEqual({ kind: "close" });
  });
});
