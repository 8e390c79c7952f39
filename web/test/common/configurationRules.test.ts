// The configuration page's rules on their own: saved configurations, the configuration file,
// cache retention, the GPU panel's rewriting of the settings and the voice test's answer check.
import { describe, expect, it } from "vitest";
import { defaultSettings } from "../../common/jobOptions";
import {
  clipCountOnLeave,
  committedRetention,
  configurationFile,
  readImportedConfiguration,
  saveConfiguration,
  type SavedConfiguration,
} from "../../common/configurationRules";
import { reconcileSettings, settingsFromBenchmark, storageNeedMb } from "../../configuration/gpuRules";
import { checkVoiceAnswer, VOICE_INVALID, VOICE_NO_AUDIO } from "../../common/controls/VoiceTest";

const folders = { downloadOutputDir: "", renderOutputDir: "/v/render" };
const saved = (id: string, name: string): SavedConfiguration => ({
  id,
  name,
  settings: defaultSettings(),
  savedAt: "2026-01-01T00:00:00.000Z",
  downloadOutputDir: "",
  renderOutputDir: "",
});

describe("saved configurations", () => {
  const list = [saved("config-1", "Gaming"), saved("config-2", "podcast"), saved("config-3", "Vlog")];

  it("replaces a same-named entry in place, whatever its case, and keeps its id", () => {
    const result = saveConfiguration(list, "  Podcast ", { ...defaultSettings(), clip_count: 9 }, folders, 5000);
    if (!("list" in result)) throw new Error(result.error);
    expect(result.list.map((entry) => [entry.id, entry.name])).toEqual([
      ["config-1", "Gaming"],
      ["config-2", "Podcast"],
      ["config-3", "Vlog"],
    ]);
    expect(result.list[1]).toMatchObject({
      settings: { clip_count: 9 },
      renderOutputDir: "/v/render",
      savedAt: new Date(5000).toISOString(),
    });
  });

  it("puts a new name first with an id of its creation time, and refuses an empty name", () => {
    const result = saveConfiguration(list, "Baru", defaultSettings(), folders, 1234);
    expect("list" in result && result.list[0]).toMatchObject({ id: "config-1234", name: "Baru" });
    expect(saveConfiguration(list, "   ", defaultSettings(), folders)).toEqual({ error: "Nama konfigurasi wajib diisi." });
  });
});

describe("configuration file", () => {
  it("exports version 2 with the settings, the list, the retention and the folders, and nothing of the AI service", () => {
    const file = configurationFile({ ...defaultSettings(), clip_count: 3 }, [saved("config-1", "A")], 14, folders);
    expect(Object.keys(file).sort()).toEqual([
      "configurations",
      "downloadOutputDir",
      "renderOutputDir",
      "retentionDays",
      "settings",
      "version",
    ]);
    expect(file).toMatchObject({ version: 2, retentionDays: 14, renderOutputDir: "/v/render", settings: { clip_count: 3 } });
    expect(JSON.stringify(file)).not.toMatch(/api_?key|base_?url/i);
  });

  it.each([
    ["retention 0 gives 1", { retentionDays: 0 }, 1],
    ["retention 900 gives 365", { retentionDays: 900 }, 365],
    ["a retention text changes nothing", { retentionDays: "30" }, undefined],
  ])("imports: %s", (_name, file, retention) => {
    const imported = readImportedConfiguration(file);
    expect("error" in imported ? "error" : imported.retentionDays).toBe(retention);
  });

  it("imports the first 100 saved configurations, defaults for missing settings, and offers the folders", () => {
    const many = Array.from({ length: 150 }, (_, i) => ({ id: `config-${i}`, name: `N${i}`, settings: { clip_count: 3 } }));
    const imported = readImportedConfiguration({ configurations: many, renderOutputDir: "/elsewhere" });
    if ("error" in imported) throw new Error(imported.error);
    expect(imported.configurations).toHaveLength(100);
    expect(imported.configurations![99]).toMatchObject({ id: "config-99", settings: { clip_count: 3 } });
    expect(imported.settings).toEqual(defaultSettings());
    expect(imported.folders).toEqual({ renderOutputDir: "/elsewhere" });
  });

  it.each([null, [], 42, "text"])("refuses %j as a configuration file", (value) => {
    expect(readImportedConfiguration(value)).toEqual({ error: "Import konfigurasi gagal: file bukan konfigurasi Tarvoni." });
  });
});

describe("field rules", () => {
  it.each([
    ["", null],
    ["  ", null],
    ["-", null],
    ["abc", null],
    ["0", 1],
    ["3", 3],
    ["2.6", 3],
    ["900", 365],
  ])("retention text %j commits %j", (text, days) => {
    expect(committedRetention(text)).toBe(days);
  });

  it.each([
    ["0", 1],
    ["", 5],
    ["x", 5],
    ["7.4", 7],
    ["40", 20],
  ])("clip count %j settles at %j", (text, count) => {
    expect(clipCountOnLeave(text)).toBe(count);
  });
});

describe("GPU panel rewriting the settings", () => {
  const cpuOnly = {
    vision_backend: "cpu",
    gpu: { available: false, vendor: "" },
    gpus: [],
    video_encoders: [{ id: "nvenc", available: false }],
  };

  it("turns GPU choices the machine lacks back to automatic ones in one change", () => {
    const stored = { ...defaultSettings(), compute_backend: "cuda", vision_backend: "cuda", video_encoder: "nvenc", gpu_index: 3 } as never;
    expect(reconcileSettings(stored, cpuOnly)).toMatchObject({
      compute_backend: "auto",
      vision_backend: "auto",
      video_encoder: "auto",
      gpu_index: 0,
    });
    const twoGpus = { ...cpuOnly, gpus: [{ index: 0 }, { index: 1 }] };
    expect(reconcileSettings({ ...defaultSettings(), gpu_index: 3 }, twoGpus)?.gpu_index).toBe(0);
  });

  it("leaves settings alone when they fit the machine", () => {
    const nvidia = {
      vision_backend: "cuda",
      gpu: { vendor: "NVIDIA" },
      gpus: [{ index: 0 }, { index: 1 }],
      video_encoders: [{ id: "nvenc", available: true }],
    };
    const fitting = {
      ...defaultSettings(),
      compute_backend: "cuda",
      vision_backend: "cuda",
      video_encoder: "nvenc",
      gpu_index: 1,
    } as never;
    expect(reconcileSettings(fitting, nvidia)).toBeNull();
    expect(reconcileSettings(defaultSettings(), cpuOnly)).toBeNull();
    expect(reconcileSettings(defaultSettings(), null)).toBeNull();
  });

  it("applies the self-test's recommendation, with CUDA vision for NVENC", () => {
    const next = settingsFromBenchmark(defaultSettings(), {
      recommended: { backend: "cuda", encoder: "nvenc", model: "medium", preset: "quality" },
    });
    expect(next).toMatchObject({
      compute_backend: "cuda",
      vision_backend: "cuda",
      video_encoder: "nvenc",
      whisper_model: "medium",
      gpu_preset: "quality",
    });
    expect(settingsFromBenchmark(defaultSettings(), { recommended: { backend: "cpu", encoder: "cpu" } }).vision_backend).toBe("auto");
  });

  it("counts only supported, downloadable, missing tools in the storage need", () => {
    const setup = {
      tools: [
        { id: "a", supported: true, downloadable: true, installed: false, estimated_size_mb: 100 },
        { id: "b", supported: true, downloadable: true, installed: true, estimated_size_mb: 900 },
        { id: "c", supported: false, downloadable: true, installed: false, estimated_size_mb: 900 },
        { id: "d", supported: true, downloadable: true, installed: false, estimated_size_mb: 50.5 },
      ],
    };
    expect(storageNeedMb(setup)).toBe(150.5);
  });
});

describe("voice test answers", () => {
  const request = { engine: "edge", voice: "female", language: "id" as const };
  const good = {
    success: true,
    engine: "edge",
    voice: "female",
    language: "id",
    duration_seconds: 1.5,
    mime_type: "audio/mpeg",
    audio_base64: "AAAA",
    spoken_by: "edge",
  };

  it("accepts a sample that matches the request", () => {
    expect(checkVoiceAnswer(request, good)).toEqual({
      mime: "audio/mpeg",
      base64: "AAAA",
      seconds: 1.5,
      speaker: "Edge neural",
      otherSpeaker: false,
    });
    expect(checkVoiceAnswer(request, { ...good, audio_base64: "A".repeat(2_700_000) })).not.toHaveProperty("error");
  });

  it.each([
    ["another language", { language: "en" }, VOICE_INVALID],
    ["another voice", { voice: "male" }, VOICE_INVALID],
    ["0.2 seconds", { duration_seconds: 0.2 }, VOICE_INVALID],
    ["no duration", { duration_seconds: null }, VOICE_INVALID],
    ["an unknown type", { mime_type: "audio/ogg" }, VOICE_INVALID],
    ["2,700,001 characters", { audio_base64: "A".repeat(2_700_001) }, VOICE_INVALID],
    ["no audio", { audio_base64: undefined }, VOICE_INVALID],
    ["no word of what spoke", { spoken_by: undefined }, VOICE_INVALID],
    ["a failure with its text", { success: false, error: "Edge tidak terjangkau." }, "Edge tidak terjangkau."],
    ["a failure without text", { success: false, error: null }, VOICE_NO_AUDIO],
  ])("refuses %s", (_name, change, error) => {
    expect(checkVoiceAnswer(request, { ...good, ...change })).toEqual({ error });
  });
});
