// A screen of a given size for a test that needs one other than its lane's (scripts/run-e2e
// gives each lane a 1920x1080 display): an Xvfb of that size on a display it picks itself. The
// driver and the program started after `useScreen` open their windows there.
import { spawn, spawnSync } from "node:child_process";
import { waitFor } from "./webdriver.mjs";

const started = new Set();
// However the file ends (also stopped by the run's time limit, which exits through the driver
// helpers' handler), the screens it started go with it.
process.on("exit", () => {
  for (const child of started) child.kill("SIGKILL");
});

// The top-level windows shown on the current display whose title is `title`, each with its frame's
// place and size on the screen (title bar and borders included), read with xwininfo.
export function shownWindows(title) {
  const read = (args) => {
    const result = spawnSync("xwininfo", args, { encoding: "utf8" });
    if (result.status !== 0) throw new Error(`xwininfo ${args.join(" ")}: ${result.error ?? ""}${result.stderr}`);
    return result.stdout;
  };
  const ids = [...read(["-root", "-children"]).matchAll(/^\s+(0x[0-9a-f]+) "([^"]*)"/gm)]
    .filter((match) => match[2] === title)
    .map((match) => match[1]);
  const shown = [];
  for (const id of ids) {
    const info = read(["-id", id]);
    if (!/Map State: IsViewable/.test(info)) continue;
    const value = (name) => Number(info.match(new RegExp(`${name}:\\s+(-?\\d+)`))[1]);
    shown.push({
      id,
      x: value("Absolute upper-left X"),
      y: value("Absolute upper-left Y"),
      width: value("Width"),
      height: value("Height"),
    });
  }
  return shown;
}

// Starts an Xvfb of `width` x `height` and makes it the display of every process started from now
// on. Answers { display, stop }.
export async function useScreen(width, height) {
  const child = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", `${width}x${height}x24`, "-nolisten", "tcp", "-noreset"], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
  });
  started.add(child);
  let number = "";
  let errors = "";
  child.stdio[3].on("data", (chunk) => (number += chunk));
  child.stderr.on("data", (chunk) => (errors += chunk));
  const display = await waitFor(`an Xvfb of ${width}x${height}`, () => {
    if (child.exitCode !== null) throw new Error(`Xvfb ended: ${errors}`);
    return number.includes("\n") ? `:${number.trim()}` : null;
  });
  process.env.DISPLAY = display;
  return {
    display,
    async stop() {
      started.delete(child);
      if (child.exitCode === null) {
        child.kill("SIGTERM");
        await new Promise((resolve) => child.once("exit", resolve));
      }
      child.stdio[3].destroy();
      child.stderr.destroy();
    },
  };
}
