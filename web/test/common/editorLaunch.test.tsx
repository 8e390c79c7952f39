// The Edit Workspace window protocol: stable editor ids, the launch record and the order of the
// open and refresh messages, the editor window's loading, error and ready states, the decision
// checks of the main window, and the send-failure text.
import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { installFakeHost, Refusal } from "../fakeHost";
import { editorIdKey, editorLaunchKey } from "../../common/storage";
import {
  checkLaunch,
  defaultOpenDeps,
  handleDecision,
  listenForDecisions,
  openEditorWindow,
  readLaunch,
  sendFailureText,
  stableEditorId,
  type EditorLaunch,
} from "../../common/editorLaunch";
import { EditorRoot } from "../../editor/EditorRoot";
import { editorIdFor } from "../../common/windowKind";
import { rerunHighlight } from "../../common/results/highlightRerun";

const ID = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
const clipLaunch = (editorId = ID): EditorLaunch => ({
  editorId,
  kind: "clip",
  clip: { clip: 2, job_id: "job_1", job_label: "Talk", path: "/out/r/clip_02.mp4", start: 20, end: 40 },
  clipKeyValue: "job_1:2",
  renderOutputDir: "",
});

describe("editor ids", () => {
  it("reuses the stored id of a result and replaces a malformed one", () => {
    const first = stableEditorId("clip", "job 1:2");
    expect(first).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}$/);
    expect(window.localStorage.getItem(editorIdKey("clip", "job 1:2"))).toBe(first);
    expect(editorIdKey("clip", "job 1:2")).toBe("zedodavivir.editor-id:clip:job%201%3A2");
    expect(stableEditorId("clip", "job 1:2")).toBe(first);
    expect(stableEditorId("highlight", "job 1:2")).not.toBe(first);
    window.localStorage.setItem(editorIdKey("clip", "x"), "not-an-id");
    expect(stableEditorId("clip", "x")).not.toBe("not-an-id");
    window.localStorage.setItem(editorIdKey("clip", "y"), ID.toUpperCase());
    expect(stableEditorId("clip", "y")).toBe(ID);
    expect(window.localStorage.getItem(editorIdKey("clip", "y"))).toBe(ID);
  });

  it("opens the window of an id stored in upper case with its launch record", async () => {
    // The host lower-cases the label; the editor window recovers its id from that label.
    window.localStorage.setItem(editorIdKey("clip", "job_1:2"), ID.toUpperCase());
    let label = "";
    installFakeHost({
      answers: {
        open_edit_workspace_window: (args) => {
          label = `editor-${String(args.editorId).replace(/-/g, "").toLowerCase()}`;
          return null;
        },
      },
    });
    const launch = { ...clipLaunch(stableEditorId("clip", "job_1:2")) };
    expect(await openEditorWindow(launch, { ...defaultOpenDeps(() => {}), later: () => {} })).toBe(true);
    expect(readLaunch(editorIdFor(label, ""))).toMatchObject({ launch: { kind: "clip", clipKeyValue: "job_1:2" } });
  });
});

describe("opening an editor window", () => {
  it("stores the launch record before the open command, then sends the refresh now and 250 ms later", async () => {
    vi.useFakeTimers();
    try {
      const host = installFakeHost({
        answers: {
          open_edit_workspace_window: () => {
            expect(window.localStorage.getItem(editorLaunchKey(ID))).toBe(JSON.stringify(clipLaunch()));
            return null;
          },
        },
      });
      const fallback = vi.fn();
      expect(await openEditorWindow(clipLaunch(), defaultOpenDeps(fallback))).toBe(true);
      const order = () => host.calls.map((c) => (c.command === "plugin:event|emit" ? `emit ${c.args.event}` : c.command));
      expect(order()).toEqual(["open_edit_workspace_window", "emit edit-workspace-refresh"]);
      expect(host.callsOf("plugin:event|emit")[0]).toEqual({
        event: "edit-workspace-refresh",
        payload: { editor_id: ID, launch: clipLaunch() },
      });
      await vi.advanceTimersByTimeAsync(249);
      expect(order()).toHaveLength(2);
      await vi.advanceTimersByTimeAsync(1);
      expect(order()).toEqual(["open_edit_workspace_window", "emit edit-workspace-refresh", "emit edit-workspace-refresh"]);
      expect(fallback).not.toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
    }
  });

  it("removes the launch record and shows the in-window editor when no window opens", async () => {
    const host = installFakeHost({ answers: { open_edit_workspace_window: () => new Refusal("Edit Workspace tidak dapat dibuka: x") } });
    const fallback = vi.fn();
    expect(await openEditorWindow(clipLaunch(), defaultOpenDeps(fallback))).toBe(false);
    expect(window.localStorage.getItem(editorLaunchKey(ID))).toBeNull();
    expect(fallback).toHaveBeenCalledTimes(1);
    expect(host.callsOf("plugin:event|emit")).toEqual([]);
  });
});

describe("the launch record in the editor window", () => {
  it.each([
    ["another editor's record", { ...clipLaunch(), editorId: "00000000-0000-4000-8000-000000000000" }, "Data editor tidak valid."],
    ["a clip record without its key", { editorId: ID, kind: "clip", clip: {} }, "Data editor tidak valid."],
    ["a multi-stream record without its result", { editorId: ID, kind: "multistream" }, "Data editor tidak valid."],
    ["an unknown kind", { editorId: ID, kind: "other", clip: {}, clipKeyValue: "a:1" }, "Data editor tidak valid."],
  ])("%s is refused", (_name, record, error) => {
    expect(checkLaunch(record, ID)).toEqual({ error });
  });

  it("reads a missing, unreadable and valid record", () => {
    expect(readLaunch(ID)).toEqual({ error: "Data editor tidak ditemukan. Buka editor dari kartu klip lagi." });
    window.localStorage.setItem(editorLaunchKey(ID), "{oops");
    expect("error" in readLaunch(ID) && readLaunch(ID)).toBeTruthy();
    window.localStorage.setItem(
      editorLaunchKey(ID),
      JSON.stringify({ editorId: ID, kind: "party_sync", candidate: { candidate_id: "c" } }),
    );
    expect(readLaunch(ID)).toMatchObject({ launch: { kind: "party_sync" } });
  });

  it("shows loading data honestly: an error with Tutup, then the clip once a refresh brings the record", async () => {
    const host = installFakeHost({
      label: `editor-${ID.replace(/-/g, "")}`,
      answers: { close_edit_workspace_window: null, clip_edit_context: { source_available: false, start: 20, end: 40 } },
    });
    render(<EditorRoot editorId={ID} />);
    expect(screen.getByText("Edit Workspace tidak siap")).toBeTruthy();
    expect(screen.getByText("Data editor tidak ditemukan. Buka editor dari kartu klip lagi.")).toBeTruthy();
    await act(async () => {});
    // A refresh for another editor is not taken.
    act(() => host.emit("edit-workspace-refresh", { editor_id: "other", launch: clipLaunch("other") }));
    expect(screen.queryByRole("heading", { name: "Talk" })).toBeNull();
    act(() => host.emit("edit-workspace-refresh", { editor_id: ID, launch: clipLaunch() }));
    // The clip's Edit Workspace: its context is asked for at once (here: the source is gone).
    expect(screen.getByRole("heading", { name: "Talk" })).toBeTruthy();
    expect(screen.getByText("Menyiapkan Edit Workspace")).toBeTruthy();
    await act(async () => {});
    expect(host.callsOf("clip_edit_context")).toEqual([{ metadataPath: "", clipIndex: 2 }]);
    expect(screen.getByText("Sumber video tidak tersedia.")).toBeTruthy();

    window.localStorage.setItem(editorLaunchKey(ID), JSON.stringify(clipLaunch()));
    fireEvent.click(screen.getByRole("button", { name: "Tutup" }));
    await act(async () => {});
    expect(window.localStorage.getItem(editorLaunchKey(ID))).toBeNull();
    expect(host.callsOf("close_edit_workspace_window")).toEqual([{ editorId: ID }]);
    expect(host.callsOf("plugin:window|close")).toEqual([{ label: `editor-${ID.replace(/-/g, "")}` }]);
  });

  it("picks the record up from a storage change of its own key", () => {
    installFakeHost();
    render(<EditorRoot editorId={ID} />);
    window.localStorage.setItem(editorLaunchKey(ID), JSON.stringify(clipLaunch()));
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: editorLaunchKey(ID) }));
    });
    expect(screen.getByRole("heading", { name: "Talk" })).toBeTruthy();
  });
});

describe("decisions in the main window", () => {
  it.each([
    [
      "submit",
      "edit-workspace-submit",
      { clip_key: "a:1", args: { metadataPath: "/r/metadata.json", clipIndex: 1, start: 0, end: 5, reset: false, forceRerender: false } },
      true,
    ],
    ["submit with args the host would refuse", "edit-workspace-submit", { clip_key: "a:1", args: {} }, false],
    [
      "submit with damaged keyframes",
      "edit-workspace-submit",
      {
        clip_key: "a:1",
        args: { metadataPath: "/m", clipIndex: 1, start: 0, end: 5, reset: false, forceRerender: false, cropKeyframes: "[{" },
      },
      false,
    ],
    ["submit without args", "edit-workspace-submit", { clip_key: "a:1" }, false],
    ["restore", "edit-workspace-restore-version", { clip_key: "a:1", clip: {}, version_path: "/v.mp4" }, true],
    ["restore without a version", "edit-workspace-restore-version", { clip: {} }, false],
    ["trim", "edit-workspace-multistream-trim", { result_id: "r", field: "end", seconds: 3 }, true],
    ["trim of the middle", "edit-workspace-multistream-trim", { result_id: "r", field: "middle", seconds: 3 }, false],
    ["trim to infinity", "edit-workspace-multistream-trim", { result_id: "r", field: "start", seconds: Infinity }, false],
    ["subtitle without text", "edit-workspace-multistream-subtitle", { result: { id: "r" } }, false],
    ["settings", "edit-workspace-multistream-settings", { result_id: "r", patch: {} }, true],
    ["project without project", "edit-workspace-multistream-render-project", { result: { id: "r" } }, false],
    ["party", "edit-workspace-party-discard", { candidate: { candidate_id: "c" } }, true],
    [
      "highlight without segments",
      "edit-workspace-highlight-render",
      { clip: { job_id: "highlight-a" }, mapping: { segments: [] } },
      false,
    ],
  ])("%s", async (_name, event, fields, handed) => {
    const handler = vi.fn();
    expect(await handleDecision(event, { editor_id: ID, ...fields }, { [event]: handler })).toBe(handed);
    expect(handler).toHaveBeenCalledTimes(handed ? 1 : 0);
    expect(await handleDecision(event, fields, { [event]: handler })).toBe(false);
  });

  it("removes the launch record where the decision ends the editing, and for a highlight only when the re-run started", async () => {
    const store = () => window.localStorage.setItem(editorLaunchKey(ID), "{}");
    const stored = () => window.localStorage.getItem(editorLaunchKey(ID)) !== null;
    store();
    await handleDecision(
      "edit-workspace-multistream-trim",
      { editor_id: ID, result_id: "r", field: "start", seconds: 1 },
      { "edit-workspace-multistream-trim": () => {} },
    );
    expect(stored()).toBe(true);
    const highlight = { editor_id: ID, clip: { job_id: "highlight-a" }, mapping: { segments: [{}] } };
    await handleDecision("edit-workspace-highlight-render", highlight, { "edit-workspace-highlight-render": () => false });
    expect(stored()).toBe(true);
    await handleDecision("edit-workspace-highlight-render", highlight, { "edit-workspace-highlight-render": () => true });
    expect(stored()).toBe(false);
    store();
    await handleDecision(
      "edit-workspace-restore-version",
      { editor_id: ID, clip: {}, version_path: "/v" },
      { "edit-workspace-restore-version": () => {} },
    );
    expect(stored()).toBe(false);
  });

  it("listens to every decision event for the window's life and hears an editor window's emit", async () => {
    const host = installFakeHost();
    const restore = vi.fn();
    const stop = listenForDecisions({ "edit-workspace-restore-version": restore });
    await act(async () => {});
    expect(host.listenedEvents().filter((e) => e.startsWith("edit-workspace-"))).toHaveLength(10);
    host.emit("edit-workspace-restore-version", { editor_id: ID, clip_key: "a:1", clip: {}, version_path: "/v.mp4" }, `editor-${ID}`);
    await act(async () => {});
    expect(restore).toHaveBeenCalledTimes(1);
    stop();
    await act(async () => {});
    expect(host.listenedEvents().filter((e) => e.startsWith("edit-workspace-"))).toHaveLength(0);
  });
});

describe("send-failure text", () => {
  it.each([
    [
      "window closed",
      new Error("The window was closed"),
      "Jendela aplikasi utama sudah tertutup. Buka lagi dari Dashboard, lalu ulangi. Perubahan Anda tersimpan sebagai draft.",
    ],
    [
      "no listener",
      "no listener for event",
      "Jendela aplikasi utama tidak menerima permintaan. Buka editor dari kartu klip lagi, atau tutup jendela editor ini lalu ulangi.",
    ],
    ["a drive path", "gagal membaca C:\\Users\\ana\\clip.mp4 sekarang", "Detail: gagal membaca <path> sekarang"],
    ["a home path and a token", "read /home/ana/x.json token=abc123 failed", "Detail: read <path> token <disembunyikan> failed"],
    ["a long secret run", `key ${"A".repeat(44)}== end`, "Detail: key <disembunyikan> end"],
    ["an empty error", "   ", "Kirim ulang tidak berhasil. Perubahan Anda tetap tersimpan sebagai draft -- ulangi sekali lagi."],
  ])("%s", (_name, error, detail) => {
    expect(sendFailureText(error, "Render Party Sync")).toEqual({ title: "Render Party Sync gagal terkirim", detail });
  });

  it("cuts the cleaned text to 240 characters and uses the default label", () => {
    const text = sendFailureText("x ".repeat(300));
    expect(text.title).toBe("Permintaan render gagal terkirim");
    expect(text.detail.length).toBe("Detail: ".length + 240);
  });
});

describe("the highlight re-run a highlight editor asks for", () => {
  const payload = {
    editor_id: ID,
    clip: { job_id: "highlight-item1" },
    mapping: { segments: [{ source_id: "m1", source_path: "/src/a.mp4", source_start: 3, source_end: 9 }] },
    edit: { backgroundMusic: { path: "/m.mp3" } },
  };
  const engine = (item: unknown, busy = false) => {
    const started: unknown[][] = [];
    return {
      started,
      item: () => item as never,
      getSnapshot: () => ({ busy }) as never,
      startHighlightForItem: async (...args: unknown[]) => void started.push(args),
    };
  };

  it("re-runs the source item's compilation with the mapped segments and keeps the launch until it started", async () => {
    const status: string[] = [];
    const missing = engine(undefined);
    window.localStorage.setItem(editorLaunchKey(ID), "{}");
    await handleDecision("edit-workspace-highlight-render", payload, {
      "edit-workspace-highlight-render": (p) => rerunHighlight(missing, p, (t) => status.push(t)),
    });
    expect(status).toEqual(["Antrean sumber Highlight tidak ditemukan. Hasil lama tetap aman."]);
    expect(window.localStorage.getItem(editorLaunchKey(ID))).toBe("{}");

    const item = { id: "item1", source: "local", value: "/src/a.mp4" };
    const running = engine(item);
    await handleDecision("edit-workspace-highlight-render", payload, {
      "edit-workspace-highlight-render": (p) => rerunHighlight(running, p, (t) => status.push(t)),
    });
    expect(running.started).toEqual([
      [
        item,
        JSON.stringify({ clips: [{ match_id: "m1", source: "/src/a.mp4", start: 3, end: 9 }] }),
        { backgroundMusic: '{"path":"/m.mp3"}', intro: undefined },
      ],
    ]);
    expect(status.at(-1)).toBe("Render ulang Highlight masuk antrean.");
    expect(window.localStorage.getItem(editorLaunchKey(ID))).toBeNull();

    // A compilation already running: nothing starts.
    const busy = engine(item, true);
    expect(rerunHighlight(busy, payload, () => {})).toBe(false);
    expect(busy.started).toEqual([]);
  });
});
