// Ratios of the real program against a bare WebKitGTK window (bench/bare_window.c) showing the
// same splash document. Both are started the same way, by WebKitWebDriver, and measured the same
// way from outside: from the process's own start time (/proc) to the moment the splash mark's lime
// first reaches the X screen at full strength (bench/pixel_watch.c polls the screen every few
// milliseconds), so the two spans end at the same event, the one the user sees. The page's own
// record of its first frame after its load event is printed beside it. Pairs are interleaved
// (program, bare, bare, program, ...) so a load on the machine falls on both sides alike; the load
// average is read at the start of every run. With BENCH_BEFORE naming another build's program
// (the program before a change), that program is a third side of every pair.
//  1. start to painted splash: wall time and the CPU time of the process tree at that moment;
//  2. memory: PSS of the process tree 10 s after the paint;
//  3. idle: CPU of the tree from 10 s to 15 s after the paint, in cores (offline: the update
//     check is pointed at a closed loopback port);
//  4. command round trip from a page (median of 1,000 calls): the program's invoke of a cheap
//     shell operation and of a cheap command, against a bare script-message round trip; with
//     BENCH_BEFORE, that program's too, in BENCH_TRIP_PAIRS interleaved pairs (1).
// BENCH_ONLY_ROUNDTRIP=1 measures the round trip alone.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import { setTimeout as sleep } from "node:timers/promises";
import { Driver, waitFor } from "../tests/e2e/webdriver.mjs";
import { TICK, median, min, processCpu, processPss, statOf, tree, treeCpu } from "./proc_tree.mjs";

const [bare, dist, pixelWatch] = process.argv.slice(2);
const program = process.env.TARVONI_BINARY;
const ONLY_ROUNDTRIP = Boolean(process.env.BENCH_ONLY_ROUNDTRIP);
const PAIRS = ONLY_ROUNDTRIP ? 0 : Number(process.env.BENCH_PAIRS || 3);
const TRIP_PAIRS = Number(process.env.BENCH_TRIP_PAIRS || 1);
const CALLS = 1000;
const SETTLED_MS = 10000;
const IDLE_MS = 5000;

// --- the process tree, from /proc ---
const bootMs = Number(/^btime (\d+)/m.exec(fs.readFileSync("/proc/stat", "utf8"))[1]) * 1000;
const statFields = (pid) => statOf(`/proc/${pid}/stat`).f;
// Epoch milliseconds at which the process started (10 ms resolution).
const startedAt = (pid) => bootMs + (Number(statFields(pid)[19]) * 1000) / TICK;
// A figure of the process and of every process below it, by process name: `read(pid, isRoot)`
// gives each one's figure (it may throw for a process that ended meanwhile). Processes of one name
// are told apart by the order they started in ("WebKitWebProces#2" is the second page process).
function treeByName(pid, read) {
  const found = [];
  for (const [i, each] of tree(pid).entries()) {
    try {
      const { name, f } = statOf(`/proc/${each}/stat`);
      found.push({ name: i === 0 ? "program" : name, start: Number(f[19]), pid: each, value: read(each, i === 0) });
    } catch {
      // ended meanwhile
    }
  }
  found.sort((a, b) => a.start - b.start || a.pid - b.pid);
  const names = {};
  const seen = {};
  for (const { name, value } of found) {
    seen[name] = (seen[name] ?? 0) + 1;
    names[seen[name] === 1 ? name : `${name}#${seen[name]}`] = value;
  }
  return names;
}
// Seconds of CPU (ended children the root waited for count through its children's times).
const treeCpuByName = (pid) => treeByName(pid, (each, isRoot) => processCpu(statFields(each), isRoot));
// Proportional set size in MB.
const treePssByName = (pid) => treeByName(pid, processPss);

// When the splash was first drawn loaded, on the page's clock (epoch milliseconds): the first frame
// after its load event when the script runs before that event, else (the driver came later) the
// end of the load event or the first contentful paint, whichever came later, as the page recorded
// them. Either way the moment does not depend on when the driver got to the page.
const PAINTED = `
  const done = arguments[arguments.length - 1];
  if (performance.timing.loadEventEnd > 0) {
    const paint = performance.getEntriesByName("first-contentful-paint")[0];
    done(Math.max(performance.timing.loadEventEnd, paint ? performance.timeOrigin + paint.startTime : 0));
  } else {
    const look = () => {
      if (performance.timing.loadEventEnd > 0) requestAnimationFrame(() => done(Date.now()));
      else setTimeout(look, 5);
    };
    look();
  }`;

// Samples the CPU of the process tree of the first process below the driver running `binary`,
// every few milliseconds from before the start: the CPU at a past moment is read from the samples
// (the driver may answer well after the moment asked about).
function cpuSampler(driver, binary) {
  const samples = [];
  let pid = null;
  const timer = setInterval(() => {
    pid ??= driver.programPid(binary);
    if (pid) samples.push([Date.now(), treeCpuByName(pid)]);
  }, 5);
  // The last sample taken at or before `at` (epoch milliseconds): seconds by process name.
  const byName = (at) => {
    let names = {};
    for (const [time, value] of samples) if (time <= at) names = value;
    return names;
  };
  return {
    stop: () => clearInterval(timer),
    byName,
    at: (at) => Object.values(byName(at)).reduce((a, b) => a + b, 0),
  };
}

// The splash mark's lime (web/scripts/make-logos.mjs), a little off for the screen's rounding, on
// at least this many pixels (the 96-pixel mark shows about 5,000).
const LIME = "bef264";
const LIME_TOLERANCE = 6;
const LIME_PIXELS = 200;
const WATCH_LIMIT_S = 120;

// Starts the screen watcher; resolves once it has looked at the screen once (without the lime),
// with a promise of the epoch milliseconds at which the lime appeared.
function watchForLime() {
  const child = spawn(pixelWatch, [LIME, String(LIME_TOLERANCE), String(LIME_PIXELS), String(WATCH_LIMIT_S)], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  let out = "";
  let ready;
  const started = new Promise((resolve, reject) => (ready = { resolve, reject }));
  const seen = new Promise((resolve, reject) => {
    child.stdout.on("data", (data) => {
      out += data;
      if (out.includes("ready")) ready.resolve();
      const match = /seen ([0-9.]+)/.exec(out);
      if (match) resolve(Number(match[1]));
    });
    child.on("exit", (code) => {
      const failure = new Error(`pixel watcher ended (${code}): ${out.trim()}`);
      ready.reject(failure);
      reject(failure);
    });
  });
  seen.catch(() => {});
  started.catch(() => {});
  return started.then(() => ({ seen, stop: () => child.kill() }));
}

// One start of `binary` under the driver: the figures of one side of a pair.
async function startup(binary, args) {
  const load = os.loadavg()[0];
  const watcher = await watchForLime();
  const driver = await Driver.start();
  const sampler = cpuSampler(driver, binary);
  try {
    await driver.newSession(args, binary);
    const pid = await waitFor("the process", () => driver.programPid(binary));
    const painted = await watcher.seen;
    sampler.stop();
    const cpu = sampler.at(painted);
    const cpuByName = sampler.byName(painted);
    const wall = painted - startedAt(pid);
    // The page's own record, read after the paint so the driver's look for the window does not
    // fall into the span. The splash is the 560 x 470 window, found by its size: a script run in
    // the hidden main window before its page loads would start a page process there.
    const splash = await waitFor("the splash", async () => {
      for (const handle of await driver.handles()) {
        try {
          await driver.switchTo(handle);
          const rect = await driver.rect();
          if (rect.width === 560 && rect.height === 470) return handle;
        } catch {
          // closed meanwhile
        }
      }
      return null;
    });
    await driver.switchTo(splash);
    const recorded = (await driver.executeAsync(PAINTED)) - startedAt(pid);
    await sleep(Math.max(0, painted + SETTLED_MS - Date.now()));
    const pssByName = treePssByName(pid);
    const pss = Object.values(pssByName).reduce((a, b) => a + b, 0);
    const idleFrom = treeCpu(pid);
    await sleep(IDLE_MS);
    const idle = (treeCpu(pid) - idleFrom) / (IDLE_MS / 1000);
    // The program's hidden main page: when it started, against the lime on the screen.
    const main = binary === bare ? null : await driver.handleOf("main");
    if (main) await driver.switchTo(main);
    const mainStart = main ? ((await driver.execute("return performance.timeOrigin;")) - painted) / 1000 : null;
    return { wall: wall / 1000, recorded: recorded / 1000, cpu, cpuByName, pss, pssByName, idle, load, mainStart };
  } finally {
    watcher.stop();
    sampler.stop();
    await driver.stop();
  }
}

const before = process.env.BENCH_BEFORE || "";
const sides = { program: [], bare: [], ...(before ? { before: [] } : {}) };
const runs = {
  program: async () => sides.program.push(await startup(program, ["--automation"])),
  bare: async () => sides.bare.push(await startup(bare, ["--automation", dist, "splash.html"])),
  before: async () => sides.before.push(await startup(before, ["--automation"])),
};
const order = Object.keys(sides);
for (let pair = 0; pair < PAIRS; pair++) {
  // Alternate which side goes first, so neither always meets a warmer or colder machine.
  for (const name of pair % 2 === 0 ? order : [...order].reverse()) await runs[name]();
}

if (!ONLY_ROUNDTRIP) {
  // The figure of `side` against the bare window's in the same pairs.
  const ratios = (key, side) => sides[side].map((p, i) => p[key] / sides.bare[i][key]);
  const figure = (key, unit, digits) =>
    Object.keys(sides)
      .filter((side) => side !== "bare")
      .map(
        (side) =>
          `${side} median ${median(sides[side].map((s) => s[key])).toFixed(digits)} ${unit}` +
          ` (per pair / bare: min ${min(ratios(key, side)).toFixed(2)} median ${median(ratios(key, side)).toFixed(2)})`,
      )
      .concat(`bare median ${median(sides.bare.map((s) => s[key])).toFixed(digits)} ${unit}`)
      .join("; ");
  const loads = Object.values(sides)
    .flat()
    .map((s) => s.load);
  console.log(
    `load average (1 min) at the runs' starts: min ${min(loads).toFixed(1)} median ${median(loads).toFixed(1)} max ${Math.max(...loads).toFixed(1)}; ` +
      `at the end: ${os
        .loadavg()
        .map((v) => v.toFixed(2))
        .join(" ")}; ${PAIRS} pairs`,
  );
  console.log(`start to painted splash (lime on the screen), wall: ${figure("wall", "s", 2)}`);
  console.log(`start to the page's own record of its first frame after load, wall: ${figure("recorded", "s", 2)}`);
  console.log(`start to painted splash, CPU of the process tree: ${figure("cpu", "s", 2)}`);
  console.log(`memory (PSS of the tree) ${SETTLED_MS / 1000} s after paint: ${figure("pss", "MB", 0)}`);
  console.log(
    `idle CPU while the splash waits: ${Object.entries(sides)
      .map(([side, list]) => `${side} median ${median(list.map((s) => s.idle)).toFixed(3)} cores`)
      .join(", ")}`,
  );
  for (const [name, list] of Object.entries(sides)) {
    console.log(
      `  ${name} (wall/CPU/PSS/idle @load): ${list.map((s) => `${s.wall.toFixed(2)}s/${s.cpu.toFixed(2)}s/${s.pss.toFixed(0)}MB/${s.idle.toFixed(2)}c@${s.load.toFixed(1)}`).join("  ")}`,
    );
    if (name !== "bare")
      console.log(`    main page started, from the lime on the screen: ${list.map((s) => `${s.mainStart.toFixed(2)} s`).join(", ")}`);
    // Where the CPU up to the paint went, by process (median over the side's runs).
    const processes = [...new Set(list.flatMap((s) => Object.keys(s.cpuByName)))];
    console.log(
      `    CPU to the paint by process: ${processes.map((p) => `${p} ${median(list.map((s) => s.cpuByName[p] ?? 0)).toFixed(2)} s`).join(", ")}`,
    );
    const holders = [...new Set(list.flatMap((s) => Object.keys(s.pssByName)))];
    console.log(
      `    PSS ${SETTLED_MS / 1000} s after the paint by process: ${holders.map((p) => `${p} ${median(list.map((s) => s.pssByName[p] ?? 0)).toFixed(0)} MB`).join(", ")}`,
    );
  }
}

if (process.env.BENCH_SKIP_ROUNDTRIP) process.exit(0);

// --- command round trip ---
// The page's clock is coarse (a tenth of a millisecond or more), so the 1,000 calls are timed in
// batches of 50 and the median batch gives the time of one call (to a few microseconds).
const BATCH = 50;
const MEDIAN_OF = (call) => `
  const done = arguments[arguments.length - 1];
  (async () => {
    const times = [];
    for (let i = 0; i < ${CALLS / BATCH}; i++) {
      const t = performance.now();
      for (let j = 0; j < ${BATCH}; j++) await ${call};
      times.push((performance.now() - t) / ${BATCH});
    }
    times.sort((a, b) => a - b);
    done(times[Math.floor(times.length / 2)]);
  })().catch((e) => done('error: ' + e));`;
const bareLoop = MEDIAN_OF("window.webkit.messageHandlers.bare.postMessage('{}').then(JSON.parse)")
  .replace("const done = arguments[arguments.length - 1];", "return await new Promise((done) => {")
  .concat("});");
const bareTrip = await new Promise((resolve, reject) => {
  const child = spawn(bare, ["--measure-roundtrip", dist, "splash.html", bareLoop], { stdio: ["ignore", "pipe", "ignore"] });
  let out = "";
  child.stdout.on("data", (d) => (out += d));
  child.on("exit", () => {
    const match = out.match(/roundtrip ([0-9.]+)/);
    match ? resolve(Number(match[1])) : reject(new Error(`bare round trip: ${out}`));
  });
});
// One program's trips: a shell operation and a command that runs on the serial executor.
async function tripsOf(binary) {
  const driver = await Driver.start();
  try {
    await driver.newSession(["--automation"], binary);
    const main = await waitFor("main", () => driver.handleOf("main"));
    await driver.switchTo(main);
    const shell = await driver.executeAsync(MEDIAN_OF("window.__TARVONI_SHELL__.invoke('plugin:app|version')"));
    const command = await driver.executeAsync(
      MEDIAN_OF("window.__TARVONI_SHELL__.invoke('read_configuration_file', {}).catch(() => null)"),
    );
    return { shell, command, load: os.loadavg()[0] };
  } finally {
    await driver.stop();
  }
}
const tripSides = { program: [], ...(before ? { before: [] } : {}) };
for (let pair = 0; pair < TRIP_PAIRS; pair++) {
  const names = Object.keys(tripSides);
  for (const name of pair % 2 === 0 ? names : [...names].reverse())
    tripSides[name].push(await tripsOf(name === "program" ? program : before));
}
const ms = (v) => `${Number(v).toFixed(3)} ms`;
for (const [name, list] of Object.entries(tripSides)) {
  const shellTrip = median(list.map((t) => t.shell));
  const commandTrip = median(list.map((t) => t.command));
  console.log(
    `command round trip (median of ${CALLS}${TRIP_PAIRS > 1 ? `, median of ${TRIP_PAIRS} runs` : ""}), ${name}: bare ${ms(bareTrip)}, shell operation ${ms(shellTrip)} ` +
      `(ratio ${(shellTrip / bareTrip).toFixed(2)}), command ${ms(commandTrip)} (ratio ${(commandTrip / bareTrip).toFixed(2)}); ` +
      `per run: ${list.map((t) => `${ms(t.shell)} / ${ms(t.command)} @load ${t.load.toFixed(1)}`).join(", ")}`,
  );
}
if (before) {
  const ratios = tripSides.program.map((t, i) => t.command / tripSides.before[i].command);
  console.log(`command round trip, program / before per pair: min ${min(ratios).toFixed(2)} median ${median(ratios).toFixed(2)}`);
}
