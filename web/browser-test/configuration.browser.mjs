// Browser test of the configuration page and Tutorial & Safety in Chromium, in both languages:
// category tabs, settings reaching storage, the retention rule, the GPU panel with a CPU-only
// machine, the tutorial hub and an article, and the first-run welcome.
import assert from "node:assert/strict";
import { run, withMainWindow } from "./chromium.mjs";

function fakeShell(hostCommands) {
  const callbacks = new Map();
  let next = 1;
  window.__cleanups = [];
  const answers = {
    get_output_directories: { download_dir: "/home/u/Videos/Zedodavivir/Downloads", render_dir: "/home/u/Videos/Zedodavivir" },
    "plugin:app|version": "2.0.3",
    "plugin:deep-link|get_current": null,
    "plugin:event|listen": 1,
    "plugin:event|unlisten": null,
    shutdown_multistream: null,
    check_dependencies: {
      worker: true,
      ffmpeg: true,
      ffprobe: true,
      speech_model: false,
      writable_directories: true,
      development_mode: true,
    },
    get_ai_configuration: { base_url: "", has_api_key: true, audio: false, text_with_timestamp: false },
    get_gpu_tools: {
      message: "Tidak ada GPU NVIDIA.",
      gpu: { available: false, name: "", vendor: "" },
      gpus: [],
      all_ready: false,
      tools: [],
      download_location: "/home/u/.local/share/tarvoni/tools",
      disk_free_bytes: 50 * 1024 ** 3,
      diagnostics: {
        speech_backend: "cpu",
        vision_backend: "cpu",
        video_encoder: { label: "CPU x264", hardware: false },
        video_encoders: [],
        gpus: [],
      },
    },
  };
  window.__TARVONI_SHELL__ = {
    invoke: (command, args) => {
      if (command === "cleanup_cache" && hostCommands.includes(command)) {
        window.__cleanups.push(args.retentionDays);
        return Promise.resolve(0);
      }
      return command in answers && (command.startsWith("plugin:") || hostCommands.includes(command))
        ? Promise.resolve(answers[command])
        : Promise.reject(`Command ${command} not found`);
    },
    transformCallback: (fn) => {
      const id = next++;
      callbacks.set(id, fn);
      return id;
    },
    unregisterCallback: (id) => callbacks.delete(id),
    runCallback: (id, value) => callbacks.get(id)?.(value),
    localFileAddress: (path) => `http://localfile.localhost/${encodeURIComponent(path)}`,
    currentWindow: { label: "main" },
    isInsideShell: true,
  };
}

// Words that stay on an English page only when a text was left untranslated.
const TELL_TALE =
  /(^|[^\p{L}])(dan|untuk|dengan|ini|yang|Pilih|Simpan|Hapus|Buka|klip|Konfigurasi|Belum|tersimpan|Kosongkan|Masukkan|Pelajari|artikel|dibuka|Langkah)(?![\p{L}])/iu;

async function untranslated(page) {
  return page.evaluate((pattern) => {
    const tell = new RegExp(pattern, "iu");
    const main = document.querySelector("main");
    const found = [];
    const walker = document.createTreeWalker(main, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) if (tell.test(node.data)) found.push(node.data);
    for (const element of main.querySelectorAll("[placeholder], [title], [aria-label]")) {
      for (const name of ["placeholder", "title", "aria-label"]) {
        const value = element.getAttribute(name);
        if (value && tell.test(value)) found.push(`${name}: ${value}`);
      }
    }
    return found;
  }, TELL_TALE.source);
}

async function main() {
  await withMainWindow(fakeShell, async (page, problems) => {
    const nav = page.locator("nav.app-nav");
    await page.getByText("Engine siap").waitFor();
    await nav.getByRole("button", { name: "Konfigurasi", exact: true }).click();

    // From 1200 px wide: a sticky 236 px category column beside the sections, each tab with its
    // icon box (the active one in the accent), each section's first label after its category icon.
    await page.getByRole("tablist", { name: "Kategori konfigurasi" }).waitFor();
    const layout = await page.evaluate(() => {
      const box = (element) => element.getBoundingClientRect();
      const tabs = document.querySelector(".configuration-tabs");
      const icon = document.querySelector('.configuration-tab[aria-selected="true"] .configuration-tab-icon');
      const mark = getComputedStyle(document.querySelector(".configuration-tab-icon"), "::before");
      const unmarked = [...document.querySelectorAll(".configuration-page section[data-categories]")]
        .filter((section) => section.offsetParent !== null)
        .filter((section) => getComputedStyle(section.querySelector(".section-label"), "::before").content === "none")
        .map((section) => section.querySelector("h2")?.textContent);
      const label = getComputedStyle(document.querySelector(".configuration-page section[data-categories] .section-label"), "::before");
      return {
        column: Math.round(box(tabs).width),
        position: getComputedStyle(tabs).position,
        gap: Math.round(box(document.querySelector(".configuration-content")).left - box(tabs).right),
        icon: [Math.round(box(icon).width), Math.round(box(icon).height), getComputedStyle(icon).color],
        tabMark: [mark.width, mark.height, (mark.maskImage || mark.webkitMaskImage).slice(0, 27)],
        labelMark: [label.width, label.height, label.backgroundColor],
        detail: getComputedStyle(document.querySelector(".configuration-tab-detail")).fontSize,
        below: [...document.querySelectorAll(".configuration-content > *")]
          .slice(0, -1)
          .map((section) => Math.round(box(section.nextElementSibling).top - box(section).bottom))
          .filter((space) => space !== 16),
        unmarked,
      };
    });
    assert.deepEqual(layout, {
      column: 236,
      position: "sticky",
      gap: 20,
      icon: [26, 26, "rgb(190, 242, 100)"],
      tabMark: ["14px", "14px", 'url("data:image/svg+xml,%3C'],
      labelMark: ["14px", "14px", "rgb(190, 242, 100)"],
      detail: "10.5px",
      below: [],
      unmarked: [],
    });

    // A category shows its sections only; the saved presets show under every one.
    await page.getByRole("tab", { name: /GPU & Performa/ }).click();
    await page.getByRole("heading", { name: "Akselerasi Perangkat" }).waitFor();
    const main = page.getByRole("main");
    await main.getByRole("heading", { name: "GPU tidak terdeteksi" }).waitFor();
    await main.getByText("Mode CPU tersedia").waitFor();
    assert.equal(await page.getByRole("heading", { name: "Identitas Klip" }).count(), 0);
    await page.getByRole("heading", { name: "Preset Tersimpan" }).waitFor();

    // A setting reaches storage; the clip count settles when the field is left.
    await page.getByRole("tab", { name: /Video & Layout/ }).click();
    const count = page.getByLabel("Jumlah klip");
    await count.fill("0");
    await count.blur();
    assert.equal(await count.inputValue(), "1");
    await page.waitForFunction(() => JSON.parse(localStorage.getItem("zedodavivir.settings") ?? "{}").clip_count === 1);

    // Retention: nothing is cleaned up while typing or for an emptied field; Enter commits.
    await page.getByRole("tab", { name: /Storage & Integrasi/ }).click();
    const retention = page.getByLabel(/Retensi cache/);
    await retention.fill("");
    await retention.blur();
    assert.equal(await retention.inputValue(), "7");
    await retention.fill("30");
    assert.deepEqual(await page.evaluate(() => window.__cleanups), [7]);
    await retention.press("Enter");
    await page.waitForFunction(() => window.__cleanups.join(",") === "7,30");

    // English: the whole page, every section open.
    await page.getByRole("tab", { name: /Umum/ }).click();
    await page.getByLabel("Bahasa", { exact: true }).selectOption("en");
    await page.getByRole("heading", { level: 1, name: "Configuration" }).waitFor();
    await page.getByRole("tab", { name: /^All/ }).click();
    await page.getByText("Advanced settings").click();
    await page.getByRole("heading", { name: "Device Acceleration" }).waitFor();
    await page.getByRole("heading", { name: "Saved Presets" }).waitFor();
    await page.getByPlaceholder("Stored; leave empty to keep it").waitFor();
    assert.deepEqual(await untranslated(page), []);

    // Tutorial & Safety in English: hub, then an article.
    await nav.getByRole("button", { name: "Tutorial & Safety", exact: true }).click();
    await page.getByText("Core learning path").waitFor();
    assert.deepEqual(await untranslated(page), []);
    await page.getByRole("button", { name: /Start with Getting Started/ }).click();
    await page.getByRole("heading", { name: "Steps to your first clip" }).waitFor();
    assert.deepEqual(await untranslated(page), []);

    // Back in Indonesian.
    await nav.getByRole("button", { name: "Configuration", exact: true }).click();
    await page.mouse.move(1200, 500); // away from the sidebar, which widens under the pointer
    await page.getByRole("tab", { name: /General/ }).click();
    await page.getByLabel("Language", { exact: true }).selectOption("id");
    await nav.getByRole("button", { name: "Tutorial & Safety", exact: true }).click();
    await page.getByRole("heading", { name: "Jalur belajar inti" }).waitFor();

    assert.deepEqual(problems, []);
  });

  // The first start offers the tutorial once.
  await withMainWindow(
    fakeShell,
    async (page, problems) => {
      const dialog = page.getByRole("dialog", { name: "Mulai dengan workflow singkat" });
      await dialog.waitFor();
      await dialog.getByRole("button", { name: "Lewati Dulu" }).click();
      await dialog.waitFor({ state: "detached" });
      await page.reload();
      await page.getByRole("heading", { level: 1, name: "Dashboard" }).waitFor();
      assert.equal(await page.getByRole("dialog").count(), 0);
      assert.deepEqual(problems, []);
    },
    undefined,
    { welcomeAnswered: false },
  );
  console.log("browser test passed: configuration page and tutorial in both languages, first-run welcome");
}

run(main);
