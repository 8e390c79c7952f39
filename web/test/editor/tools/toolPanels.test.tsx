// The tool panels in the page against a fake host: each changes the edit the workspace hands to
// its render submission, and the host commands they call get the arguments the host decodes.
import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { installFakeHost } from "../../fakeHost";
import { normalizeContext } from "../../../editor/edit/context";
import type { EditContext, EditValues, SubtitleCue } from "../../../editor/edit/types";
import { SubtitlePanel } from "../../../editor/tools/subtitle/SubtitlePanel";
import { AudioPanel } from "../../../editor/tools/audio/AudioPanel";
import { IntroPanel, INTRO_PREVIEW_DELAY } from "../../../editor/tools/intro/IntroPanel";
import { IdentityPanel } from "../../../editor/tools/identity/IdentityPanel";
import { FramingPanel } from "../../../editor/tools/framing/FramingPanel";
import { newFramingSession, type FramingSession } from "../../../editor/tools/framing/framingSession";
import type { ToolClip } from "../../../editor/tools/toolProps";

const NOTE = "Layanan terjemahan belum dikonfigurasi: subtitle dikembalikan tanpa terjemahan.";
const clip: ToolClip = {
  metadataPath: "/out/job/metadata.json",
  clipIndex: 2,
  renderOutputDir: "",
  jobLabel: "my_clip--final.mp4",
  text: "teks klip",
};

const context = (extra: Record<string, unknown> = {}): EditContext =>
  normalizeContext({
    start: 10,
    end: 40,
    source_duration: 120,
    source_available: true,
    subtitles_enabled: true,
    subtitle_source_language: "en",
    analysis_samples: [{ time: 12, faces: [{ id: 3, box: [0.2, 0.2, 0.2, 0.3] }] }],
    ...extra,
  });

const values = (extra: Partial<EditValues> = {}): EditValues => ({
  start: 10,
  end: 40,
  cropZoom: 1,
  cropPanX: 0,
  cropPanY: 0,
  cropKeyframes: [],
  automationCorrections: [],
  subtitleCues: [
    { id: "1", start: 10, end: 12, text: "Hello there" },
    { id: "2", start: 12, end: 14, text: "General Kenobi" },
  ],
  subtitleDisplayMode: "source",
  subtitleTargetLanguage: "id",
  subtitleOverride: "",
  backgroundMusic: null,
  intro: null,
  layoutMap: null,
  overlays: [],
  ...extra,
});

/** Holds the edit like the workspace does and shows the panel with it; `latest()` is the edit now. */
function harness(initial: EditValues, panel: (edit: EditValues, onChange: (patch: Partial<EditValues>) => void) => JSX.Element) {
  let current = initial;
  function Host() {
    const [edit, setEdit] = useState(initial);
    current = edit;
    return panel(edit, (patch) => setEdit((old) => (current = { ...old, ...patch })));
  }
  render(<Host />);
  return { latest: () => current };
}

const common = { playhead: 11, seek: () => {}, status: () => {} };

describe("subtitle panel", () => {
  it("shows the host's note when no translation service is configured, never a silent success", async () => {
    const host = installFakeHost({
      answers: {
        translate_edit_subtitles: (args) => ({
          translations: (JSON.parse(String(args.cues)) as { id: string; text: string }[]).map((c) => ({ id: c.id, translation: c.text })),
          target_language: args.targetLanguage,
          translated: false,
          note: NOTE,
        }),
      },
    });
    const h = harness(values(), (edit, onChange) => (
      <SubtitlePanel {...common} edit={edit} onChange={onChange} context={context()} clip={clip} playSample={() => {}} />
    ));
    await act(async () => {
      fireEvent.change(screen.getByLabelText("Mode bahasa"), { target: { value: "2" } });
    });
    expect(await screen.findByText(NOTE)).toBeTruthy();
    expect(screen.queryByText("Terjemahan siap dan langsung tampil di preview.")).toBeNull();
    expect(host.callsOf("translate_edit_subtitles")).toEqual([
      {
        metadataPath: clip.metadataPath,
        clipIndex: 2,
        cues: JSON.stringify([
          { id: "1", text: "Hello there" },
          { id: "2", text: "General Kenobi" },
        ]),
        targetLanguage: "id",
      },
    ]);
    expect(h.latest()).toMatchObject({ subtitleDisplayMode: "bilingual", subtitleTargetLanguage: "id" });
    expect(h.latest().subtitleCues.every((c) => c.translation === undefined)).toBe(true);
  });

  it("translates into the cues, splits, applies a preset and edits the override", async () => {
    installFakeHost({
      answers: {
        translate_edit_subtitles: (args) => ({
          translations: (JSON.parse(String(args.cues)) as { id: string }[]).map((c) => ({ id: c.id, translation: `T${c.id}` })),
        }),
      },
    });
    const h = harness(values(), (edit, onChange) => (
      <SubtitlePanel {...common} edit={edit} onChange={onChange} context={context()} clip={clip} playSample={() => {}} />
    ));
    await act(async () => {
      fireEvent.change(screen.getByLabelText("Mode bahasa"), { target: { value: "1" } });
    });
    expect(await screen.findByText("Terjemahan siap dan langsung tampil di preview.")).toBeTruthy();
    expect(h.latest().subtitleCues.map((c) => c.translation)).toEqual(["T1", "T2"]);

    // The playhead (11 s) is in the first cue, so it is the selected one.
    fireEvent.click(screen.getByText("Split"));
    expect(h.latest().subtitleCues.map((c) => [c.id, c.text])).toEqual([
      ["1-a", "Hello"],
      ["1-b", "there"],
      ["2", "General Kenobi"],
    ]);
    fireEvent.click(screen.getByText("Punch"));
    expect(screen.getByText("Gaya diterapkan ke 3 cue.")).toBeTruthy();
    expect(h.latest().subtitleCues.every((c) => c.color === "#FDE047" && c.animation === "pop")).toBe(true);
    fireEvent.change(screen.getByLabelText("Override teks subtitle (opsional)"), { target: { value: "x".repeat(401) } });
    expect(screen.getByText("Teks subtitle maksimal 400 karakter.")).toBeTruthy();
  });

  it("says so when the job has no subtitles", () => {
    installFakeHost();
    render(
      <SubtitlePanel
        {...common}
        edit={values()}
        onChange={() => {}}
        context={context({ subtitles_enabled: false })}
        clip={clip}
        playSample={() => {}}
      />,
    );
    expect(screen.getByText("Subtitle otomatis tidak aktif untuk job ini -- override tidak tersedia.")).toBeTruthy();
  });
});

describe("audio panel", () => {
  it("imports a song chosen in the file dialog and keeps the NCS credit", async () => {
    const host = installFakeHost({
      answers: {
        "plugin:dialog|open": "/home/u/Music/Alan - Fade [NCS Release].mp3",
        import_edit_music: { path: "/data/music/fade.mp3", name: "Alan - Fade [NCS Release].mp3" },
      },
    });
    const h = harness(values(), (edit, onChange) => (
      <AudioPanel {...common} edit={edit} onChange={onChange} context={context()} playFrom={() => {}} />
    ));
    await act(async () => {
      fireEvent.click(screen.getByText("Pilih file musik"));
    });
    expect(await screen.findByText("Musik ditambahkan")).toBeTruthy();
    expect(host.callsOf("import_edit_music")).toEqual([{ path: "/home/u/Music/Alan - Fade [NCS Release].mp3" }]);
    expect(h.latest().backgroundMusic).toMatchObject({ path: "/data/music/fade.mp3", volume: 0.25, duck: true, loop: true });
    expect(h.latest().backgroundMusic!.credit).toMatch(/^Song: Alan - Fade \[NCS Release\]\nMusic provided by NoCopyrightSounds/);
    fireEvent.change(screen.getByLabelText("Fade in (dtk)"), { target: { value: "" } });
    expect(h.latest().backgroundMusic!.fade_in).toBe(0);
    fireEvent.click(screen.getByText("Hapus musik latar"));
    expect(h.latest().backgroundMusic).toBeNull();
  });

  it("asks the host for nothing when the dialog is cancelled (the host imports only a dialog pick)", async () => {
    const host = installFakeHost({ answers: { "plugin:dialog|open": null } });
    const h = harness(values(), (edit, onChange) => (
      <AudioPanel {...common} edit={edit} onChange={onChange} context={context()} playFrom={() => {}} />
    ));
    await act(async () => {
      fireEvent.click(screen.getByText("Pilih file musik"));
    });
    expect(host.callsOf("plugin:dialog|open")).toHaveLength(1);
    expect(host.callsOf("import_edit_music")).toEqual([]);
    expect(h.latest().backgroundMusic).toBeNull();
  });

  it("reports a refused import", async () => {
    installFakeHost({ answers: { "plugin:dialog|open": "/x.mp3", import_edit_music: () => Promise.reject("File audio tidak didukung.") } });
    harness(values(), (edit, onChange) => (
      <AudioPanel {...common} edit={edit} onChange={onChange} context={context()} playFrom={() => {}} />
    ));
    await act(async () => {
      fireEvent.click(screen.getByText("Pilih file musik"));
    });
    expect(await screen.findByText("Musik gagal ditambahkan: File audio tidak didukung.")).toBeTruthy();
  });
});

describe("intro panel", () => {
  it("adds a default intro, asks the host for its card 450 ms after the last change, and turns reading off and on", async () => {
    vi.useFakeTimers();
    const host = installFakeHost({ answers: { render_intro_preview: { path: "/cache/intro.png" } } });
    const h = harness(values(), (edit, onChange) => (
      <IntroPanel {...common} edit={edit} onChange={onChange} context={context()} clip={clip} />
    ));
    fireEvent.click(screen.getByLabelText("Tambahkan intro"));
    expect(h.latest().intro).toEqual({
      title: "my clip - final",
      text: "Hello there General Kenobi",
      frame_time: 11,
      duration: 3.5,
      voice: null,
      layout: "framed",
      pan_x: 0,
    });
    await act(async () => vi.advanceTimersByTime(INTRO_PREVIEW_DELAY - 10));
    fireEvent.change(screen.getByLabelText("Judul di layar"), { target: { value: "Judul baru" } });
    await act(async () => vi.advanceTimersByTime(INTRO_PREVIEW_DELAY - 10));
    expect(host.callsOf("render_intro_preview")).toEqual([]);
    await act(async () => vi.advanceTimersByTime(20));
    expect(host.callsOf("render_intro_preview")).toEqual([
      {
        metadataPath: clip.metadataPath,
        clipIndex: 2,
        intro: JSON.stringify({ title: "Judul baru", text: "Hello there General Kenobi", frame_time: 11, layout: "framed", pan_x: 0 }),
      },
    ]);
    vi.useRealTimers();
    expect(((await screen.findByAltText("Preview kartu intro")) as HTMLImageElement).src).toContain(encodeURIComponent("/cache/intro.png"));

    fireEvent.click(screen.getByLabelText("Bacakan teks intro otomatis"));
    expect(h.latest().intro!.tts).toBe(false);
    fireEvent.click(screen.getByLabelText("Bacakan teks intro otomatis"));
    expect(h.latest().intro!.tts).toEqual({ engine: "edge", gender: "female", language: "id" });
    fireEvent.change(screen.getByLabelText("Suara"), { target: { value: "male" } });
    expect(h.latest().intro!.tts).toEqual({ engine: "edge", gender: "male", language: "id" });
    fireEvent.click(screen.getByLabelText("Tambahkan intro"));
    expect(h.latest().intro).toBeNull();
  });

  it("copies the intro prompt to the clipboard", async () => {
    installFakeHost();
    const writeText = vi.fn(async (_text: string) => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    harness(
      values({ intro: { title: "", text: "", frame_time: 10, duration: 3.5, voice: null, layout: "full", pan_x: -0.25 } }),
      (edit, onChange) => <IntroPanel {...common} edit={edit} onChange={onChange} context={context()} clip={clip} />,
    );
    expect(screen.getByText("Isi judul atau teks narasi, atau matikan intro.")).toBeTruthy();
    expect(screen.getByText("Kiri 25%")).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByText("Salin prompt AI"));
    });
    expect(await screen.findByText("Prompt disalin — tempel ke AI, lalu masukkan judul & narasi pilihan Anda")).toBeTruthy();
    const prompt = writeText.mock.calls[0]![0] as string;
    expect(prompt.split("\n").slice(3, 7)).toEqual([
      "Video title: my_clip--final.mp4",
      "Clip length: 30 seconds",
      "Clip transcript:",
      '"""Hello there General Kenobi"""',
    ]);
  });
});

describe("identity panel", () => {
  it("adds a correction from the form, refuses a bad one, and removes it", () => {
    installFakeHost();
    const ctx = context();
    const h = harness(values(), (edit, onChange) => (
      <IdentityPanel {...common} edit={edit} onChange={onChange} context={ctx} samples={ctx.analysis_samples} />
    ));
    fireEvent.click(screen.getByText("Terapkan Koreksi"));
    expect(screen.getByText("Pilih layout, Face ID, Unknown, Voice ID, atau aksi identity.")).toBeTruthy();
    fireEvent.click(screen.getByText("Pilih Face 3"));
    fireEvent.click(screen.getByText("Terapkan Koreksi"));
    expect(screen.getByText("Koreksi ditambahkan. Render Ulang untuk menerapkannya.")).toBeTruthy();
    expect(h.latest().automationCorrections).toMatchObject([{ start: 10, end: 15, active_face_id: "3" }]);
    fireEvent.click(screen.getByText("Terapkan Koreksi"));
    expect(screen.getByText("Rentang koreksi tidak boleh tumpang tindih.")).toBeTruthy();
    fireEvent.click(screen.getByLabelText(`Hapus koreksi ${h.latest().automationCorrections[0]!.id}`));
    expect(h.latest().automationCorrections).toEqual([]);
  });
});

describe("framing panel", () => {
  it("zoom and keyframes change the edit", () => {
    installFakeHost();
    let session: FramingSession = newFramingSession();
    const h = harness(values(), (edit, onChange) => {
      const [s, setS] = useState(session);
      session = s;
      const env = {
        ...edit,
        playhead: 20,
        videoTime: 20,
        tracked: [0.5, 0.5] as const,
        base: [0.5, 0.5] as const,
        videoSize: [1920, 1080] as const,
        outputAspect: 9 / 16,
        sourceDuration: 120,
        nowMs: 77,
      };
      return (
        <FramingPanel context={context()} env={env} session={s} setSession={setS} onChange={onChange} seek={() => {}} primary={null} />
      );
    });
    const zoom = screen.getByLabelText(/^Zoom/) as HTMLInputElement;
    fireEvent.change(zoom, { target: { value: "1.5" } });
    expect(h.latest().cropZoom).toBe(1.5);
    fireEvent.click(screen.getByText("Tambah/Perbarui Keyframe"));
    expect(h.latest().cropKeyframes).toMatchObject([{ id: "crop-77", time: 20, scale: 1.5, easing: "smooth" }]);
    expect(screen.getByText("0:20.0 · 1.50x · smooth")).toBeTruthy();
    fireEvent.click(screen.getByText("Rekam Pergerakan Frame"));
    expect(session.motion).not.toBeNull();
    expect(screen.getByText("0 titik direkam · putar video lalu geser frame")).toBeTruthy();
  });
});

describe("caption on the output monitor", () => {
  it("edits the text in place, Escape restores it, dragging sets the position", async () => {
    const { CaptionEditor } = await import("../../../editor/tools/subtitle/CaptionEditor");
    const words = [{ text: "Halo", start: 0, end: 1 }];
    let cue: SubtitleCue = { id: "a", start: 0, end: 2, text: "Halo", translation: "Hello", words };
    function Host() {
      const [value, setValue] = useState(cue);
      cue = value;
      return (
        <div style={{ position: "relative" }}>
          <CaptionEditor cue={value} mode="bilingual" onChange={setValue} />
        </div>
      );
    }
    render(<Host />);
    const caption = screen.getByTitle("Seret vertikal untuk mengatur posisi. Klik untuk edit teks.");
    expect(caption.textContent).toBe("Halo\nHello");
    fireEvent.pointerDown(caption, { clientY: 10 });
    fireEvent.pointerUp(caption, { clientY: 10 });
    const box = screen.getByRole("textbox");
    fireEvent.change(box, { target: { value: "Halo semua" } });
    expect(cue).toMatchObject({ text: "Halo semua" });
    expect(cue).not.toHaveProperty("words");
    fireEvent.keyDown(box, { key: "Escape" });
    expect(cue).toEqual({ id: "a", start: 0, end: 2, text: "Halo", translation: "Hello", words });
    expect(screen.queryByRole("textbox")).toBeNull();

    const again = screen.getByTitle("Seret vertikal untuk mengatur posisi. Klik untuk edit teks.");
    // jsdom has no PointerEvent: mouse events under the pointer events' names carry the position.
    const pointer = (type: string, clientY: number) => fireEvent(again, new MouseEvent(type, { clientY, bubbles: true }));
    pointer("pointerdown", 0);
    pointer("pointermove", -500);
    pointer("pointerup", -500);
    expect(cue.position_y).toBe(0.08);
  });
});

describe("output monitor", () => {
  it("draws at a change, but a playhead move while the video seeks waits for its frame", async () => {
    const { OutputPreview } = await import("../../../editor/tools/framing/OutputPreview");
    const drawn: number[] = [];
    const fake = new Proxy({} as Record<string, unknown>, {
      get: (_, name) =>
        name === "drawImage"
          ? (_source: unknown, ...args: number[]) => drawn.push(args.length)
          : name === "measureText"
            ? () => ({ width: 10 })
            : () => {},
      set: () => true,
    });
    const getContext = vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(fake as never);
    try {
      // A video with a frame: the element's own state stands in for the media engine.
      const video = document.createElement("video");
      let seeking = false;
      Object.defineProperties(video, {
        readyState: { value: 2 },
        videoWidth: { value: 1920 },
        videoHeight: { value: 1080 },
        seeking: { get: () => seeking },
      });
      const env = (playhead: number) => ({
        cropZoom: 1,
        cropPanX: 0,
        cropPanY: 0,
        cropKeyframes: [],
        playhead,
        videoTime: playhead,
        tracked: [0.5, 0.5] as const,
        base: [0.5, 0.5] as const,
        videoSize: [1920, 1080] as const,
        outputAspect: 9 / 16,
        sourceDuration: 120,
        nowMs: 0,
      });
      const session = newFramingSession();
      const monitor = (playhead: number, zoom = 1) => (
        <OutputPreview
          video={video}
          context={context()}
          frame={null}
          sample={null}
          session={session}
          env={{ ...env(playhead), cropZoom: zoom }}
          cues={[]}
          mode="source"
          playing={false}
          dragEnabled
          onFraming={() => {}}
        />
      );
      const view = render(monitor(12));
      expect(drawn.length).toBeGreaterThan(0);
      const at = (expected: "same" | "more", act: () => void) => {
        const before = drawn.length;
        act();
        if (expected === "same") expect(drawn.length).toBe(before);
        else expect(drawn.length).toBeGreaterThan(before);
      };
      seeking = true;
      at("same", () => view.rerender(monitor(13)));
      seeking = false;
      at("more", () => video.dispatchEvent(new Event("seeked")));
      // Without a seek under way, a change (the zoom) draws at once.
      at("more", () => view.rerender(monitor(13, 1.5)));
    } finally {
      getContext.mockRestore();
    }
  });
});
