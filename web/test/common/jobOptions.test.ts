import { describe, expect, it } from "vitest";
import {
  DEFAULT_JOB_OPTIONS,
  defaultSettings,
  loadSettings,
  normalizeJobOptions,
  storedSettings,
  withItemSettingsField,
  withSettingsField,
} from "../../common/jobOptions";

describe("normalizeJobOptions", () => {
  it("gives the complete defaults for anything that is not an object", () => {
    for (const value of [undefined, null, 7, "x", [1, 2], {}]) {
      const options = normalizeJobOptions(value);
      expect(options).toEqual(DEFAULT_JOB_OPTIONS);
      expect(options.output_variants).toEqual(["tiktok"]);
      expect(options.output_preset).toBe("tiktok");
      expect(options.clip_duration).toBe(60);
    }
  });

  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    ["reels without ratios", { output_preset: "reels" }, { output_variants: ["tiktok"], output_preset: "tiktok" }],
    ["portrait without ratios", { output_preset: "portrait" }, { output_variants: ["portrait"], output_preset: "portrait" }],
    ["unknown preset", { output_preset: "cinema" }, { output_variants: ["tiktok"], output_preset: "tiktok" }],
    [
      "ratios filtered, deduplicated, order kept",
      { output_variants: ["square", "x", "square", "tiktok"] },
      { output_variants: ["square", "tiktok"], output_preset: "square" },
    ],
    [
      "ratios all invalid fall back to the preset",
      { output_preset: "landscape", output_variants: ["reels"] },
      { output_variants: ["landscape"] },
    ],
    ["clip count 0", { clip_count: 0 }, { clip_count: 1 }],
    ["clip count 25.6", { clip_count: 25.6 }, { clip_count: 20 }],
    ["clip count as text", { clip_count: "7" }, { clip_count: 7 }],
    ["clip count not a number", { clip_count: "abc" }, { clip_count: 5 }],
    ["clip duration is fixed", { clip_duration: 300 }, { clip_duration: 60 }],
    [
      "custom range clamped, then ordered",
      { timing_mode: "custom", custom_min_duration: 300, custom_max_duration: 2 },
      { timing_mode: "custom", custom_min_duration: 5, custom_max_duration: 300 },
    ],
    [
      "custom range above the limit, rounded",
      { timing_mode: "custom", custom_min_duration: 61.4, custom_max_duration: 99999 },
      { custom_min_duration: 61, custom_max_duration: 14400 },
    ],
    [
      "custom range not numeric",
      { timing_mode: "custom", custom_min_duration: "x", custom_max_duration: null },
      { custom_min_duration: 60, custom_max_duration: 150 },
    ],
    [
      "smart mode resets the range",
      { timing_mode: "weird", custom_min_duration: 500, custom_max_duration: 900 },
      { timing_mode: "smart", custom_min_duration: 60, custom_max_duration: 150 },
    ],
    [
      "highlight totals clamped then ordered, not rounded",
      { highlight_total_min_seconds: 5000, highlight_total_max_seconds: 20.5 },
      { highlight_total_min_seconds: 20.5, highlight_total_max_seconds: 3600 },
    ],
    [
      "highlight per-moment range",
      { highlight_clip_min_seconds: 0.05, highlight_clip_max_seconds: "abc" },
      { highlight_clip_min_seconds: 0.2, highlight_clip_max_seconds: 20 },
    ],
    ["older layout name", { smart_layout_layout: "slide_speaker" }, { smart_layout_layout: "single_speaker" }],
    ["older grid layout", { smart_layout_layout: "multi_cam_grid" }, { smart_layout_layout: "single_speaker" }],
    ["unknown layout", { smart_layout_layout: "pip" }, { smart_layout_layout: "auto" }],
    [
      "NVIDIA encoder forces both backends",
      { video_encoder: "nvenc", compute_backend: "cpu", vision_backend: "opencl" },
      { compute_backend: "cuda", vision_backend: "cuda" },
    ],
    [
      "invalid backends and encoder",
      { video_encoder: "x265", compute_backend: "rocm", vision_backend: "metal" },
      { video_encoder: "auto", compute_backend: "auto", vision_backend: "auto" },
    ],
    ["sample interval as text", { visual_sample_interval: "0.5" }, { visual_sample_interval: "adaptive" }],
    ["sample interval allowed number", { visual_sample_interval: 0.25 }, { visual_sample_interval: 0.25 }],
    ["sample interval not listed", { visual_sample_interval: 3 }, { visual_sample_interval: "adaptive" }],
    [
      "display mode null with the translation switch",
      { subtitle_display_mode: null, subtitle_translate_indonesian: true },
      { subtitle_display_mode: "bilingual" },
    ],
    ["display mode missing with the switch", { subtitle_translate_indonesian: true }, { subtitle_display_mode: "source" }],
    [
      "switch only when exactly true",
      { subtitle_translate_indonesian: "true", narration_enabled: 1 },
      { subtitle_translate_indonesian: false, narration_enabled: false },
    ],
    [
      "switches true unless exactly false",
      { youtube_browser_cookies: 0, yt_dlp_auto_update: false, brand_source_credit: null },
      { youtube_browser_cookies: true, yt_dlp_auto_update: false, brand_source_credit: true },
    ],
    [
      "brand name trimmed and cut to 25",
      { brand_name: "   " + "a".repeat(40) + "  ", brand_logo: "  C:\\logo.png " },
      { brand_name: "a".repeat(25), brand_logo: "C:\\logo.png" },
    ],
    ["missing brand name", { brand_name: null }, { brand_name: "" }],
    [
      "enumerations fall back",
      {
        render_quality: "8k",
        topic_model: "bert",
        face_identity_mode: "max",
        voice_identity_mode: "lite",
        highlight_aspect: "1:1",
        narration_engine: "tts",
        narration_voice: "robot",
        subtitle_target_language: "fr",
      },
      {
        render_quality: "auto",
        topic_model: "minilm",
        face_identity_mode: "auto",
        voice_identity_mode: "auto",
        highlight_aspect: "16:9",
        narration_engine: "edge",
        narration_voice: "female",
        subtitle_target_language: "id",
      },
    ],
    [
      "fields it does not check pass unchanged",
      { framing_mode: "fill", crop_zoom: 9, gpu_index: 3, whisper_model: "tiny" },
      { framing_mode: "fill", crop_zoom: 9, gpu_index: 3, whisper_model: "tiny" },
    ],
    // The editor and the burned file draw only the shipped faces: an older saved "Arial" or any
    // other face becomes the default one, and a shipped face is named as it ships.
    ["an older saved Arial caption face reads as the default face", { subtitle_font: "Arial" }, { subtitle_font: "Montserrat" }],
    ["a caption face that is not shipped reads as the default face", { subtitle_font: "Comic" }, { subtitle_font: "Montserrat" }],
    ["a shipped caption face is kept, in its own case", { subtitle_font: "bebas neue" }, { subtitle_font: "Bebas Neue" }],
    ["a caption face that is no text reads as the default face", { subtitle_font: 7 }, { subtitle_font: "Montserrat" }],
  ])("%s", (_name, given, expected) => {
    expect(normalizeJobOptions(given)).toMatchObject(expected);
  });

  it("keeps fields it does not know, after the known ones", () => {
    const options = normalizeJobOptions({ worker_flag: { deep: 1 }, clip_count: 3 });
    expect(options.worker_flag).toEqual({ deep: 1 });
    expect(Object.keys(options).at(-1)).toBe("worker_flag");
  });
});

describe("stored form", () => {
  it("drops the resume key and the older review field, and survives a JSON round trip unchanged", () => {
    const stored = storedSettings({ resume_key: "src-abc", review_before_render: true, clip_count: "9", extra: "kept" });
    expect(stored).not.toHaveProperty("resume_key");
    expect(stored).not.toHaveProperty("review_before_render");
    expect(stored.clip_count).toBe(9);
    const again = storedSettings(JSON.parse(JSON.stringify(stored)));
    expect(again).toEqual(stored);
    expect(JSON.stringify(again)).toBe(JSON.stringify(stored));
  });

  it("default form is the defaults without the resume key", () => {
    const { resume_key: _key, ...rest } = DEFAULT_JOB_OPTIONS;
    expect(defaultSettings()).toEqual(rest);
    expect(storedSettings(defaultSettings())).toEqual(defaultSettings());
  });
});

describe("field setter", () => {
  it("choosing the NVIDIA encoder sets both backends in the same change; other encoders leave them", () => {
    const base = defaultSettings();
    expect(withSettingsField(base, "video_encoder", "nvenc")).toMatchObject({
      video_encoder: "nvenc",
      compute_backend: "cuda",
      vision_backend: "cuda",
    });
    expect(withSettingsField(base, "video_encoder", "qsv")).toMatchObject({ compute_backend: "auto", vision_backend: "auto" });
    expect(base.video_encoder).toBe("auto");
  });

  it("a queue item's options go back to their stored form after the change", () => {
    const item = withItemSettingsField({ resume_key: "k", clip_count: 3 }, "clip_count", 40);
    expect(item.clip_count).toBe(20);
    expect(item).not.toHaveProperty("resume_key");
  });
});

describe("loadSettings", () => {
  it("reads the stored settings in their stored form; an array reads as the defaults", () => {
    window.localStorage.setItem("zedodavivir.settings", JSON.stringify([1, 2]));
    expect(loadSettings()).toEqual(defaultSettings());
    window.localStorage.setItem("zedodavivir.settings", JSON.stringify({ clip_count: 99, mystery: 1, resume_key: "x" }));
    const loaded = loadSettings();
    expect(loaded.clip_count).toBe(20);
    expect(loaded.mystery).toBe(1);
    expect(loaded).not.toHaveProperty("resume_key");
  });

  it("runs each migration once and sets its flag", () => {
    window.localStorage.setItem("zedodavivir.settings", JSON.stringify({ visual_sample_interval: 0.5, brand_source_credit: false }));
    const first = loadSettings();
    expect(first.visual_sample_interval).toBe("adaptive");
    expect(first.brand_source_credit).toBe(true);
    expect(window.localStorage.getItem("zedodavivir.migration.source-credit-on")).toBe("1");
    expect(window.localStorage.getItem("zedodavivir.migration.adaptive-analysis")).toBe("1");

    // A later choice of 0.5 and of no source credit stays.
    window.localStorage.setItem("zedodavivir.settings", JSON.stringify({ visual_sample_interval: 0.5, brand_source_credit: false }));
    const second = loadSettings();
    expect(second.visual_sample_interval).toBe(0.5);
    expect(second.brand_source_credit).toBe(false);
  });
});
