// A still main window: the CPU of the process tree in the first 10 s after the main window shows
// (the splash passed as a user would), and the wake-ups per minute with nothing queued (context
// switches of every thread of the tree over 60 s, from 20 s after the window showed, by process
// and for the program's busiest threads) and the tree's PSS at their end; for the program also how
// long from the press of the splash's button until the main window showed and until its page's
// first animation frame after that (the frame that draws it). Sides in interleaved pairs: the program against a bare
// WebKitGTK window (bench/bare_window.c) showing the same main document from the same build (it
// has no host, so its page draws no more than the interface's first frame without answers), and,
// when BENCH_BEFORE names another build's program, that program too.
import fs from "node:fs";
import os from "node:os";
import { setTimeout as sleep } from "node:timers/promises";
import { Driver, passSplash, waitFor } from "../tests/e2e/webdriver.mjs";
import { median, min, statOf, tree, treeCpu, treePss } from "./proc_tree.mjs";

const [bare, dist] = process.argv.slice(2);
const program = process.env.TARVONI_BINARY;
const before = process.env.BENCH_BEFORE || "";
const PAIRS = Number(process.env.BENCH_PAIRS || 3);
const FIRST_MS = 10000;
const SETTLE_MS = 10000;
const WATCH_MS = 60000;
// Installed in the main page once its document has loaded: when the window shows, the page notes
// the moment and its first animation frame after it (the frame that draws it).
const WATCH_REVEAL = `
  if (location.protocol !== "tarvoni:" || document.readyState !== "complete") return false;
  if (!window.__benchReveal) {
    window.__benchReveal = {};
    const seen = () => {
      if (document.visibilityState !== "visible" || window.__benchReveal.visible) return;
      window.__benchReveal.visible = Date.now();
      requestAnimationFrame(() => (window.__benchReveal.frame = Date.now()));
    };
    document.addEventListener("visibilitychange", seen);
    seen();
  }
  return true;`;

// Context switches per thread: "<process>/<thread name>#<tid>" -> count.
function switches(pid) {
  const out = {};
  for (const [i, each] of tree(pid).entries()) {
    let process = "";
    try {
      process = i === 0 ? "program" : statOf(`/proc/${each}/stat`).name;
      for (const tid of fs.readdirSync(`/proc/${each}/task`)) {
        const status = fs.readFileSync(`/proc/${each}/task/${tid}/status`, "utf8");
        const name = /^Name:\s+(.*)$/m.exec(status)[1];
        const count =
          Number(/^voluntary_ctxt_switches:\s+(\d+)/m.exec(status)[1]) + Number(/^nonvoluntary_ctxt_switches:\s+(\d+)/m.exec(status)[1]);
        out[`${process}/${name}#${tid}`] = count;
      }
    } catch {
      // ended meanwhile
    }
  }
  return out;
}
function wakeups(from, to) {
  const byThread = {};
  for (const [key, count] of Object.entries(to)) byThread[key] = count - (from[key] ?? 0);
  const byProcess = {};
  for (const [key, count] of Object.entries(byThread)) {
    const process = key.split("/")[0];
    byProcess[process] = (byProcess[process] ?? 0) + count;
  }
  return { byThread, byProcess, total: Object.values(byThread).reduce((a, b) => a + b, 0) };
}

async function side(binary, args, isProgram) {
  const driver = await Driver.start();
  try {
    await driver.newSession(args, binary);
    const pid = await waitFor("the process", () => driver.programPid(binary));
    let reveal = null;
    if (isProgram) {
      const main = await waitFor("the main window", () => driver.handleOf("main"));
      await driver.switchTo(main);
      await waitFor("the main page", () => driver.execute(WATCH_REVEAL), { timeout: 60000, interval: 50 });
      const pressed = await passSplash(driver);
      await driver.switchTo(main);
      const seen = await waitFor("the main page's first frame", () =>
        driver.execute("return window.__benchReveal && window.__benchReveal.frame ? window.__benchReveal : null;"),
      );
      reveal = { shown: seen.visible - pressed, frame: seen.frame - pressed };
    } else {
      await waitFor("the page", async () => (await driver.handles()).length > 0);
    }
    // Shown: from now on nothing is asked of the page.
    const shownCpu = treeCpu(pid);
    await sleep(FIRST_MS);
    const first = treeCpu(pid) - shownCpu;
    await sleep(SETTLE_MS);
    const from = switches(pid);
    await sleep(WATCH_MS);
    const idle = wakeups(from, switches(pid));
    return { first, idle, reveal, pss: treePss(pid) };
  } finally {
    await driver.stop();
  }
}

const sides = { program: [], bare: [], ...(before ? { before: [] } : {}) };
const runs = {
  program: async () => sides.program.push(await side(program, ["--automation"], true)),
  bare: async () => sides.bare.push(await side(bare, ["--automation", dist, "index.html"], false)),
  before: async () => sides.before.push(await side(before, ["--automation"], true)),
};
const order = Object.keys(sides);
for (let pair = 0; pair < PAIRS; pair++) {
  const turn = pair % 2 === 0 ? order : [...order].reverse();
  for (const name of turn) await runs[name]();
}

console.log(
  `load average at the end: ${os
    .loadavg()
    .map((v) => v.toFixed(2))
    .join(" ")}; ${PAIRS} pairs`,
);
for (const [name, list] of Object.entries(sides)) {
  console.log(
    `${name}: CPU of the tree in the first ${FIRST_MS / 1000} s after showing: ${list.map((s) => s.first.toFixed(2)).join(" / ")} s; ` +
      `wake-ups per minute with nothing queued: ${list.map((s) => s.idle.total).join(" / ")}; ` +
      `PSS of the tree then: ${list.map((s) => Math.round(s.pss)).join(" / ")} MB`,
  );
  if (list[0].reveal) {
    console.log(
      `  from the press of the splash's button: main window shown ${list.map((s) => s.reveal.shown).join(" / ")} ms, ` +
        `its first frame ${list.map((s) => s.reveal.frame).join(" / ")} ms`,
    );
  }
  const processes = [...new Set(list.flatMap((s) => Object.keys(s.idle.byProcess)))];
  console.log(`  by process (median): ${processes.map((p) => `${p} ${median(list.map((s) => s.idle.byProcess[p] ?? 0))}`).join(", ")}`);
  const last = list[list.length - 1].idle.byThread;
  const busiest = Object.entries(last)
    .filter(([, n]) => n > 0)
    .sort((a, b) => b[1] - a[1])
    .slice(0, 8);
  console.log(`  busiest threads of the last run: ${busiest.map(([k, n]) => `${k} ${n}`).join(", ")}`);
}
for (const other of ["bare", ...(before ? ["before"] : [])]) {
  const ratios = sides.program.map((p, i) => p.first / sides[other][i].first);
  console.log(`first ${FIRST_MS / 1000} s, program / ${other}: per pair min ${min(ratios).toFixed(2)} median ${median(ratios).toFixed(2)}`);
}
