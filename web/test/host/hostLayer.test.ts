import { afterEach, describe, expect, it } from "vitest";
import {
  appVersion,
  close,
  currentDeepLinks,
  currentWindow,
  emit,
  HostChannel,
  HostError,
  invoke,
  isMissingCommand,
  isInsideShell,
  listen,
  localFileAddress,
  maximize,
  onDeepLink,
  openUrl,
  openWithDefaultApp,
  pickFiles,
  pickSavePath,
  revealInFileManager,
  show,
  startFileDrag,
  windowByLabel,
  type HostErrorCode,
  type HostEvent,
} from "../../host";
import { errorText } from "../../common/format";
import { bridgeRejection, installFakeHost, Refusal, type FakeHost } from "../fakeHost";
import { recordedOutput } from "../recorded";

let host: FakeHost | undefined;

afterEach(() => {
  host?.uninstall();
  host = undefined;
});

describe("outside the shell", () => {
  it("reports no shell and rejects calls with a clear message instead of crashing", async () => {
    expect(isInsideShell()).toBe(false);
    expect(currentWindow()).toEqual({ label: "" });
    await expect(invoke("get_gpu_tools")).rejects.toBe(
      'Tarvoni tidak berjalan di dalam aplikasi: perintah "get_gpu_tools" tidak tersedia.',
    );
    await expect(listen("worker-event", () => {})).rejects.toMatch(/tidak berjalan di dalam aplikasi/);
    await expect(appVersion()).rejects.toMatch(/plugin:app\|version/);
    await expect(startFileDrag(["/a.mp4"], "/a.jpg")).rejects.toMatch(/tidak berjalan di dalam aplikasi/);
    expect(localFileAddress("C:\\Videos\\Zedodavivir\\a b.mp4")).toBe("/C%3A%5CVideos%5CZedodavivir%5Ca%20b.mp4");
  });
});

describe("commands", () => {
  it("sends the name and arguments and resolves with the result", async () => {
    host = installFakeHost({ answers: { get_output_directories: (args) => ({ echoed: args }) } });
    expect(isInsideShell()).toBe(true);
    await expect(invoke("get_output_directories", { downloadOutputDir: "" })).resolves.toEqual({
      echoed: { downloadOutputDir: "" },
    });
    await invoke("get_output_directories");
    expect(host.callsOf("get_output_directories")).toEqual([{ downloadOutputDir: "" }, {}]);
  });

  it("rejects with the command's message and code unchanged, reading as its message", async () => {
    const refusal = recordedOutput<Record<string, { message: string; code: string }>>("host_error_rejections").capacity_full;
    host = installFakeHost({ answers: { start_job: new Refusal(refusal) } });
    const failure = await invoke("start_job", { url: "x", options: {} }).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(HostError);
    expect(failure).toMatchObject({ message: refusal.message, code: "capacity_full" });
    expect([String(failure), `${failure}`, errorText(failure)]).toEqual([refusal.message, refusal.message, refusal.message]);
  });

  it("tells the host's answers from the channel's own failures and reads an unknown code as failed", async () => {
    host = installFakeHost({
      answers: {
        start_job: () => Promise.reject(bridgeRejection("later", "a_code_of_a_newer_host" as HostErrorCode)),
        cancel_job: () => Promise.reject("The command channel failed: the page is gone"),
      },
    });
    await expect(invoke("start_job", { url: "x", options: {} })).rejects.toMatchObject({ message: "later", code: "failed" });
    await expect(invoke("cancel_job", { jobId: "j" })).rejects.toBe("The command channel failed: the page is gone");
    await expect(invoke("no_such_command" as "cancel_job", { jobId: "j" })).rejects.toSatisfy(isMissingCommand);
  });

  it("passes the local-file rule of the shell through", () => {
    host = installFakeHost();
    expect(localFileAddress("C:\\Videos\\Zedodavivir\\a b.mp4")).toBe("http://localfile.localhost/C%3A%5CVideos%5CZedodavivir%5Ca%20b.mp4");
  });
});

describe("events", () => {
  it("delivers {event, id, payload} until unlisten, which stops delivery and unregisters", async () => {
    host = installFakeHost();
    const heard: HostEvent<unknown>[] = [];
    const unlisten = await listen("worker-event", (event) => heard.push(event));

    const [registration] = host.callsOf("plugin:event|listen");
    expect(registration).toEqual({ event: "worker-event", handler: expect.any(Number) });
    expect("target" in registration).toBe(false);

    host.emit("worker-event", { progress: 10 });
    host.emit("other-event", 1);
    expect(heard).toEqual([{ event: "worker-event", id: expect.any(Number), payload: { progress: 10 } }]);

    const callbacks = host.registeredCallbacks();
    const done = unlisten();
    host.emit("worker-event", { progress: 20 }); // before the shell answered: no longer delivered
    await done;
    await unlisten(); // a second call does nothing
    expect(heard).toHaveLength(1);
    expect(host.registeredCallbacks()).toBe(callbacks - 1);
    expect(host.callsOf("plugin:event|unlisten")).toEqual([{ event: "worker-event", eventId: heard[0].id }]);
    expect(host.listenedEvents()).toEqual([]);
  });

  it("sends a target and hears only that window", async () => {
    host = installFakeHost();
    const payloads: unknown[] = [];
    await listen("editor-decision", (event) => payloads.push(event.payload), "editor-0123");
    expect(host.callsOf("plugin:event|listen")[0]).toMatchObject({ event: "editor-decision", target: "editor-0123" });
    host.emit("editor-decision", "from editor", "editor-0123");
    host.emit("editor-decision", "from elsewhere", "main");
    expect(payloads).toEqual(["from editor"]);
  });

  it("rejects and forgets the handler when the shell refuses the listener", async () => {
    host = installFakeHost({ answers: { "plugin:event|listen": new Refusal("event.listen not allowed") } });
    await expect(listen("worker-event", () => {})).rejects.toMatchObject({ message: "event.listen not allowed", code: "failed" });
    expect(host.registeredCallbacks()).toBe(0);
  });

  it("emits a window event with its payload", async () => {
    host = installFakeHost();
    const payloads: unknown[] = [];
    await listen("edit-workspace-ready", (event) => payloads.push(event.payload));
    await emit("edit-workspace-ready", { editorId: "e1" });
    expect(host.callsOf("plugin:event|emit")).toEqual([{ event: "edit-workspace-ready", payload: { editorId: "e1" } }]);
    expect(payloads).toEqual([{ editorId: "e1" }]);
  });
});

describe("windows", () => {
  it("knows its own window, finds others by label and acts on them by label", async () => {
    host = installFakeHost({ label: "splash", windows: ["main", "splash"] });
    expect(currentWindow()).toEqual({ label: "splash" });
    expect(await windowByLabel("editor-x")).toBeNull();
    const main = await windowByLabel("main");
    expect(main).toEqual({ label: "main" });
    await maximize(main!);
    await show(main!);
    await close(currentWindow());
    expect(host.commandNames()).toEqual([
      "plugin:window|get_all_windows",
      "plugin:window|get_all_windows",
      "plugin:window|maximize",
      "plugin:window|show",
      "plugin:window|close",
    ]);
    expect(host.calls.slice(2).map((call) => call.args)).toEqual([{ label: "main" }, { label: "main" }, { label: "splash" }]);
  });
});

describe("plugin bindings", () => {
  it.each([
    ["appVersion", () => appVersion(), "plugin:app|version", {}, "2.0.3"],
    ["currentDeepLinks", () => currentDeepLinks(), "plugin:deep-link|get_current", {}, ["zedodavivir://add?x"]],
    [
      "pickFiles",
      () => pickFiles({ multiple: true, filters: [{ name: "Video", extensions: ["mp4"] }] }),
      "plugin:dialog|open",
      { options: { multiple: true, filters: [{ name: "Video", extensions: ["mp4"] }] } },
      ["/v/a.mp4", "/v/b.mp4"],
    ],
    [
      "pickSavePath",
      () => pickSavePath({ defaultPath: "config.json" }),
      "plugin:dialog|save",
      { options: { defaultPath: "config.json" } },
      null,
    ],
    ["openUrl", () => openUrl("https://example.com/help"), "plugin:opener|open_url", { url: "https://example.com/help" }, null],
    ["openWithDefaultApp", () => openWithDefaultApp("/v/out.mp4"), "plugin:opener|open_path", { path: "/v/out.mp4" }, null],
    [
      "revealInFileManager, one path",
      () => revealInFileManager("/v/out.mp4"),
      "plugin:opener|reveal_item_in_dir",
      { paths: ["/v/out.mp4"] },
      null,
    ],
    [
      "revealInFileManager, list",
      () => revealInFileManager(["/v/a.mp4", "/v/b.mp4"]),
      "plugin:opener|reveal_item_in_dir",
      { paths: ["/v/a.mp4", "/v/b.mp4"] },
      null,
    ],
    [
      "startFileDrag with mode",
      () => startFileDrag(["/v/a.mp4"], "/v/a.jpg", "copy"),
      "plugin:drag|start_drag",
      { item: ["/v/a.mp4"], image: "/v/a.jpg", mode: "copy", onEvent: expect.any(Number) },
      null,
    ],
    [
      "startFileDrag without mode",
      () => startFileDrag(["/v/a.mp4"], "/v/a.mp4"),
      "plugin:drag|start_drag",
      { item: ["/v/a.mp4"], image: "/v/a.mp4", onEvent: expect.any(Number) },
      null,
    ],
  ])("%s", async (_name, call, command, args, answer) => {
    host = installFakeHost({ answers: { [command]: answer } });
    await expect(call()).resolves.toEqual(command === "plugin:drag|start_drag" ? undefined : answer);
    expect(host.calls).toEqual([{ command, args }]);
  });

  it("freezes dialog options before sending them", async () => {
    host = installFakeHost({ answers: { "plugin:dialog|open": null } });
    const options = { directory: true };
    await pickFiles(options);
    const sent = host.callsOf("plugin:dialog|open")[0].options;
    expect(Object.isFrozen(sent)).toBe(true);
    options.directory = false; // the caller's later change does not reach what was sent
    expect(sent).toEqual({ directory: true });
  });

  it("rejects with the shell's message when the grant refuses an operation", async () => {
    host = installFakeHost({ answers: { "plugin:opener|open_url": new Refusal("Not allowed to open url file:///etc/passwd") } });
    await expect(openUrl("file:///etc/passwd")).rejects.toMatchObject({ message: "Not allowed to open url file:///etc/passwd" });
  });

  it("hands deep links arriving while running to the handler", async () => {
    host = installFakeHost();
    const batches: string[][] = [];
    const unlisten = await onDeepLink((urls) => batches.push(urls));
    expect(host.listenedEvents()).toEqual(["deep-link://new-url"]);
    host.emit("deep-link://new-url", ["zedodavivir://add?a", "zedodavivir://add?b"]);
    await unlisten();
    host.emit("deep-link://new-url", ["zedodavivir://add?c"]);
    expect(batches).toEqual([["zedodavivir://add?a", "zedodavivir://add?b"]]);
  });
});

describe("message channel", () => {
  it("delivers in index order, holding early messages back, and closes on end", () => {
    host = installFakeHost();
    const received: string[] = [];
    const channel = new HostChannel<string>((message) => received.push(message));
    expect(JSON.stringify({ onEvent: channel })).toBe(`{"onEvent":${channel.id}}`);
    host.runCallback(channel.id, { index: 1, message: "b" });
    expect(received).toEqual([]);
    host.runCallback(channel.id, { index: 0, message: "a" });
    host.runCallback(channel.id, { index: 3, end: true });
    host.runCallback(channel.id, { index: 2, message: "c" });
    expect(received).toEqual(["a", "b", "c"]);
    expect(host.registeredCallbacks()).toBe(0);
    host.runCallback(channel.id, { index: 4, message: "late" });
    expect(received).toEqual(["a", "b", "c"]);
  });
});
