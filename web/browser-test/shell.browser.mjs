// Browser test of the main window in Chromium: walks the sidebar and switches the language.
// Runs the built interface (web/dist) with a small scripted stand-in for the program's shell.
import assert from "node:assert/strict";
import { run, withMainWindow } from "./chromium.mjs";

// The shell's injected bridge, answering the start-up commands the way the program does.
function fakeShell(hostCommands) {
  const callbacks = new Map();
  let next = 1;
  const answers = {
    get_output_directories: { download_dir: "/home/u/Videos/Zedodavivir/Downloads", render_dir: "/home/u/Videos/Zedodavivir" },
    "plugin:app|version": "2.0.3",
    "plugin:deep-link|get_current": null,
    "plugin:event|listen": 1,
    "plugin:event|unlisten": null,
    cleanup_cache: 0,
    shutdown_multistream: null,
    check_dependencies: {
      worker: true,
      ffmpeg: true,
      ffprobe: true,
      speech_model: false,
      writable_directories: true,
      development_mode: true,
    },
  };
  window.__TARVONI_SHELL__ = {
    invoke: (command) =>
      command in answers && (command.startsWith("plugin:") || hostCommands.includes(command))
        ? Promise.resolve(answers[command])
        : Promise.reject(`Command ${command} not found`),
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

const PAGES_ID = [
  "Dashboard",
  "Multi-Stream",
  "Hasil Multi-Stream",
  "Upload",
  "Tutorial & Safety",
  "Riwayat",
  "Konfigurasi",
  "Akun",
  "What's New",
];
const PAGES_EN = [
  "Dashboard",
  "Multi-Stream",
  "Multi-Stream Results",
  "Upload",
  "Tutorial & Safety",
  "History",
  "Configuration",
  "Account",
  "What's New",
];

async function main() {
  await withMainWindow(fakeShell, async (page, problems) => {
    const nav = page.getByRole("navigation");
    const heading = page.getByRole("heading", { level: 1 });
    // The dependency check's verdict shows in the sidebar.
    await page.getByText("Engine siap").waitFor();

    // Walk the sidebar: every page shows its title and says what is not available yet.
    for (const label of PAGES_ID) {
      await nav.getByRole("button", { name: label, exact: true }).click();
      assert.equal(await heading.textContent(), label);
    }
    await nav.getByRole("button", { name: "Riwayat", exact: true }).click();
    await page.getByText("Belum ada riwayat").waitFor();

    // Switch to English on the configuration page: labels, texts and the document language follow.
    await nav.getByRole("button", { name: "Konfigurasi", exact: true }).click();
    await page.getByLabel("Bahasa", { exact: true }).selectOption("en");
    await page.getByRole("heading", { level: 1, name: "Configuration" }).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.lang), "en");
    await page.getByText("Corrections Dataset", { exact: true }).waitFor();
    for (const label of PAGES_EN) {
      await nav.getByRole("button", { name: label, exact: true }).click();
      assert.equal(await heading.textContent(), label);
    }
    await nav.getByRole("button", { name: "History", exact: true }).click();
    await page.getByText("No history yet").waitFor();

    // The choice is stored and comes back after a reload.
    await page.waitForFunction(() => window.localStorage.getItem("zedodavivir.language") === '"en"');
    await page.reload();
    await page.getByRole("heading", { level: 1, name: "Dashboard" }).waitFor();
    await nav.getByRole("button", { name: "History", exact: true }).waitFor();

    assert.deepEqual(problems, []);
    console.log("browser test passed: sidebar walk and language switch in Chromium");
  });
}

run(main);
