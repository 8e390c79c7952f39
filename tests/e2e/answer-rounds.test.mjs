// Command answers across the web engine's idle drops, in the real program: rounds of 5,000 calls
// made at once, each answered with a value of its own, each round followed by 12 s without a call
// (longer than the engine keeps its shared script context unused); then a call still answers.
// e2e-time-limit: 240
import assert from "node:assert/strict";
import { setTimeout as sleep } from "node:timers/promises";
import { openMainWindow, test } from "./webdriver.mjs";
import { callRound, IDLE_GAP_MS, stillAnswers, writeAnswerFiles } from "./soak.mjs";

const ROUNDS = 3;
const CALLS = 5000;

await test("rounds of 5,000 distinct answers with idle gaps longer than the engine's keep every answer", async (keep) => {
  const files = writeAnswerFiles(ROUNDS * CALLS);
  const { driver } = await openMainWindow(keep);
  await driver.request("POST", driver.s("/timeouts"), { script: 120000 });
  const rows = [];
  for (let round = 0; round < ROUNDS; round++) {
    const started = Date.now();
    const answer = await callRound(driver, files, CALLS, round * CALLS);
    assert.equal(answer.calls, CALLS);
    assert.deepEqual(answer.wrong, [], `round ${round + 1}: ${answer.wrongCount} wrong answers`);
    rows.push(`round ${round + 1}: ${CALLS} calls answered in ${Date.now() - started} ms`);
    await sleep(IDLE_GAP_MS);
  }
  await stillAnswers(driver);
  console.log(rows.join("\n"));
});
