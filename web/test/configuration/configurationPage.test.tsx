// The configuration page inside the main window against a fake host: what it writes, saved
// configurations, export and import, the retention rule, the AI key, and the GPU panel.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { AppRoot } from "../../app/AppRoot";
import { Refusal, installFakeHost, type Answer, type FakeHost } from "../fakeHost";
import type { Language } from "../../common/language";
import { STORAGE_KEYS } from "../../common/storage";
import { defaultSettings } from "../../common/jobOptions";
import { resetDashboardRuntime } from "../../common/queue/dashboardRuntime";
import { resetGpuPanel } from "../../configuration/gpuPanelStore";
import { recordedOutput, recordedRejection } from "../recorded";

const READY = { worker: true, ffmpeg: true, ffprobe: true, speech_model: true, writable_directories: true, development_mode: false };
const AI_VIEW = { base_url: "https://api.example.test/v1", has_api_key: false, audio: false, text_with_timestamp: false };

let host: FakeHost;

function startHost(answers: Record<string, Answer> = {}): FakeHost {
  host = installFakeHost({
    answers: {
      check_dependencies: READY,
      get_output_directories: { download_dir: "/v/Downloads", render_dir: "/v" },
      get_gpu_tools: new Refusal("no worker"),
      cleanup_cache: 0,
      shutdown_multistream: null,
      get_ai_configuration: AI_VIEW,
      "plugin:app|version": "2.0.3",
      "plugin:deep-link|get_current": null,
      ...answers,
    },
  });
  return host;
}

async function settle(): Promise<void> {
  for (let i = 0; i < 6; i++) await act(async () => {});
}

async function openConfiguration(language: Language = "id") {
  render(<AppRoot initialLanguage={language} editorId="" />);
  await settle();
  fireEvent.click(within(screen.getByRole("navigation")).getByText(language === "id" ? "Konfigurasi" : "Configuration"));
  await settle();
}

const storedSettings = () => JSON.parse(window.localStorage.getItem(STORAGE_KEYS.settings) ?? "null");
const section = (name: string) => screen.getByRole("region", { name });
const errorLine = () => document.querySelector("[role='alert']")?.textContent ?? "";

/** The options of every folder dialog the page opened. */
const folderDialogs = () =>
  host
    .callsOf("plugin:dialog|open")
    .map((call) => call.options as Record<string, unknown>)
    .filter((options) => options.directory === true);

/** Answers a file dialog with `file`, and a folder dialog with what `picked` holds for the folder it opens on. */
const answerDialogs = (file: string, picked: Record<string, string | null>) => (args: Record<string, unknown>) => {
  const options = args.options as { directory?: boolean; defaultPath?: string };
  return options.directory ? (picked[options.defaultPath ?? ""] ?? null) : file;
};

beforeEach(() => {
  window.localStorage.setItem(STORAGE_KEYS.tutorialCompleted, "true");
});

afterEach(() => {
  vi.useRealTimers();
  resetDashboardRuntime();
  resetGpuPanel();
});

describe("settings", () => {
  it("writes every change to the stored settings, and the clip count settles when the field is left", async () => {
    startHost();
    await openConfiguration();
    const count = within(section("Output")).getByLabelText("Jumlah klip");
    fireEvent.change(count, { target: { value: "0" } });
    fireEvent.blur(count);
    await waitFor(() => expect(storedSettings()?.clip_count).toBe(1));
    fireEvent.change(count, { target: { value: "" } });
    fireEvent.blur(count);
    await waitFor(() => expect(storedSettings()?.clip_count).toBe(5));

    fireEvent.change(within(section("Subtitle")).getByLabelText("Mode"), { target: { value: "off" } });
    fireEvent.click(within(section("Narasi")).getByText("Render narasi di klip"));
    await waitFor(() => expect(storedSettings()).toMatchObject({ subtitle_mode: "off", narration_enabled: true }));
    expect((within(section("Subtitle")).getByLabelText("Bahasa terjemahan") as HTMLSelectElement).disabled).toBe(true);
  });

  it("shows only the chosen category's sections, plus the saved configurations", async () => {
    startHost();
    await openConfiguration();
    fireEvent.click(screen.getByRole("tab", { name: /Koreksi AI/ }));
    await settle();
    const titles = screen.getAllByRole("heading", { level: 2 }).map((h) => h.textContent);
    expect(titles).toEqual(["Koneksi AI untuk hook dan timing klip", "Koreksi manual Anda, tersimpan lokal", "Preset Tersimpan"]);
  });
});

describe("page order", () => {
  it("ends with the updates section, after the advanced settings", async () => {
    startHost();
    await openConfiguration();
    const page = document.querySelector(".configuration-content") as HTMLElement;
    const last = page.lastElementChild as HTMLElement;
    expect(last.textContent).toContain("Periksa Pembaruan Otomatis");
    expect(last.previousElementSibling?.classList.contains("configuration-advanced")).toBe(true);
  });
});

describe("saved configurations", () => {
  it("saves, replaces by name, applies with its folders and deletes", async () => {
    startHost();
    await openConfiguration();
    const presets = section("Preset Tersimpan");
    const name = within(presets).getByLabelText("Nama konfigurasi");
    fireEvent.change(name, { target: { value: "Podcast" } });
    fireEvent.submit(name.closest("form")!);
    expect(screen.getByText("Konfigurasi Podcast disimpan.")).toBeTruthy();
    const first = JSON.parse(window.localStorage.getItem(STORAGE_KEYS.configurations)!);
    expect(first).toHaveLength(1);

    fireEvent.change(within(section("Output")).getByLabelText("Jumlah klip"), { target: { value: "9" } });
    fireEvent.change(name, { target: { value: "podcast" } });
    fireEvent.submit(name.closest("form")!);
    const second = JSON.parse(window.localStorage.getItem(STORAGE_KEYS.configurations)!);
    expect(second).toHaveLength(1);
    expect(second[0]).toMatchObject({ id: first[0].id, name: "podcast", settings: { clip_count: 9 } });
    expect(within(presets).getByText("9 klip · mengikuti topik · 9:16")).toBeTruthy();

    fireEvent.change(within(section("Output")).getByLabelText("Jumlah klip"), { target: { value: "2" } });
    fireEvent.click(within(presets).getByText("Terapkan"));
    await waitFor(() => expect(storedSettings()?.clip_count).toBe(9));
    fireEvent.click(within(presets).getByText("Hapus"));
    expect(JSON.parse(window.localStorage.getItem(STORAGE_KEYS.configurations)!)).toEqual([]);

    fireEvent.change(name, { target: { value: "  " } });
    fireEvent.submit(name.closest("form")!);
    expect(errorLine()).toContain("Nama konfigurasi wajib diisi.");
  });

  it("applies a saved configuration's other folder only as the user picks it in the folder dialog", async () => {
    const saved = (renderOutputDir: string) => ({
      id: "config-1",
      name: "Podcast",
      settings: { ...defaultSettings(), clip_count: 7 },
      savedAt: "2026-01-02T03:04:05.000Z",
      downloadOutputDir: "",
      renderOutputDir,
    });
    window.localStorage.setItem(STORAGE_KEYS.configurations, JSON.stringify([saved("/mnt/other/render")]));
    const picked: Record<string, string | null> = { "/mnt/other/render": null };
    startHost({ "plugin:dialog|open": answerDialogs("", picked) });
    await openConfiguration();
    const presets = section("Preset Tersimpan");

    // Closed without a pick: the settings apply, the folder in use stays.
    fireEvent.click(within(presets).getByText("Terapkan"));
    await waitFor(() => expect(storedSettings()?.clip_count).toBe(7));
    expect(folderDialogs()).toEqual([{ directory: true, defaultPath: "/mnt/other/render", title: "Pilih folder render dari konfigurasi" }]);
    expect(JSON.parse(window.localStorage.getItem(STORAGE_KEYS.renderOutputDir) ?? '""')).toBe("");

    // Picked: what the user picked is the folder, and nothing else approves it.
    picked["/mnt/other/render"] = "/mnt/other/render";
    fireEvent.click(within(presets).getByText("Terapkan"));
    await waitFor(() => expect(window.localStorage.getItem(STORAGE_KEYS.renderOutputDir)).toBe(JSON.stringify("/mnt/other/render")));
    expect(screen.getAllByText("Konfigurasi Podcast diterapkan.").length).toBeGreaterThan(0);
    expect(host.calls.map((c) => c.command)).not.toContain("approve_output_folder");

    // The folder already in use is not asked for again.
    fireEvent.click(within(presets).getByText("Terapkan"));
    await settle();
    expect(folderDialogs()).toHaveLength(2);
  });

  it("exports the configuration file to the chosen path without the AI key", async () => {
    startHost({ "plugin:dialog|save": "/home/u/tarvoni-config.json", write_configuration_file: null });
    await openConfiguration();
    fireEvent.click(within(section("Preset Tersimpan")).getByText("Ekspor"));
    await settle();
    const [call] = host.callsOf("write_configuration_file");
    expect(call.path).toBe("/home/u/tarvoni-config.json");
    expect(call.value).toMatchObject({ version: 2, retentionDays: 7, downloadOutputDir: "", renderOutputDir: "" });
    expect(JSON.stringify(call.value)).not.toMatch(/api_?key|base_?url/i);
    // The path ends the notice and stands apart from its words (it is shown as written).
    expect(document.querySelector(".status-lines [role=status]")?.textContent).toContain(
      "Konfigurasi diekspor: /home/u/tarvoni-config.json",
    );
  });

  it.each([
    [
      "a file the host refuses",
      new Refusal("expected value at line 1 column 1"),
      "Import konfigurasi gagal: expected value at line 1 column 1",
    ],
    ["a file holding null", null, "Import konfigurasi gagal: file bukan konfigurasi Tarvoni."],
    ["a file holding a list", [1, 2], "Import konfigurasi gagal: file bukan konfigurasi Tarvoni."],
  ])("importing %s shows a clear error and changes nothing", async (_name, answer, message) => {
    window.localStorage.setItem(STORAGE_KEYS.settings, JSON.stringify({ ...defaultSettings(), clip_count: 12 }));
    window.localStorage.setItem(STORAGE_KEYS.retention, "30");
    startHost({ "plugin:dialog|open": "/home/u/broken.json", read_configuration_file: answer });
    await openConfiguration();
    fireEvent.click(within(section("Preset Tersimpan")).getByText("Impor"));
    await settle();
    expect(errorLine()).toContain(message);
    await act(async () => new Promise((resolve) => setTimeout(resolve, 300)));
    expect(storedSettings()?.clip_count).toBe(12);
    expect(window.localStorage.getItem(STORAGE_KEYS.retention)).toBe("30");
    expect(host.callsOf("cleanup_cache").map((c) => c.retentionDays)).toEqual([30]);
  });

  it("imports settings, list and retention, and uses the file's folders only as the user picks them in the folder dialog", async () => {
    const file = {
      version: 2,
      settings: { clip_count: 4 },
      configurations: [{ id: "config-9", name: "Dari file", settings: {} }],
      retentionDays: 900,
      downloadOutputDir: "/mnt/other/downloads",
      renderOutputDir: "/mnt/other/render",
    };
    const picked: Record<string, string | null> = { "/mnt/other/downloads": null, "/mnt/other/render": "/mnt/picked/render" };
    startHost({ "plugin:dialog|open": answerDialogs("/home/u/c.json", picked), read_configuration_file: file });
    await openConfiguration();
    fireEvent.click(within(section("Preset Tersimpan")).getByText("Impor"));
    await settle();
    // Imported, and then (the dialogs answered) the folders picked in use.
    expect(screen.getByText("Folder output dari file konfigurasi dipakai.")).toBeTruthy();
    await waitFor(() => expect(storedSettings()?.clip_count).toBe(4));
    expect(window.localStorage.getItem(STORAGE_KEYS.retention)).toBe("365");
    expect(host.callsOf("cleanup_cache").at(-1)).toEqual({ retentionDays: 365 });
    expect(screen.getByText("Dari file")).toBeTruthy();

    // Each named folder is asked for in the host's dialog, opened on it; what the user picked is
    // used, and a closed dialog keeps the folder in use.
    expect(folderDialogs()).toEqual([
      { directory: true, defaultPath: "/mnt/other/downloads", title: "Pilih folder download dari konfigurasi" },
      { directory: true, defaultPath: "/mnt/other/render", title: "Pilih folder render dari konfigurasi" },
    ]);
    await waitFor(() => expect(window.localStorage.getItem(STORAGE_KEYS.renderOutputDir)).not.toBeNull());
    expect(JSON.parse(window.localStorage.getItem(STORAGE_KEYS.renderOutputDir)!)).toBe("/mnt/picked/render");
    expect(JSON.parse(window.localStorage.getItem(STORAGE_KEYS.downloadOutputDir)!)).toBe("");
    expect(within(section("Lokasi Output")).getByText("/mnt/picked/render")).toBeTruthy();
    expect(host.calls.map((c) => c.command)).not.toContain("approve_output_folder");
  });

  it("keeps the folder in use when the host refuses the folder picked for an imported one, and says why", async () => {
    const refusal =
      "Folder ini tidak dapat dipakai untuk hasil: pilih folder di dalam folder home atau di drive lain, bukan folder home itu sendiri, folder tersembunyi, folder data atau konfigurasi program, atau folder sistem.";
    window.localStorage.setItem(STORAGE_KEYS.renderOutputDir, JSON.stringify("/mnt/mine"));
    startHost({
      "plugin:dialog|open": (args) => ((args.options as { directory?: boolean }).directory ? Promise.reject(refusal) : "/home/u/c.json"),
      read_configuration_file: { version: 2, settings: {}, renderOutputDir: "/home/u/.ssh" },
    });
    await openConfiguration();
    fireEvent.click(within(section("Preset Tersimpan")).getByText("Impor"));
    await settle();
    expect(folderDialogs()).toEqual([{ directory: true, defaultPath: "/home/u/.ssh", title: "Pilih folder render dari konfigurasi" }]);
    expect(errorLine()).toContain(refusal);
    expect(JSON.parse(window.localStorage.getItem(STORAGE_KEYS.renderOutputDir)!)).toBe("/mnt/mine");
  });
});

describe("cache retention", () => {
  it("cleans up only with a committed, valid value: never on a keystroke, an empty or a partial field", async () => {
    startHost();
    await openConfiguration();
    const calls = () => host.callsOf("cleanup_cache").map((call) => call.retentionDays);
    expect(calls()).toEqual([7]); // once when the window opened

    const field = within(section("Penyimpanan")).getByLabelText(/Retensi cache/) as HTMLInputElement;
    fireEvent.change(field, { target: { value: "" } });
    fireEvent.change(field, { target: { value: "1" } });
    fireEvent.change(field, { target: { value: "14" } });
    await settle();
    expect(calls()).toEqual([7]);
    fireEvent.keyDown(field, { key: "Enter" });
    await settle();
    expect(calls()).toEqual([7, 14]);
    expect(window.localStorage.getItem(STORAGE_KEYS.retention)).toBe("14");

    fireEvent.change(field, { target: { value: "" } });
    fireEvent.blur(field);
    await settle();
    expect(calls()).toEqual([7, 14]);
    expect(field.value).toBe("14");

    fireEvent.change(field, { target: { value: "0" } });
    fireEvent.blur(field);
    await settle();
    expect(calls()).toEqual([7, 14, 1]);
  });
});

describe("AI service card", () => {
  it("never shows the key back: the field empties after saving and only says a key is stored", async () => {
    startHost({
      save_ai_configuration: (args: Record<string, unknown>) => ({
        ...AI_VIEW,
        base_url: args.baseUrl,
        has_api_key: args.apiKey !== null || true,
      }),
    });
    await openConfiguration();
    const card = section("Koneksi AI untuk hook dan timing klip");
    const key = within(card).getByLabelText("API Key") as HTMLInputElement;
    expect(key.type).toBe("password");
    expect(key.placeholder).toBe("Masukkan API key Anda (opsional)");
    fireEvent.change(key, { target: { value: "  sk-very-secret-123  " } });
    fireEvent.click(within(card).getByText("Simpan Konfigurasi AI"));
    await settle();
    expect(host.callsOf("save_ai_configuration")[0]).toEqual({
      baseUrl: "https://api.example.test/v1",
      apiKey: "sk-very-secret-123",
      audio: false,
      textWithTimestamp: false,
    });
    expect(within(card).getByRole("status").textContent).toBe("Konfigurasi AI tersimpan di perangkat ini.");
    expect(key.value).toBe("");
    expect(key.placeholder).toBe("Tersimpan; kosongkan untuk mempertahankan");
    expect(document.body.innerHTML).not.toContain("sk-very-secret");
    expect(JSON.stringify({ ...window.localStorage })).not.toContain("sk-very-secret");

    // An empty or blank field keeps the stored key.
    fireEvent.change(key, { target: { value: "   " } });
    fireEvent.click(within(card).getByText("Simpan Konfigurasi AI"));
    await settle();
    expect(host.callsOf("save_ai_configuration")[1].apiKey).toBeNull();
  });

  it("offers to replace a store the host cannot read, and saves the new configuration", async () => {
    startHost({
      get_ai_configuration: new Refusal(recordedRejection("store_unreadable")),
      save_ai_configuration: { ...AI_VIEW, has_api_key: true },
    });
    await openConfiguration();
    const card = section("Koneksi AI untuk hook dan timing klip");
    expect(within(card).getByRole("alert").textContent).toBe(
      "Konfigurasi AI tersimpan rusak atau bukan milik akun ini, jadi tidak dapat dibaca. Simpan konfigurasi baru untuk menggantinya; mode lokal tetap tersedia.",
    );
    const url = within(card).getByLabelText("Base URL") as HTMLInputElement;
    expect(url.closest("fieldset")!.disabled).toBe(true);
    fireEvent.click(within(card).getByRole("button", { name: "Ganti Konfigurasi AI" }));
    expect(url.closest("fieldset")!.disabled).toBe(false);
    expect(within(card).queryByRole("alert")).toBeNull();
    fireEvent.change(url, { target: { value: AI_VIEW.base_url } });
    fireEvent.change(within(card).getByLabelText("API Key"), { target: { value: "sk-new" } });
    fireEvent.click(within(card).getByText("Simpan Konfigurasi AI"));
    await settle();
    expect(host.callsOf("save_ai_configuration")).toEqual([
      { baseUrl: AI_VIEW.base_url, apiKey: "sk-new", audio: false, textWithTimestamp: false },
    ]);
    expect(within(card).getByRole("status").textContent).toBe("Konfigurasi AI tersimpan di perangkat ini.");
  });

  it("keeps the form disabled after a failed read and shows the host's refusal of a save", async () => {
    startHost({ get_ai_configuration: new Refusal("broken") });
    await openConfiguration();
    const card = section("Koneksi AI untuk hook dan timing klip");
    expect(within(card).getByRole("alert").textContent).toBe(
      "Konfigurasi AI gagal dibaca. Buka ulang aplikasi; mode lokal tetap tersedia.",
    );
    expect((within(card).getByLabelText("Base URL") as HTMLInputElement).closest("fieldset")!.disabled).toBe(true);
  });
});

describe("GPU panel", () => {
  const cpuSetup = {
    message: "Tidak ada GPU NVIDIA. Worker memakai CPU.",
    gpu: { available: false, name: "", vendor: "" },
    gpus: [],
    all_ready: false,
    download_location: "/data/tools",
    disk_free_bytes: 10 * 1024 ** 3,
    diagnostics: {
      speech_backend: "cpu",
      vision_backend: "cpu",
      video_encoder: { label: "CPU x264", hardware: false },
      video_encoders: [],
      gpu: { available: false },
      gpus: [],
    },
    tools: [
      { id: "runtime", name: "Runtime", supported: true, downloadable: true, installed: false, estimated_size_mb: 400 },
      { id: "model", name: "Model", supported: true, downloadable: true, installed: false, estimated_size_mb: 600 },
    ],
  };

  it("rewrites stored GPU choices the machine cannot honour when the diagnostics arrive", async () => {
    window.localStorage.setItem(
      STORAGE_KEYS.settings,
      JSON.stringify({ ...defaultSettings(), vision_backend: "cuda", video_encoder: "nvenc", compute_backend: "cuda", gpu_index: 3 }),
    );
    startHost({ get_gpu_tools: cpuSetup });
    await openConfiguration();
    await waitFor(() =>
      expect(storedSettings()).toMatchObject({ vision_backend: "auto", video_encoder: "auto", compute_backend: "auto", gpu_index: 0 }),
    );
    const panel = section("Akselerasi Perangkat");
    expect(within(panel).getByText("GPU tidak terdeteksi")).toBeTruthy();
    expect(within(panel).getByText("Mode CPU tersedia")).toBeTruthy();
    expect(within(panel).getByRole("option", { name: "GPU utama / CPU" })).toBeTruthy();
  });

  it("reads the worker's real report of a machine without a GPU as the CPU mode", async () => {
    startHost({ get_gpu_tools: recordedOutput("gpu_tools_without_gpu") });
    await openConfiguration();
    const card = section("Akselerasi Perangkat").querySelector(".gpu-device-card") as HTMLElement;
    await waitFor(() => expect(within(card).getByText("GPU tidak terdeteksi")).toBeTruthy());
    expect(within(card).getByText("GPU")).toBeTruthy();
    expect(within(card).getByText("Mode CPU tersedia")).toBeTruthy();
    expect(card.textContent).not.toMatch(/NONE|MB VRAM/);
    // The worker's back-ends in words: no speech back-end is "not available", not "NONE".
    const summary = section("Diagnostik");
    expect(summary.textContent).toContain("Tidak tersedia");
    expect(summary.textContent).not.toMatch(/NONE/);
  });

  it("installs the missing tools in order and stops at the first refusal with the host's text", async () => {
    startHost({
      get_gpu_tools: cpuSetup,
      install_gpu_tool: (args: Record<string, unknown>) => {
        if (args.toolId === "runtime") return new Refusal("Tool GPU tidak tersedia di versi worker ini.");
        return null;
      },
    });
    await openConfiguration();
    fireEvent.click(within(section("Akselerasi Perangkat")).getByText("Unduh Semua"));
    await settle();
    expect(host.callsOf("install_gpu_tool")).toEqual([{ toolId: "runtime", force: false }]);
    expect(errorLine()).toContain("Pemasangan tool GPU gagal: Tool GPU tidak tersedia di versi worker ini.");
    expect(screen.getByText(/Gagal: Tool GPU tidak tersedia/)).toBeTruthy();
    expect(within(section("Akselerasi Perangkat")).getByText("Unduh Semua").closest("button")!.disabled).toBe(false);
  });

  it("applies the self-test's recommendation to the stored settings", async () => {
    startHost({
      get_gpu_tools: cpuSetup,
      run_gpu_benchmark: {
        recommended: { backend: "cpu", encoder: "cpu", model: "small", preset: "memory" },
        tests: [{ id: "cpu", name: "CPU encode", passed: true, backend: "cpu", message: "ok" }],
      },
    });
    await openConfiguration();
    fireEvent.click(within(section("Akselerasi Perangkat")).getByText("Self-Test Perangkat"));
    await settle();
    await waitFor(() =>
      expect(storedSettings()).toMatchObject({
        compute_backend: "cpu",
        video_encoder: "cpu",
        whisper_model: "small",
        gpu_preset: "memory",
      }),
    );
    expect(screen.getByText("Self-test selesai. Rekomendasi GPU diterapkan.")).toBeTruthy();
    expect(screen.getByText("CPU encode")).toBeTruthy();
  });
});

describe("in English", () => {
  it("shows no Indonesian text on the configuration page", async () => {
    startHost({ get_gpu_tools: new Refusal("no worker") });
    await openConfiguration("en");
    await settle();
    const details = document.querySelector(".configuration-advanced") as HTMLDetailsElement;
    details.open = true;
    await settle();
    const TELL_TALE =
      /(^|[^\p{L}])(dan|untuk|dengan|ini|yang|Pilih|Simpan|Hapus|Buka|klip|Folder download|Konfigurasi|Belum|tersimpan|Kosongkan|Masukkan)(?![\p{L}])/iu;
    const main = document.querySelector("main")!;
    const offending: string[] = [];
    const walker = document.createTreeWalker(main, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const text = (node as Text).data;
      if (TELL_TALE.test(text)) offending.push(text);
    }
    for (const element of main.querySelectorAll("[placeholder], [title], [aria-label]")) {
      for (const name of ["placeholder", "title", "aria-label"]) {
        const value = element.getAttribute(name);
        if (value && TELL_TALE.test(value)) offending.push(`${name}: ${value}`);
      }
    }
    expect(offending).toEqual([]);
  });
});
