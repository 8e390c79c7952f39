// A small WebDriver client over plain HTTP (Node's global fetch) that starts WebKitWebDriver and
// a session of the real program, plus helpers shared by the end-to-end tests.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

export const BINARY = process.env.TARVONI_BINARY;

// A copy of the program in <work>/app with an empty resource folder beside it (<work>/app/bin),
// where a test puts a worker of its own. A hard link keeps /proc/self/exe (and so the resource
// folder) in the temporary folder.
export function programBesideOwnResources(work) {
  const app = path.join(work, "app");
  fs.mkdirSync(path.join(app, "bin"), { recursive: true });
  const program = path.join(app, path.basename(BINARY));
  try {
    fs.linkSync(BINARY, program);
  } catch {
    fs.copyFileSync(BINARY, program);
    fs.chmodSync(program, 0o755);
  }
  return { app, program };
}
const DRIVER = process.env.WEBKIT_WEBDRIVER || "/usr/bin/WebKitWebDriver";

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// How much slower than a quiet machine this run is (scripts/run-e2e measures it at the start of
// the run and passes it on; 1 when a file runs on its own). Every limit below is a guard against a
// hang, never a pace the program must keep, so each is stretched by this figure.
export const SLOWNESS = Math.max(1, Number(process.env.TARVONI_E2E_SLOWNESS) || 1);
export const scaled = (ms) => Math.round(ms * SLOWNESS);

// The steps being waited for now, with when each began. They are written to the file
// scripts/run-e2e names, so that a file stopped for running out of time says what it waited for,
// also when it was stopped by force.
const STEP_FILE = process.env.TARVONI_E2E_STEP_FILE;
const STARTED = Date.now();
const steps = new Map();
let stepCount = 0;
const stepLines = () => [...steps.values()].map(({ what, since }) => `${what} (since ${((since - STARTED) / 1000).toFixed(1)} s)`);
function showSteps() {
  if (!STEP_FILE) return;
  try {
    fs.writeFileSync(STEP_FILE, stepLines().join("\n"));
  } catch {
    // the report is a help only
  }
}
// Runs `body` as a named step: while it runs, the step is listed as being waited for.
export async function step(what, body) {
  const id = ++stepCount;
  steps.set(id, { what, since: Date.now() });
  showSteps();
  try {
    return await body();
  } finally {
    steps.delete(id);
    showSteps();
  }
}
// Stopped from outside (the run's time limit): say what was being waited for before ending.
process.once("SIGTERM", () => {
  const waiting = stepLines();
  console.log(
    `# stopped after ${((Date.now() - STARTED) / 1000).toFixed(1)} s while waiting for: ${waiting.length ? waiting.join("; ") : "no step"}`,
  );
  process.exit(1);
});

// Waits until `probe` answers something truthy. The limit (scaled with SLOWNESS) only catches a
// hang: the step is named in the failure and, while it runs, in the step file.
export function waitFor(what, probe, { timeout = 15000, interval = 50 } = {}) {
  return step(what, async () => {
    const limit = scaled(timeout);
    const deadline = Date.now() + limit;
    let last;
    while (Date.now() < deadline) {
      try {
        last = await probe();
        if (last) return last;
      } catch (error) {
        last = error;
      }
      await sleep(interval);
    }
    throw new Error(
      `timed out after ${limit / 1000} s waiting for ${what} (last: ${last instanceof Error ? last.message : JSON.stringify(last)})`,
    );
  });
}

// The process ids below `pid` (children first listed, then theirs), read from /proc.
export function descendants(pid) {
  const found = [];
  const visit = (parent) => {
    let tasks = [];
    try {
      tasks = fs.readdirSync(`/proc/${parent}/task`);
    } catch {
      return;
    }
    for (const task of tasks) {
      let children = "";
      try {
        children = fs.readFileSync(`/proc/${parent}/task/${task}/children`, "utf8");
      } catch {
        continue;
      }
      for (const child of children.split(" ").filter(Boolean).map(Number)) {
        found.push(child);
        visit(child);
      }
    }
  };
  visit(pid);
  return found;
}

const signal = (pid, name) => {
  try {
    process.kill(pid, name);
  } catch {
    // already gone
  }
};

// Running (a zombie has ended: it only waits for its parent to collect it).
export const alive = (pid) => {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    return !/^\S+ \(.*\) [ZX]/s.test(stat);
  } catch {
    return false;
  }
};

// The web page processes below `pid` that still run (WebKit names each "WebKitWebProcess"; under
// its sandbox the process sits below bubblewrap, still a descendant of the program).
export function webProcesses(pid) {
  return descendants(pid).filter((each) => {
    try {
      const argv0 = fs.readFileSync(`/proc/${each}/cmdline`, "utf8").split("\0")[0];
      return path.basename(argv0) === "WebKitWebProcess" && alive(each);
    } catch {
      return false;
    }
  });
}

// WebKit runs a driver's script from native code, and promise jobs the script leaves behind (React
// commits a click's render in one) wait until the page next runs a listener. Seen: the next
// script set a select's value, and the render left over from opening its panel ran inside that
// script's change event, putting the old value back before React read it. Every script therefore
// first runs a listener of its own, which lets anything left over run before the script acts.
const SETTLE =
  "{ const settle = new EventTarget(); settle.addEventListener('settle', () => {}); settle.dispatchEvent(new Event('settle')); }\n";

// What the program says when its inspector cannot listen on the port the driver chose.
const INSPECTOR_PORT_TAKEN = "Failed to start remote inspector server";

export class Driver {
  constructor(port, child) {
    this.base = `http://127.0.0.1:${port}`;
    this.child = child;
    this.session = null;
    this.scriptLimit = 60000;
  }

  // `args`: more of the driver's options (`--target=<address>` drives a program already running).
  static async start(args = []) {
    const port = await freePort();
    const child = spawn(DRIVER, [`--port=${port}`, "--host=127.0.0.1", ...args], { stdio: ["ignore", "pipe", "pipe"] });
    child.output = "";
    child.stdout.on("data", (d) => (child.output += d));
    child.stderr.on("data", (d) => (child.output += d));
    const driver = new Driver(port, child);
    await waitFor("WebKitWebDriver", async () => (await fetch(`${driver.base}/status`)).ok);
    return driver;
  }

  // One WebDriver command; its limit (scaled) only catches a driver that never answers.
  request(method, path, body, timeout = 60000, cancel = undefined) {
    const shown = path.replace(/^\/session\/[^/]+/, "");
    return step(`the driver's answer to ${method} ${shown || "/session"}`, async () => {
      const limit = AbortSignal.timeout(scaled(timeout));
      const response = await fetch(`${this.base}${path}`, {
        method,
        signal: cancel ? AbortSignal.any([limit, cancel]) : limit,
        headers: { "content-type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const json = await response.json();
      if (!response.ok) {
        const error = new Error(`${method} ${path}: ${json.value?.error}: ${json.value?.message}`);
        error.webdriver = json.value?.error;
        throw error;
      }
      return json.value;
    });
  }

  // A session of the program (the built one unless another binary is named) with the given
  // extra arguments.
  async newSession(args = [], binary = BINARY) {
    for (let attempt = 1; ; attempt++) {
      const before = this.child.output.length;
      const lost = new AbortController();
      // WebKitWebDriver picks the port of the program's inspector itself; a process of another
      // lane may take that port first, and the session then never comes. Such a start is begun
      // again with a new driver (a new port), at most twice.
      const watch = setInterval(() => {
        if (this.child.output.slice(before).includes(INSPECTOR_PORT_TAKEN)) lost.abort();
      }, 100);
      try {
        const value = await this.request(
          "POST",
          "/session",
          {
            capabilities: {
              alwaysMatch: {
                "webkitgtk:browserOptions": { binary, args },
              },
            },
          },
          60000,
          lost.signal,
        );
        this.session = value.sessionId;
        await this.setScriptTimeout(30000);
        return value;
      } catch (error) {
        if (!lost.signal.aborted || attempt >= 3) throw error;
        console.log("# the program's inspector port was taken by another process: starting again");
        await this.startAgain();
      } finally {
        clearInterval(watch);
      }
    }
  }

  // Ends the driver and what it started, then starts a new driver on a new port.
  async startAgain() {
    const started = descendants(this.child.pid);
    for (const pid of started) signal(pid, "SIGKILL");
    this.child.kill("SIGKILL");
    this.child.stdout.destroy();
    this.child.stderr.destroy();
    this.child.unref();
    const fresh = await Driver.start();
    this.base = fresh.base;
    this.child = fresh.child;
    this.session = null;
  }
  // How long a script may run (before scaling; the driver's own default is 30 s): a page that
  // measures for a while asks for more.
  async setScriptTimeout(ms) {
    await this.request("POST", this.s("/timeouts"), { script: scaled(ms) });
    this.scriptLimit = ms + 10000;
  }

  s(path) {
    return `/session/${this.session}${path}`;
  }
  handles() {
    return this.request("GET", this.s("/window/handles"));
  }
  switchTo(handle) {
    return this.request("POST", this.s("/window"), { handle });
  }
  // "New Window": the program opens a window for the driver; answers {handle, type}.
  newWindow(type = "window") {
    return this.request("POST", this.s("/window/new"), { type });
  }
  rect() {
    return this.request("GET", this.s("/window/rect"));
  }
  execute(script, args = [], timeout = undefined) {
    return this.request("POST", this.s("/execute/sync"), { script: SETTLE + script, args }, timeout);
  }
  executeAsync(script, args = []) {
    return this.request("POST", this.s("/execute/async"), { script: SETTLE + script, args }, this.scriptLimit);
  }
  // Runs the page's host layer: `body` is the text of an async function of (shell, ...args)
  // whose value (or thrown value) comes back as {ok, value} / {ok: false, error}. A command's
  // refusal, which the bridge rejects with as {message, code}, comes back as its message, as the
  // page shows it (commands.test.mjs checks the code).
  async inPage(body, ...args) {
    const script = `
      const done = arguments[arguments.length - 1];
      const shell = window.__TARVONI_SHELL__;
      const run = async (shell, ...args) => { ${body} };
      run(shell, ...Array.from(arguments).slice(0, -1)).then(
        (value) => done({ ok: true, value: value === undefined ? null : value }),
        (error) => done({ ok: false, error: error instanceof Error ? 'Error: ' + error.message
          : error && typeof error.message === 'string' && typeof error.code === 'string' ? error.message : error }));`;
    return this.executeAsync(script, args);
  }
  // One command from the page, waited for: the host takes a page's commands in order on its main
  // thread and its answers reach the page in that order, so once this one has come back, every
  // answer the host gave before (a scripted dialog's, say) has reached the page, and what the page
  // did with it has run.
  async hostRoundTrip() {
    const answer = await this.inPage("return shell.invoke('plugin:app|version');");
    if (!answer.ok) throw new Error(`the host did not answer: ${JSON.stringify(answer)}`);
  }
  async label() {
    return this.execute("return window.__TARVONI_SHELL__ ? window.__TARVONI_SHELL__.currentWindow.label : null;");
  }
  // The handle of the window with this label, or null.
  async handleOf(label) {
    for (const handle of await this.handles()) {
      try {
        await this.switchTo(handle);
        if ((await this.label()) === label) return handle;
      } catch {
        // a window that closed meanwhile
      }
    }
    return null;
  }
  // The process id of the program the driver started (the first process below the driver that
  // runs `binary`), or null.
  programPid(binary = BINARY) {
    for (const pid of descendants(this.child.pid)) {
      try {
        const argv0 = fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0];
        if (argv0 === binary) return pid;
      } catch {
        // gone meanwhile
      }
    }
    return null;
  }

  // Ends the session and everything the driver started. The program normally ends when its
  // session does; one that does not (a failed or hung session) is ended here, since it holds the
  // driver's output pipes and would keep this process from ever exiting.
  async stop() {
    const started = descendants(this.child.pid);
    if (this.session) {
      // Deleting a session whose current window has closed (the splash) reports an error.
      const [open] = await this.handles().catch(() => []);
      if (open) await this.switchTo(open).catch(() => {});
      await this.request("DELETE", this.s(""), undefined, 10000).catch(() => {});
      this.session = null;
    }
    const lingering = () => started.filter(alive);
    await waitFor("the program to end", () => lingering().length === 0, { timeout: 5000 }).catch(() => {
      for (const pid of lingering()) signal(pid, "SIGTERM");
    });
    await waitFor("the program to end", () => lingering().length === 0, { timeout: 3000 }).catch(() => {
      for (const pid of lingering()) signal(pid, "SIGKILL");
    });
    this.child.kill("SIGTERM");
    this.child.stdout.destroy();
    this.child.stderr.destroy();
    this.child.unref();
  }
}

// Page-script text defining postRaw(message): posts `message` on the command channel as it is (not
// built by the page's host layer) and answers the envelope the program answers it with, {ok,
// value} or {ok: false, error}. The program answers through the reply's error message, after its
// answer prefix; anything else is a failure of the channel and is thrown.
export const POST_RAW = `
  const postRaw = async (message) => {
    try {
      await window.webkit.messageHandlers.tarvoni.postMessage(message);
    } catch (failure) {
      const text = String(failure && failure.message);
      if (text.startsWith('tarvoni-answer:')) return JSON.parse(text.slice('tarvoni-answer:'.length));
      throw failure;
    }
    throw new Error('the command channel answered without its answer prefix');
  };`;

// The program's own report of a crash (see its crash trace) in the driver's output, its frames in
// the program resolved to functions and lines with addr2line, or null when there is none.
export function crashReport(output) {
  const start = output.indexOf("Tarvoni crashed:");
  if (start < 0) return null;
  const end = output.indexOf("end of call stack", start);
  const lines = output.slice(start, end < 0 ? undefined : end).split("\n");
  return lines
    .map((line) => {
      const frame = /^(\S+)\(\+(0x[0-9a-f]+)\)/.exec(line);
      if (!frame || path.basename(frame[1]) !== path.basename(BINARY ?? "")) return line;
      const resolved = spawnSync("addr2line", ["-f", "-C", "-i", "-p", "-e", BINARY, frame[2]], { encoding: "utf8" });
      return resolved.status === 0 ? `${line}\n    ${resolved.stdout.trim().replace(/\n/g, "\n    ")}` : line;
    })
    .join("\n");
}

// Runs one test: prints "ok"/"not ok" with the reason, sets the exit code.
// A new driver session on the program (kept for the end of the test by `keep`), switched to its
// main window; with `afterSplash`, once the splash window has closed.
export async function openMainWindow(keep, { program = BINARY, afterSplash = false } = {}) {
  const driver = keep(await Driver.start());
  await driver.newSession(["--automation"], program);
  const main = await waitFor("the main window", () => driver.handleOf("main"));
  if (afterSplash) await passSplash(driver);
  await driver.switchTo(main);
  return { driver, main };
}

// Waits until the splash window has revealed "main" and closed. The splash's start-up update
// check cannot reach the release host from here, so the splash offers to go on ("Lanjutkan", or
// "Continue" in English): it is pressed as a user would. Answers when it was first pressed (epoch
// milliseconds, the clock of the pages' own records).
export async function passSplash(driver) {
  let pressed = 0;
  await waitFor(
    "the splash to close",
    async () => {
      const handles = await driver.handles();
      if (handles.length === 1) return true;
      const splash = await driver.handleOf("splash");
      if (!splash) return false;
      await driver.switchTo(splash);
      const at = Date.now();
      const clicked = await driver
        .execute(
          `const button = document.querySelector("[data-splash-continue]");
         if (button) button.click();
         return Boolean(button);`,
        )
        .catch(() => false);
      if (clicked && !pressed) pressed = at;
      return false;
    },
    { timeout: 20000, interval: 200 },
  );
  return pressed;
}

export async function test(name, body) {
  const started = Date.now();
  let driver;
  try {
    await body((d) => (driver = d));
    console.log(`ok - ${name} (${Date.now() - started} ms)`);
  } catch (error) {
    console.log(`not ok - ${name}: ${error.stack || error}`);
    // What the window the test was looking at showed when it failed.
    const shown = await driver?.execute("return document.body.innerText;", [], 5000).catch((failure) => `(unreadable: ${failure.message})`);
    if (shown !== undefined) console.log(`# the page showed: ${String(shown).replace(/\s+/g, " ").slice(0, 2000)}`);
    if (driver?.child) console.log(driver.programPid() ? "# the program was still running" : "# the program had ended");
    if (driver?.child?.output) {
      console.log(driver.child.output.split("\n").slice(-30).join("\n"));
      const crash = crashReport(driver.child.output);
      if (crash) console.log(crash);
    }
    process.exitCode = 1;
  } finally {
    if (driver) await driver.stop();
  }
}

// Helpers the test files share: acting in the page as a user would, and small tools around it.

// Presses the first enabled button whose text (trimmed) or aria-label is `label`, inside `scope`:
// a CSS selector, or [selector, n] for the n-th element it matches. Answers whether one was pressed.
export const clickButton = (driver, label, scope = "body") => driver.execute(buttonScript("b.click();"), [label, scope]);

// The same for a button that closes its window: the click runs just after the script has
// answered, since a window closed by the click itself can take the answer with it (the driver
// then says "Could not parse script result"). The caller waits for the window to close.
export const clickButtonThatCloses = (driver, label, scope = "body") =>
  driver.execute(buttonScript("setTimeout(() => b.click(), 0);"), [label, scope]);

// Finds the enabled button by its text or label in the scope (a selector, or [selector, index])
// and does `action` with it (as b); answers whether it was there.
function buttonScript(action) {
  return (
    "const [label, scope] = arguments;" +
    "const root = Array.isArray(scope) ? document.querySelectorAll(scope[0])[scope[1]] : document.querySelector(scope);" +
    "const b = root && [...root.querySelectorAll('button')].find((x) =>" +
    "  (x.textContent.trim() === label || x.getAttribute('aria-label') === label) && !x.disabled);" +
    `if (b) { ${action} return true; } return false;`
  );
}

// Hands the dashboard a local file as a drop on the window does (the event the window hears on a
// drop), waits until the page has taken it, and presses Generate.
export async function dropAndGenerate(driver, file) {
  await waitFor("the dashboard's Generate button", () =>
    driver.execute("return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Generate');"),
  );
  const dropped = await driver.inPage(
    "return shell.invoke('plugin:event|emit', {event: 'drag-drop://drop', payload: {paths: [args[0]]}});",
    file,
  );
  assert.equal(dropped.ok, true, JSON.stringify(dropped));
  await waitFor("the chosen file", () =>
    driver.execute("return document.body.textContent.includes('File siap diproses di perangkat ini.');"),
  );
  assert.equal(await clickButton(driver, "Generate"), true);
}

// The dashboard's stored queue item of the source `value` once it has ended (completed or failed);
// `timeout` for a job with the real worker.
export const finishedQueueItem = (driver, value, { timeout = 30000 } = {}) =>
  waitFor(
    "the finished queue item",
    async () => {
      const stored = await driver.execute("return window.localStorage.getItem('zedodavivir.queue');");
      const item = (stored ? JSON.parse(stored) : []).find((entry) => entry.value === value);
      return item && ["completed", "failed"].includes(item.status) ? item : null;
    },
    { timeout, interval: 100 },
  );

// Sets a field's value (input, select, textarea) the way typing or choosing does, so that the page's
// handlers run: "input" and "change" (React reads the one it listens to), then with `blur` the
// field loses the focus (for fields that keep their value on leaving). Answers the field's value
// afterwards, or null when there is no such field.
export const setField = (driver, selector, value, { blur = false } = {}) =>
  driver.execute(
    "const [selector, value, blur] = arguments; const field = document.querySelector(selector); if (!field) return null;" +
      "Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), 'value').set.call(field, value);" +
      "field.dispatchEvent(new Event('input', { bubbles: true })); field.dispatchEvent(new Event('change', { bubbles: true }));" +
      "if (blur) field.dispatchEvent(new FocusEvent('focusout', { bubbles: true }));" +
      "return field.value;",
    [selector, value, blur],
  );

// Notices clear themselves a few seconds after they show, and on a loaded machine the next look
// at the page can come later than that. From this call on, every text the status lines show is
// recorded in the page; `find(pattern)` answers the first of them (or the lines now) that matches
// the regular expression, as its match, or null; `seen()` how many texts were recorded and the
// lines now, for a failure's message.
export async function recordStatusLines(driver) {
  await driver.execute(
    "window.__statusSeen = [];" +
      // Held by the page, so that nothing of the engine's may collect it while the test runs.
      "window.__statusObserver = new MutationObserver(() => { const t = document.querySelector('.status-lines')?.textContent ?? ''; if (t) window.__statusSeen.push(t); });" +
      "window.__statusObserver.observe(document.body, {subtree: true, childList: true, characterData: true}); return true;",
  );
  const texts = () =>
    driver.execute("return { seen: window.__statusSeen ?? [], now: document.querySelector('.status-lines')?.textContent ?? '' };");
  return {
    async find(pattern) {
      const { seen, now } = await texts();
      for (const text of [...seen, now]) {
        const found = pattern.exec(text);
        if (found) return found;
      }
      return null;
    },
    async seen() {
      const { seen, now } = await texts();
      return `${seen.length} status texts seen; now: ${now}`;
    },
  };
}

// The text of the first element matching `selector`, or null.
export const textOf = (driver, selector) => driver.execute("return document.querySelector(arguments[0])?.textContent ?? null;", [selector]);

// Presses these keys one after the other on the focused element, through the driver's input actions.
export async function press(driver, ...keys) {
  const actions = [];
  for (const key of keys) actions.push({ type: "keyDown", value: key }, { type: "keyUp", value: key });
  await driver.request("POST", driver.s("/actions"), { actions: [{ type: "key", id: "keyboard", actions }] });
  await driver.request("DELETE", driver.s("/actions"));
}

// Opens a tab of the Edit Workspace's tools: the one named `label`, else the first whose name
// starts with it (a name may carry a count). Answers whether one was opened.
export const editorTab = (driver, label) =>
  driver.execute(
    "const tabs = [...document.querySelectorAll('[aria-label=\"Alat editor\"] [role=tab]')];" +
      "const b = tabs.find((x) => x.textContent.trim() === arguments[0]) ?? tabs.find((x) => x.textContent.startsWith(arguments[0]));" +
      "if (b && !b.disabled) { b.click(); return true; } return false;",
    [label],
  );

// Opens the Edit Workspace of the first clip on the results panel through its "Edit ▾" menu and
// "Edit Video"; answers the editor window's label and handle, the driver switched to it.
export async function openClipEditor(driver) {
  await waitFor("Edit Video to be offered", async () => {
    await driver.execute(
      "const t = document.querySelector('.results-panel .clip-tile'); const menu = t && [...t.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Edit ▾');" +
        "if (menu && menu.getAttribute('aria-expanded') !== 'true') menu.click();",
    );
    return clickButton(driver, "Edit Video", [".results-panel .clip-tile", 0]);
  });
  const label = await waitFor("the editor window", async () => {
    const labels = await driver.inPage("return await shell.invoke('plugin:window|get_all_windows');");
    return labels.ok ? labels.value.find((l) => l.startsWith("editor-")) : null;
  });
  const handle = await waitFor("the editor window's handle", () => driver.handleOf(label));
  return { label, handle };
}

// The Edit Workspace's trim draft as the page keeps it in local storage, or null.
export const trimDraft = (driver) =>
  driver.execute(
    "const k = Object.keys(localStorage).find((k) => k.startsWith('zedodavivir.trim-draft.')); return k ? JSON.parse(localStorage.getItem(k)) : null;",
  );

// The program still answers a command (the program's version).
export async function assertAnswers(driver) {
  const version = await driver.inPage("return shell.invoke('plugin:app|version');");
  assert.deepEqual(version, { ok: true, value: "2.0.3" }, "the program still answers");
}

// Runs a tool to its end (a limit, scaled, only catches a hang); fails with its error output
// unless it ended well. Answers what it printed.
export function runTool(command, args, what, timeout = 30000) {
  const result = spawnSync(command, args, { encoding: "utf8", timeout: scaled(timeout) });
  assert.equal(result.status, 0, `${what}: ${result.error ?? ""}${result.stderr}`);
  return result.stdout;
}

// A media file's duration in seconds, as ffprobe reads it.
export const mediaDuration = (file) =>
  Number(runTool("ffprobe", ["-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file], `ffprobe ${file}`));

// A stand-in "gio" in `dir` that appends its arguments to a log instead of opening anything;
// answers the log's path. Put `dir` first on PATH.
export function recordingOpener(dir) {
  const log = path.join(dir, "opener.log");
  const gio = path.join(dir, "gio");
  fs.writeFileSync(gio, `#!/bin/sh\nprintf '%s\\n' "$*" >> ${shellQuote(log)}\n`);
  fs.chmodSync(gio, 0o755);
  return log;
}

// `text` quoted for a POSIX shell script.
export const shellQuote = (text) => `'${text.replace(/'/g, "'\\''")}'`;
