// The stress driver of the real program: floods of asynchronous commands answered from the
// serial executor, the blocking pool and the main loop, with distinct answers; the main window
// reloaded while calls are in flight; Edit Workspace windows opened and closed during their loads;
// idle gaps longer than the web engine's ten seconds after which it lets its shared script context
// go. Used by the end-to-end files soak.test.mjs and answer-rounds.test.mjs and, run directly, by
// `make soak` (bench/soak.sh):
//   node tests/e2e/soak.mjs <seconds>
//   node tests/e2e/soak.mjs --editors <count>   (only Edit Workspace windows, `count` of them)
// prints one line "soak: ..." with the figures and ends with status 0, or 1 when the program died.
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { setTimeout as sleep } from "node:timers/promises";
import { crashReport, openMainWindow, waitFor } from "./webdriver.mjs";

// Longer than the web engine's idle time (10 s) after which it drops its shared script context.
export const IDLE_GAP_MS = 12000;

// Files of distinct contents that read_configuration_file answers, one per call of a round. They
// lie in the program's data folder, one of the places the command reads from.
export function writeAnswerFiles(count, folder = path.join(process.env.HOME, ".local", "share", "com.obrelu.zedodavivir", "soak-answers")) {
  fs.mkdirSync(folder, { recursive: true });
  const files = [];
  for (let i = 0; i < count; i++) {
    const file = path.join(folder, `answer-${i}.json`);
    if (!fs.existsSync(file)) fs.writeFileSync(file, JSON.stringify({ i, text: `answer ${i} ${randomUUID()}` }));
    files.push(file);
  }
  return files;
}

// One round of `count` calls made at once from the page and awaited together. Every answer is
// checked: a file's call answers its own contents (answered on the serial executor), the pool's
// calls answer a value or a message (the blocking pool), the shell's version (the main loop).
// Call i reads file (offset + i) of `files`. Answers {calls, wrong: [first few], wrongCount}.
export async function callRound(driver, files, count, offset = 0) {
  const answer = await driver.inPage(
    `const [files, count, offset] = args;
     // A command's refusal: its message and code, as the bridge rejects with them.
     const answered = (error) => error !== null && typeof error === 'object' && typeof error.message === 'string' && typeof error.code === 'string';
     const calls = [];
     for (let i = 0; i < count; i++) {
       let call;
       switch (i % 4) {
         case 0: case 1: {
           const at = (offset + i) % files.length;
           call = shell.invoke('read_configuration_file', {path: files[at]}).then(
             (value) => value && value.i === at ? null : 'file ' + at + ': ' + JSON.stringify(value),
             (error) => 'file ' + i + ' refused: ' + JSON.stringify(error));
           break;
         }
         case 2:
           call = shell.invoke('clip_edit_context', {metadataPath: '/no/such/result-' + i + '/metadata.json', clipIndex: i})
             .then(() => null, (error) => answered(error) ? null : 'pool ' + i + ': ' + String(error));
           break;
         default:
           call = shell.invoke(i % 8 === 3 ? 'tiktok_live_status' : 'plugin:app|version').then(() => null, (error) => answered(error) ? null : 'call ' + i + ': ' + String(error));
       }
       calls.push(call);
     }
     const wrong = (await Promise.all(calls)).filter((x) => x !== null);
     return {calls: calls.length, wrong: wrong.slice(0, 5), wrongCount: wrong.length};`,
    files,
    count,
    offset,
  );
  if (!answer.ok) throw new Error(`a round of calls failed: ${JSON.stringify(answer).slice(0, 500)}`);
  return answer.value;
}

// Calls fired without waiting for them, then the main window reloaded: their answers arrive for a
// page that is gone. Waits until the new page's bridge is there.
async function reloadDuringCalls(driver, files) {
  await driver.execute(
    `const files = arguments[0];
     for (let i = 0; i < 300; i++) {
       window.__TARVONI_SHELL__.invoke(i % 2 ? 'read_configuration_file' : 'clip_edit_context',
         i % 2 ? {path: files[i % files.length]} : {metadataPath: '/no/such/' + i, clipIndex: i}).catch(() => {});
     }
     window.__soakReloaded = true;
     setTimeout(() => location.reload(), Math.floor(Math.random() * 20));
     return true;`,
    [files],
  );
  // The page that was reloaded carries the mark; the new one does not.
  await waitFor(
    "the reloaded page's bridge",
    () =>
      driver
        .execute(
          "return !window.__soakReloaded && document.readyState === 'complete' && !!window.__TARVONI_SHELL__ && !!document.querySelector('#root > *');",
        )
        .catch(() => false),
    { timeout: 30000 },
  );
}

// Edit Workspace windows opened from the main window and closed again while they load: `count`
// windows, a few at a time, each closed after a random part of a second.
export async function editorWindows(driver, count, atOnce = 4) {
  let done = 0;
  while (done < count) {
    const batch = Math.min(atOnce, count - done);
    const ids = Array.from({ length: batch }, () => randomUUID());
    const answer = await driver.inPage(
      `const [ids] = args;
       const one = async (id) => {
         await shell.invoke('open_edit_workspace_window', {editorId: id});
         await new Promise((resolve) => setTimeout(resolve, Math.floor(Math.random() * 1500)));
         await shell.invoke('close_edit_workspace_window', {editorId: id});
       };
       await Promise.all(ids.map(one));
       return ids.length;`,
      ids,
    );
    if (!answer.ok) throw new Error(`Edit Workspace windows: ${JSON.stringify(answer).slice(0, 500)}`);
    done += batch;
  }
  return done;
}

// Alive: the program's process runs and its main window answers a call.
export async function stillAnswers(driver) {
  const version = await driver.inPage("return shell.invoke('plugin:app|version');");
  assert.equal(version.ok, true, `the program no longer answers: ${JSON.stringify(version)}`);
}

// Drives the program for `seconds` (after the window is up): rounds of calls, reloads, Edit
// Workspace windows and idle gaps, in a fixed rotation. Answers the figures; throws when a call
// answered wrongly or the program stopped answering.
export async function soak(driver, seconds, { log = () => {} } = {}) {
  const files = writeAnswerFiles(1000);
  const figures = { calls: 0, reloads: 0, editors: 0, idleGaps: 0, rounds: 0 };
  const deadline = Date.now() + seconds * 1000;
  await driver.request("POST", driver.s("/timeouts"), { script: 120000 });
  for (let step = 0; Date.now() < deadline; step++) {
    switch (step % 6) {
      case 0:
      case 2: {
        const round = await callRound(driver, files, 2000);
        assert.equal(round.wrongCount, 0, `wrong answers: ${JSON.stringify(round.wrong)}`);
        figures.calls += round.calls;
        figures.rounds += 1;
        break;
      }
      case 1:
        await reloadDuringCalls(driver, files);
        figures.reloads += 1;
        break;
      case 3:
        figures.editors += await editorWindows(driver, 8);
        break;
      case 4:
        // Nothing at all for longer than the engine keeps its shared context unused.
        await sleep(Math.min(IDLE_GAP_MS, Math.max(0, deadline - Date.now())));
        figures.idleGaps += 1;
        break;
      default:
        await stillAnswers(driver);
    }
    log(figures);
  }
  await stillAnswers(driver);
  return figures;
}

// Run directly: one soak of the program for the given seconds; status 1 when the program died.
if (process.argv[1] && fileURLToPath(import.meta.url) === path.resolve(process.argv[1])) {
  const onlyEditors = process.argv[2] === "--editors";
  const seconds = onlyEditors ? 0 : Number(process.argv[2] ?? 60);
  let driver;
  let status = 0;
  const started = Date.now();
  try {
    ({ driver } = await openMainWindow((d) => (driver = d)));
    await driver.request("POST", driver.s("/timeouts"), { script: 600000 });
    const figures = onlyEditors ? { editors: await editorWindows(driver, Number(process.argv[3] ?? 200)) } : await soak(driver, seconds);
    await stillAnswers(driver);
    console.log(`soak: survived ${Math.round((Date.now() - started) / 1000)} s: ${JSON.stringify(figures)}`);
  } catch (error) {
    status = 1;
    const pid = driver?.programPid();
    const report = driver?.child?.output ? crashReport(driver.child.output) : null;
    const died = !pid || report;
    console.log(
      `soak: ${died ? "CRASHED" : "FAILED"} after ${Math.round((Date.now() - started) / 1000)} s: ${String(error.message ?? error).slice(0, 300)}`,
    );
    if (report) console.log(report);
    else if (driver?.child?.output) console.log(driver.child.output.split("\n").slice(-20).join("\n"));
  } finally {
    if (driver) await driver.stop();
  }
  process.exit(status);
}
