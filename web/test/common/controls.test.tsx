import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { defaultSettings, withSettingsField, type StoredJobOptions } from "../../common/jobOptions";
import {
  CLIP_DURATION_SCALE,
  durationCompatibility,
  fromPosition,
  longDuration,
  placeMarkers,
  platformMarkers,
  shortDuration,
  tickDuration,
} from "../../common/controls/durations";
import { qualitySupport } from "../../common/controls/renderQuality";
import { DualRangeSlider } from "../../common/controls/DualRangeSlider";
import { ClipDurationControl, HighlightDurationControl } from "../../common/controls/DurationControls";
import {
  GpuStrictNotice,
  OutputVariantPicker,
  RenderQualityPicker,
  VideoEncoderPicker,
  applyOutputRatios,
} from "../../common/controls/Pickers";
import { DeleteMenu, placePopover } from "../../common/controls/Popover";
import { SwitchCard } from "../../common/controls/SwitchCard";
import { OUTPUT_RATIO_LABELS } from "../../common/controls/renderQuality";
import { ClipCountInput } from "../../common/controls/ClipCountInput";

describe("duration texts and scales", () => {
  it.each([
    [45, "45s", "45 detik", "45s"],
    [90, "1m 30s", "1 menit 30 detik", "1m 30s"],
    [180, "3m", "3 menit", "3m"],
    [3600, "60m", "1 jam", "1j"],
    [5430, "90m 30s", "1 jam 30 menit", "90m 30s"],
    [7200, "120m", "2 jam", "2j"],
  ])("%i s", (seconds, short, long, tick) => {
    expect([shortDuration(seconds), longDuration(seconds), tickDuration(seconds)]).toEqual([short, long, tick]);
  });

  it("puts the middle of the clip-duration track at 600 s and clamps outside the points", () => {
    expect(fromPosition(CLIP_DURATION_SCALE, 500, 5, 14400)).toBe(600);
    expect(fromPosition(CLIP_DURATION_SCALE, 2000, 5, 14400)).toBe(14400);
  });

  it("builds the platform markers for both sliders", () => {
    const long = platformMarkers(14400).map((m) => [m.value, m.label, m.sublabel, m.alignEnd ?? false]);
    expect(long).toEqual([
      [14400, "X Premium", "Maks 4 jam", true],
      [180, "YouTube Shorts", "3 menit", false],
      [900, "Instagram Reels", "15 menit", false],
      [90, "Facebook Reels", "1 menit 30 detik", false],
      [3600, "TikTok", "1 jam", false],
    ]);
    const short = platformMarkers(3600);
    expect(short).toHaveLength(4);
    const end = short.find((m) => m.alignEnd)!;
    expect(end.label).toBe("X Premium + TikTok");
    expect(end.sublabel).toBe("Maks 4 jam · Maksimum 60 menit dari perangkat");
    expect(end.platforms).toEqual(["x", "tiktok"]);
  });

  it("moves crowded markers to a second row, alternating", () => {
    const placed = placeMarkers(
      [
        { value: 10, label: "a", platforms: [], tones: [] },
        { value: 15, label: "b", platforms: [], tones: [] },
        { value: 20, label: "c", platforms: [], tones: [] },
        { value: 90, label: "d", platforms: [], tones: [] },
        { value: 500, label: "out", platforms: [], tones: [] },
      ],
      0,
      100,
    );
    expect(placed.map((m) => [m.label, m.row])).toEqual([
      ["a", 0],
      ["b", 1],
      ["c", 0],
      ["d", 0],
    ]);
  });

  it.each([
    [60, "ok", ""],
    [100, "error", "Akan ditolak saat upload ke Facebook Reels (maks 1m 30s)."],
    [200, "error", "Akan ditolak saat upload ke YouTube Shorts (maks 3m), Facebook Reels (maks 1m 30s)."],
    [
      4000,
      "error",
      "Akan ditolak saat upload ke YouTube Shorts (maks 3m), Instagram Reels (maks 15m), Facebook Reels (maks 1m 30s), TikTok (maks 60m).",
    ],
  ])("compatibility of a %i s minimum", (minimum, tone, text) => {
    expect(durationCompatibility(minimum)).toEqual({ tone, text });
  });

  it.each([
    ["1280x720 at 9:16", "tiktok", [{ width: 1280, height: 720 }], ["720p"], "720p"],
    ["3840x2160 at 1:1", "square", [{ width: 3840, height: 2160 }], ["4k", "2k", "1080p", "720p"], "4K"],
    [
      "smallest source decides",
      "landscape",
      [
        { width: 3840, height: 2160 },
        { width: 1920, height: 1080 },
      ],
      ["1080p", "720p"],
      "1080p",
    ],
    ["tiny source: auto scales up to 720p", "tiktok", [{ width: 640, height: 360 }], [], "720p"],
    ["Megamind.avi at 9:16", "tiktok", [{ width: 720, height: 528 }], [], "720p"],
    ["no source", "tiktok", [], ["4k", "2k", "1080p", "720p"], "per source"],
  ])("render qualities: %s", (_name, preset, sources, supported, autoLabel) => {
    const support = qualitySupport(preset, sources);
    expect([...support.supported]).toEqual(supported);
    expect(support.autoLabel).toBe(autoLabel);
  });
});

describe("DualRangeSlider number fields", () => {
  function Slider({ onChange }: { onChange: (v: [number, number]) => void }) {
    const [value, setValue] = useState<[number, number]>([60, 150]);
    return (
      <DualRangeSlider
        min={5}
        max={14400}
        minGap={5}
        value={value}
        scale={CLIP_DURATION_SCALE}
        onChange={(next) => {
          onChange(next);
          setValue(next);
        }}
      />
    );
  }

  function typeInto(label: string, text: string, leave: "blur" | "enter" = "blur"): void {
    const field = screen.getByLabelText(label) as HTMLInputElement;
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: text } });
    if (leave === "enter") {
      field.focus();
      fireEvent.keyDown(field, { key: "Enter" });
    }
    fireEvent.blur(field);
  }

  it.each<[string, string, string, [number, number]]>([
    ["minimum below the range", "Durasi minimum", "3", [5, 150]],
    ["maximum above the range", "Durasi maksimum", "20000", [60, 14400]],
    ["minimum above the maximum", "Durasi minimum", "400", [145, 150]],
  ])("%s", (_name, label, text, expected) => {
    const onChange = vi.fn();
    render(<Slider onChange={onChange} />);
    typeInto(label, text, "enter");
    expect(onChange).toHaveBeenLastCalledWith(expected);
    expect((screen.getByLabelText(label) as HTMLInputElement).value).toBe(String(label === "Durasi minimum" ? expected[0] : expected[1]));
  });

  it("shows the current value while a field is empty and restores it on leaving", () => {
    const onChange = vi.fn();
    render(<Slider onChange={onChange} />);
    const field = screen.getByLabelText("Durasi minimum") as HTMLInputElement;
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: "" } });
    expect(screen.getByText("1m – 2m 30s")).toBeTruthy();
    fireEvent.change(field, { target: { value: "20000" } });
    expect(screen.getByText("240m – 2m 30s")).toBeTruthy();
    fireEvent.change(field, { target: { value: "" } });
    fireEvent.blur(field);
    expect(field.value).toBe("60");
    expect(onChange).not.toHaveBeenCalled();
  });

  it("turns a handle position back into a value through the scale", () => {
    const onChange = vi.fn();
    render(<Slider onChange={onChange} />);
    fireEvent.change(screen.getByLabelText("Rentang durasi: maksimum"), { target: { value: "500" } });
    expect(onChange).toHaveBeenLastCalledWith([60, 600]);
  });
});

describe("settings controls edit the setting they name", () => {
  function Harness({ children }: { children: (options: StoredJobOptions, setter: (f: string, v: unknown) => void) => JSX.Element }) {
    const [options, setOptions] = useState(defaultSettings());
    const setter = (field: string, value: unknown) => setOptions((current) => withSettingsField(current, field, value));
    return (
      <>
        {children(options, setter)}
        <pre data-testid="options">{JSON.stringify(options)}</pre>
      </>
    );
  }
  const options = () => JSON.parse(screen.getByTestId("options").textContent!) as StoredJobOptions;

  it("clip duration: the mode chips set timing_mode and the custom slider sets both custom fields", () => {
    render(<Harness>{(o, set) => <ClipDurationControl options={o} setter={set} />}</Harness>);
    expect(
      screen.getByText(
        "Klip mengikuti momen bicaranya hingga sekitar 60 detik, lalu selesai di akhir kalimat atau pada pergantian topik natural.",
      ),
    ).toBeTruthy();
    fireEvent.click(screen.getByText("Custom"));
    expect(options().timing_mode).toBe("custom");
    fireEvent.change(screen.getByLabelText("Durasi Klip: maksimum"), { target: { value: "500" } });
    expect(options()).toMatchObject({ custom_min_duration: 60, custom_max_duration: 600 });
    expect(screen.getByText("Muat untuk semua platform yang didukung")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Durasi Klip: minimum"), { target: { value: "333" } });
    expect(options().custom_min_duration).toBe(180);
    fireEvent.change(screen.getByLabelText("Durasi Klip: minimum"), { target: { value: "350" } });
    expect(screen.getByText(/Akan ditolak saat upload ke YouTube Shorts/)).toBeTruthy();
    fireEvent.click(screen.getByText("Auto"));
    expect(options().timing_mode).toBe("smart");
  });

  it("highlight duration: the total and per-moment sliders set their own fields", () => {
    render(<Harness>{(o, set) => <HighlightDurationControl options={o} setter={set} />}</Harness>);
    fireEvent.change(screen.getByLabelText("Target total durasi kompilasi: minimum"), { target: { value: "222" } });
    expect(options()).toMatchObject({ highlight_total_min_seconds: 60, highlight_total_max_seconds: 600 });
    const moment = screen.getByLabelText("Durasi per-momen: maksimum");
    fireEvent.change(moment, { target: { value: "12.3" } });
    expect(options()).toMatchObject({ highlight_clip_min_seconds: 0.5, highlight_clip_max_seconds: 12.3 });
  });

  it("output ratios: appends in order, never leaves none, and sets the preset to the first", () => {
    render(
      <Harness>{(o, set) => <OutputVariantPicker list={o.output_variants} onChange={(list) => applyOutputRatios(set, list)} />}</Harness>,
    );
    expect((screen.getByLabelText("9:16") as HTMLInputElement).disabled).toBe(true);
    fireEvent.click(screen.getByLabelText("1:1"));
    fireEvent.click(screen.getByLabelText("9:16"));
    expect(options().output_variants).toEqual(["square"]);
    expect(options().output_preset).toBe("square");
    fireEvent.click(screen.getByLabelText("9:16"));
    expect(options().output_variants).toEqual(["square", "tiktok"]);
    expect(screen.getByText("2 hasil per klip · analisis dipakai bersama")).toBeTruthy();
  });

  it("render quality: offers every quality above a small source (scaled up) and sets render_quality", () => {
    render(
      <Harness>
        {(o, set) => (
          <RenderQualityPicker
            value={o.render_quality}
            outputPreset={o.output_preset}
            sources={[{ width: 720, height: 528 }]}
            onChange={(value) => set("render_quality", value)}
          />
        )}
      </Harness>,
    );
    const select = screen.getByLabelText("Render Quality") as HTMLSelectElement;
    expect(Array.from(select.options).filter((o) => o.disabled)).toEqual([]);
    expect(select.options[0].textContent).toBe("Auto (720p)");
    fireEvent.change(select, { target: { value: "1080p" } });
    expect(options().render_quality).toBe("1080p");
    expect(select.value).toBe("1080p");
  });

  it("encoder: offers only available hardware, and NVENC moves both backends to CUDA", () => {
    render(
      <Harness>
        {(o, set) => (
          <VideoEncoderPicker
            value={o.video_encoder}
            diagnostics={{
              video_encoder: { label: "NVIDIA NVENC", hardware: true },
              video_encoders: [
                { id: "nvenc", available: true },
                { id: "qsv", available: false },
              ],
            }}
            onChange={(value) => set("video_encoder", value)}
          />
        )}
      </Harness>,
    );
    const select = screen.getByLabelText("Encoder Render") as HTMLSelectElement;
    expect(select.options[0].textContent).toBe("Auto (NVIDIA NVENC)");
    expect(
      Array.from(select.options)
        .filter((o) => o.disabled)
        .map((o) => o.value),
    ).toEqual(["qsv", "amf"]);
    fireEvent.change(select, { target: { value: "nvenc" } });
    expect(options()).toMatchObject({ video_encoder: "nvenc", compute_backend: "cuda", vision_backend: "cuda" });
  });

  it("GPU Strict notice: only for NVENC, naming the incompatible features", () => {
    const { container, rerender } = render(<GpuStrictNotice encoder="qsv" subtitleMode="on" brandName="x" brandLogo="" sourceCredit />);
    expect(container.textContent).toBe("");
    rerender(<GpuStrictNotice encoder="nvenc" subtitleMode="on" brandName=" Kanal " brandLogo="" sourceCredit />);
    expect(
      screen.getByText(
        "Konfigurasi saat ini tidak kompatibel dengan GPU Strict: Subtitle (mode: Aktif), Branding channel Anda (nama/logo). Render akan ditolak sebelum mulai. Pilih Auto/CPU, atau nonaktifkan fitur tersebut.",
      ),
    ).toBeTruthy();
    expect(screen.queryByText(/Atribusi channel sumber aktif/)).toBeNull();
    rerender(<GpuStrictNotice encoder="nvenc" subtitleMode="auto" brandName="" brandLogo="" sourceCredit />);
    expect(screen.getByText(/Subtitle mode Auto/)).toBeTruthy();
    expect(screen.getByText(/Atribusi channel sumber aktif/)).toBeTruthy();
  });
});

describe("popover and menus", () => {
  it.each([
    ["below, right-aligned", { top: 100, bottom: 130, right: 500 }, "auto", { left: 276, top: 138 }],
    ["above near the bottom", { top: 700, bottom: 730, right: 500 }, "auto", { left: 276, top: 592 }],
    ["above when asked", { top: 300, bottom: 330, right: 500 }, "up", { left: 276, top: 192 }],
    ["kept inside the left edge", { top: 100, bottom: 130, right: 100 }, "auto", { left: 8, top: 138 }],
    ["kept inside the top edge", { top: 50, bottom: 760, right: 500 }, "auto", { left: 276, top: 8 }],
  ] as const)("%s", (_name, anchor, placement, expected) => {
    expect(placePopover(anchor, { width: 224, height: 100 }, { width: 1000, height: 800 }, placement)).toEqual(expected);
  });

  it("closes the menu before running the chosen action, and closes on a press outside", () => {
    const calls: string[] = [];
    render(
      <DeleteMenu
        items={[{ label: "Hapus klip", action: () => calls.push(document.querySelector('[role="menu"]') ? "open" : "closed") }]}
      />,
    );
    fireEvent.click(screen.getByText("Hapus ▾"));
    fireEvent.click(within(screen.getByRole("menu")).getByText("Hapus klip"));
    expect(calls).toEqual(["closed"]);
    fireEvent.click(screen.getByText("Hapus ▾"));
    expect(screen.getByRole("menu")).toBeTruthy();
    act(() => void fireEvent.pointerDown(document.body));
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("takes the keyboard: an arrow on the button opens it on an item, arrows skip a disabled item and wrap, Escape gives the focus back", () => {
    render(
      <DeleteMenu
        items={[
          { label: "Hapus dari daftar", action: () => {} },
          { label: "Hapus file", disabled: true, reason: "Sedang dirender", action: () => {} },
          { label: "Hapus Permanen", action: () => {} },
        ]}
      />,
    );
    const button = screen.getByText("Hapus ▾");
    button.focus();
    act(() => void fireEvent.keyDown(button, { key: "ArrowUp" }));
    expect(document.activeElement?.textContent).toBe("Hapus Permanen");
    fireEvent.keyDown(document.activeElement!, { key: "ArrowDown" });
    expect(document.activeElement?.textContent).toBe("Hapus dari daftar");
    fireEvent.keyDown(document.activeElement!, { key: "ArrowDown" });
    expect(document.activeElement?.textContent).toBe("Hapus Permanen");
    act(() => void fireEvent.keyDown(document.activeElement!, { key: "Escape" }));
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(button);
  });
});

describe("checkboxes and switches carry their visible label as their name", () => {
  // WebKitGTK names a checkbox that a <label> merely wraps by its value ("on"): the name is
  // given outright, by the visible text's id.
  function explicitName(element: HTMLElement): string {
    const ids = element.getAttribute("aria-labelledby")?.split(/\s+/) ?? [];
    const labelled = ids
      .map((id) => document.getElementById(id)?.textContent?.trim() ?? "")
      .join(" ")
      .trim();
    return labelled || (element.getAttribute("aria-label") ?? "");
  }

  it.each([
    [
      "output ratios",
      () => <OutputVariantPicker list={["tiktok", "youtube"]} onChange={() => {}} />,
      "checkbox",
      Object.values(OUTPUT_RATIO_LABELS),
    ],
    [
      "a switch card with a note",
      () => <SwitchCard title="Audio enhancement" note="Normalisasi suara" checked onChange={() => {}} />,
      "switch",
      ["Audio enhancement"],
    ],
  ] as const)("%s", (_name, view, role, names) => {
    render(view());
    const controls = screen.getAllByRole(role);
    expect(controls.map(explicitName)).toEqual(names);
  });
});

describe("clip-count field", () => {
  // A form that submits the committed count, as the dashboard's "Generate" does on Enter.
  function CountForm({ onSubmit, fallback }: { onSubmit(count: number): void; fallback?: number }) {
    const [count, setCount] = useState(12);
    return (
      <form onSubmit={(event) => (event.preventDefault(), onSubmit(count))}>
        <label>
          Jumlah klip
          <ClipCountInput value={count} fallback={fallback} onChange={setCount} />
        </label>
      </form>
    );
  }

  it.each([
    ["Enter submits what the field shows", ["20"], false, "20", 20],
    ["a value above 20 is taken as 20", ["25"], false, "25", 20],
    ["Backspace empties the field, and the next digit stands alone", ["", "7"], false, "7", 7],
    ["leaving it empty brings back the fallback", [""], true, "5", 5],
  ])("%s", (_name, typed, blur, shown, submitted) => {
    const submit = vi.fn();
    render(<CountForm onSubmit={submit} fallback={5} />);
    const field = screen.getByLabelText("Jumlah klip") as HTMLInputElement;
    for (const text of typed) fireEvent.change(field, { target: { value: text } });
    if (blur) fireEvent.blur(field);
    expect(field.value).toBe(shown);
    fireEvent.submit(field.form!);
    expect(submit).toHaveBeenLastCalledWith(submitted);
  });

  it.each([
    ["999", "20", "Paling banyak 20 klip: dipakai 20."],
    ["0", "1", "Paling sedikit 1 klip: dipakai 1."],
    ["-3", "1", "Paling sedikit 1 klip: dipakai 1."],
  ])("says beside the field that %s was taken as %s", (typed, kept, note) => {
    const submit = vi.fn();
    render(<CountForm onSubmit={submit} />);
    const field = screen.getByLabelText("Jumlah klip") as HTMLInputElement;
    fireEvent.change(field, { target: { value: typed } });
    fireEvent.blur(field);
    expect(field.value).toBe(kept);
    expect(screen.getByRole("status").textContent).toBe(note);
    fireEvent.submit(field.form!);
    expect(submit).toHaveBeenLastCalledWith(Number(kept));
    // A count inside the range takes the word away.
    fireEvent.change(field, { target: { value: "7" } });
    expect(screen.queryByRole("status")).toBeNull();
  });
});
