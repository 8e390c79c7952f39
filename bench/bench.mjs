// Two ratios, each measured in one run against a bare WebKitGTK window:
//  1. command round trip from a page (median of 1,000 calls): the program's invoke of a cheap
//     shell operation and of a cheap command (refused while decoding its arguments), against a
//     bare script-message round trip;
//  2. start-up from process start to the splash drawn after its load, against the bare window
//     showing the same splash document (the program through WebKitWebDriver, the bare window
//     reporting its own first frame).
import { spawn } from "node:child_process";
import { Driver, waitFor } from "../tests/e2e/webdriver.mjs";

const [bare, dist] = process.argv.slice(2);
const CALLS = 1000;
const ROUNDS = 3;

// The page's clock is coarse (about a millisecond), so the 1,000 calls are timed in batches of
// ten and the median batch gives the time of one call.
const BATCH = 10;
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

// The splash's load end on the page's own clock (epoch milliseconds), once it has happened.
const LOADED = `
  const done = arguments[arguments.length - 1];
  const look = () => {
    if (performance.timing.loadEventEnd > 0) requestAnimationFrame(() => done(performance.timing.loadEventEnd));
    else setTimeout(look, 5);
  };
  look();`;

// The bare window ends itself at its first frame after load, saying "painted".
function bareStartup() {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const child = spawn(bare, ["--measure-startup", dist, "splash.html"], { stdio: ["ignore", "pipe", "ignore"] });
    child.stdout.on("data", (d) => {
      if (String(d).includes("painted")) resolve(Date.now() - started);
    });
    child.on("exit", (code) => reject(new Error(`bare window ended with ${code}`)));
  });
}

async function session(binary, args, onSession) {
  const driver = await Driver.start();
  try {
    const spawned = Date.now();
    await driver.newSession(args);
    return await onSession(driver, spawned);
  } finally {
    await driver.stop();
  }
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// --- start-up ---
const programStart = [];
const bareStart = [];
for (let round = 0; round < ROUNDS; round++) {
  programStart.push(
    await session(process.env.TARVONI_BINARY, ["--automation"], async (driver, spawned) => {
      const splash = await waitFor("splash", () => driver.handleOf("splash"));
      await driver.switchTo(splash);
      return (await driver.executeAsync(LOADED)) - spawned;
    }),
  );
}
const programBinary = process.env.TARVONI_BINARY;
for (let round = 0; round < ROUNDS; round++) bareStart.push(await bareStartup());
// --- command round trip ---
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
process.env.TARVONI_BINARY = programBinary;
const [shellTrip, commandTrip] = await session(programBinary, ["--automation"], async (driver) => {
  const main = await waitFor("main", () => driver.handleOf("main"));
  await driver.switchTo(main);
  const shellOp = await driver.executeAsync(MEDIAN_OF("window.__TARVONI_SHELL__.invoke('plugin:app|version')"));
  const command = await driver.executeAsync(
    MEDIAN_OF("window.__TARVONI_SHELL__.invoke('read_configuration_file', {}).catch(() => null)"),
  );
  return [shellOp, command];
});

const ms = (v) => `${Number(v).toFixed(3)} ms`;
console.log(`command round trip (median of ${CALLS}): bare ${ms(bareTrip)}, shell operation ${ms(shellTrip)} ` +
  `(ratio ${(shellTrip / bareTrip).toFixed(2)}), command ${ms(commandTrip)} (ratio ${(commandTrip / bareTrip).toFixed(2)})`);
const p = median(programStart);
const b = median(bareStart);
console.log(`start-up to first painted splash (median of ${ROUNDS}): program ${ms(p)}, bare window ${ms(b)} ` +
  `(ratio ${(p / b).toFixed(2)})`);
