// Browser test of the upload queue in Chromium with the page's clock under the test's control: a
// day of scheduled uploads in three columns (YouTube, TikTok, X). YouTube items go out as soon as
// their column starts (YouTube itself keeps their publish times); TikTok and X items wait for
// their local send times, one publish at a time, in queue order.
import assert from "node:assert/strict";
import { run, withMainWindow } from "./chromium.mjs";

const T0 = Date.parse("2025-03-01T01:00:00Z");
const HOUR = 3_600_000;
const at = (hours) => new Date(T0 + hours * HOUR).toISOString();

function fakeShell(hostCommands) {
  const callbacks = new Map();
  const listeners = [];
  const calls = [];
  let nextId = 1;
  const identity = {
    enabled: true,
    authenticated: true,
    mode: "online",
    user_id: "u",
    email: "u@example.com",
    display_name: "Pengguna",
    has_phone: false,
    message: "Akun terhubung.",
  };
  const published = (args) => {
    calls.push({ command: "published", at: Date.now(), item: args.options.itemId });
    return args;
  };
  const answers = {
    check_dependencies: () => ({
      worker: true,
      ffmpeg: true,
      ffprobe: true,
      speech_model: true,
      writable_directories: true,
      development_mode: false,
    }),
    get_output_directories: () => ({ download_dir: "/d", render_dir: "/r" }),
    cleanup_cache: () => 0,
    shutdown_multistream: () => null,
    get_identity_status: () => identity,
    get_youtube_connection_status: () => ({
      connected: true,
      enabled: true,
      channel_id: "UC1",
      channel_title: "Channel Satu",
      accounts: [{ channel_id: "UC1", channel_title: "Channel Satu" }],
    }),
    get_youtube_schedule: () => ({ latest_publish_at: null, truncated: false }),
    get_tiktok_connection_status: () => ({
      connected: true,
      enabled: true,
      account_id: "tt1",
      display_name: "kreator",
      scope: "video.publish",
      accounts: [{ account_id: "tt1", display_name: "kreator", scope: "video.publish" }],
    }),
    get_tiktok_creator_info: () => ({
      privacy_level_options: ["PUBLIC_TO_EVERYONE", "SELF_ONLY"],
      max_video_post_duration_sec: 600,
      creator_nickname: "kreator",
    }),
    get_social_connection_status: ({ platform }) =>
      platform === "x"
        ? {
            connected: true,
            enabled: true,
            account_id: "x1",
            display_name: "Akun X",
            accounts: [{ account_id: "x1", display_name: "Akun X" }],
          }
        : { connected: false, enabled: true, message: "Belum terhubung." },
    validate_social_media: () => ({ compatible: true, errors: [], warnings: [] }),
    youtube_upload_short: (args) => {
      published(args);
      return {
        result: { video_id: "v", url: `https://youtu.be/${args.options.itemId}`, privacy_status: "private", reused: false, is_short: true },
      };
    },
    publish_tiktok_video: (args) => {
      published(args);
      return { status: "PUBLISH_COMPLETE", publish_id: `pub-${args.options.itemId}` };
    },
    publish_social_video: (args) => {
      published(args);
      return { url: `https://x.example/${args.options.itemId}` };
    },
    "plugin:event|listen": ({ event, handler }) => {
      const id = nextId++;
      listeners.push({ event, handler, id });
      return id;
    },
    "plugin:event|unlisten": ({ eventId }) => {
      const index = listeners.findIndex((listener) => listener.id === eventId);
      if (index >= 0) listeners.splice(index, 1);
      return null;
    },
    "plugin:window|get_all_windows": () => ["main"],
    "plugin:app|version": () => "2.0.3",
    "plugin:deep-link|get_current": () => null,
  };
  window.__TARVONI_SHELL__ = {
    invoke: async (command, args = {}) => {
      calls.push({ command, args });
      const answer = answers[command];
      const known = command.startsWith("plugin:") || hostCommands.includes(command);
      if (!answer || !known) throw `Command ${command} not found`;
      return answer(args);
    },
    transformCallback: (fn) => {
      const id = nextId++;
      callbacks.set(id, fn);
      return id;
    },
    unregisterCallback: (id) => callbacks.delete(id),
    runCallback: (id, value) => callbacks.get(id)?.(value),
    localFileAddress: (path) => `http://localfile.localhost/${encodeURIComponent(path)}`,
    currentWindow: { label: "main" },
    isInsideShell: true,
  };
  window.__fakeShell = { calls };
}

function item(id, platform, accountId, time, extra = {}) {
  return {
    id,
    clipKey: `job:${id}`,
    path: `/clips/${id}.mp4`,
    label: `Klip ${id}`,
    durationSec: 30,
    platform,
    accountId,
    accountLabel: accountId,
    title: `Judul ${id}`,
    description: `Deskripsi ${id}`,
    missed: false,
    status: "waiting",
    progress: 0,
    message: "",
    asShort: true,
    privacy: "private",
    audience: "no",
    synthetic: false,
    tiktokMode: "direct",
    tiktokAllowComment: false,
    tiktokAllowDuet: false,
    tiktokAllowStitch: false,
    tiktokCommercial: false,
    tiktokBrandOrganic: false,
    tiktokBrandContent: false,
    tiktokConsentGiven: platform === "tiktok",
    ...(platform === "youtube" ? { publishAt: time } : { sendAt: time }),
    ...extra,
  };
}

// The queue as a day's schedule left it: YouTube every 4 h, TikTok every 3 h, X every 2 h.
const QUEUE = [
  item("y1", "youtube", "UC1", at(4)),
  item("x1", "x", "x1", at(2)),
  item("t1", "tiktok", "tt1", at(3), { tiktokPrivacy: "PUBLIC_TO_EVERYONE", tiktokPrivacyOptions: ["PUBLIC_TO_EVERYONE", "SELF_ONLY"] }),
  item("y2", "youtube", "UC1", at(8)),
  item("x2", "x", "x1", at(4)),
  item("t2", "tiktok", "tt1", at(6), { tiktokPrivacy: "PUBLIC_TO_EVERYONE", tiktokPrivacyOptions: ["PUBLIC_TO_EVERYONE", "SELF_ONLY"] }),
  item("x3", "x", "x1", at(6)),
  item("t3", "tiktok", "tt1", at(21), { tiktokPrivacy: "PUBLIC_TO_EVERYONE", tiktokPrivacyOptions: ["PUBLIC_TO_EVERYONE", "SELF_ONLY"] }),
];
const DUE = { y1: 0, y2: 0, x1: 2, t1: 3, x2: 4, t2: 6, x3: 6, t3: 21 };

const publishes = (page) =>
  page.evaluate(() =>
    window.__fakeShell.calls.filter((call) => call.command === "published").map((call) => ({ item: call.item, at: call.at })),
  );

async function main() {
  await withMainWindow(fakeShell, async (page, problems) => {
    // The clock runs from ten minutes before the day's first time through the reload, and stands
    // still at it from then on but where the test runs it: the clicks that start the columns take
    // the page's time only as long as the test says, however slow the machine.
    await page.clock.install({ time: T0 - 10 * 60_000 });
    await page.evaluate((queue) => {
      window.localStorage.setItem("zedodavivir.upload-queue", JSON.stringify(queue));
      window.localStorage.setItem("zedodavivir.upload-consent", "true");
    }, QUEUE);
    await page.reload();
    await page.clock.pauseAt(T0);
    await page.getByRole("navigation").getByRole("button", { name: "Upload", exact: true }).click();
    await page.mouse.move(1200, 700);
    const tabs = page.getByRole("tablist");
    for (const label of ["YouTube Shorts", "TikTok", "X"]) {
      await tabs.getByRole("tab", { name: new RegExp(`^${label}`) }).click();
      const start = page.locator("button:not([disabled])", { hasText: "Mulai Antrean" });
      await start.waitFor();
      await start.click();
      await page.getByRole("button", { name: "Hentikan Antrean" }).waitFor();
    }
    // The YouTube items go at once; nothing else is due yet.
    await page.clock.runFor(10_000);
    assert.deepEqual(
      (await publishes(page)).map((entry) => entry.item),
      ["y1", "y2"],
    );

    // The rest of the day, an hour at a time.
    for (let hour = 0; hour < 24; hour += 1) await page.clock.runFor(HOUR);
    const done = await publishes(page);
    assert.deepEqual(
      done.map((entry) => entry.item),
      ["y1", "y2", "x1", "t1", "x2", "t2", "x3", "t3"],
    );
    for (const entry of done) {
      const due = T0 + DUE[entry.item] * HOUR;
      assert.ok(entry.at >= due, `${entry.item} went at ${new Date(entry.at).toISOString()}, before ${new Date(due).toISOString()}`);
      assert.ok(entry.at - due <= 15_000, `${entry.item} went ${entry.at - due} ms after its time`);
    }
    const stored = await page.evaluate(() => JSON.parse(window.localStorage.getItem("zedodavivir.upload-queue")));
    assert.deepEqual(
      stored.map((entry) => entry.status),
      QUEUE.map(() => "completed"),
    );
    await page.getByText("Selesai", { exact: true }).first().waitFor();
    assert.deepEqual(problems, []);
    console.log("browser test passed: a day of scheduled uploads across three columns in Chromium");
  });
}

run(main);
