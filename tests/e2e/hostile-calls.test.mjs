// The real program against hostile calls through its command channel: wrong types, deep nesting,
// huge and malformed messages, a scope-widening folder, floods of calls. After each, the program
// still answers. (A worker flooding the pages with events: event-flood.test.mjs.)
import assert from "node:assert/strict";
import path from "node:path";
import { openMainWindow, POST_RAW, test } from "./webdriver.mjs";

// Sends a raw message over the channel (not built by the page's host layer), answering the parsed
// reply. `make` is the text of an expression building the message from `arg`.
const raw = (make) => `${POST_RAW}
  const arg = args[0];
  const message = ${make};
  return await postRaw(message);`;

const alive = async (driver) => {
  const version = await driver.inPage("return shell.invoke('plugin:app|version');");
  assert.deepEqual(version, { ok: true, value: "2.0.3" }, "the program still answers");
};

const dialogRefusal = (operation, member, kind) =>
  `invalid args \`options\` for command \`plugin:dialog|${operation}\`: \`${member}\` must be ${kind}`;

await test("hostile calls through the command channel are refused and the program survives", async (keep) => {
  const { driver } = await openMainWindow(keep);
  const cases = [
    // Wrong types of dialog options: before, an uncaught type error on the main thread ended
    // the program.
    ["dialog multiple:1", `JSON.stringify({command: 'plugin:dialog|open', args: {options: {multiple: 1}}})`, null,
      dialogRefusal("open", "multiple", "true or false")],
    ["dialog directory:'yes'", `JSON.stringify({command: 'plugin:dialog|open', args: {options: {directory: 'yes'}}})`,
      null, dialogRefusal("open", "directory", "true or false")],
    ["dialog title:['x']", `JSON.stringify({command: 'plugin:dialog|save', args: {options: {title: ['x']}}})`, null,
      dialogRefusal("save", "title", "a text")],
    ["dialog filters:[{name:5}]",
      `JSON.stringify({command: 'plugin:dialog|open', args: {options: {filters: [{name: 5, extensions: []}]}}})`, null,
      dialogRefusal("open", "filters[0].name", "a text")],
    // Nesting: before, 10^6 levels crashed the main thread and 10^5 levels into these commands
    // ended the program.
    ["nested 10^6 deep", `'{"command":"get_output_directories","args":{"a":' + '['.repeat(arg) + ']'.repeat(arg) + '}}'`,
      1000000, "invalid command message: message nested deeper than 128 levels"],
    ["10^5 deep into save_diagnostics_report",
      `'{"command":"save_diagnostics_report","args":{"report":' + '['.repeat(arg) + ']'.repeat(arg) + '}}'`, 100000,
      "invalid command message: message nested deeper than 128 levels"],
    ["10^5 deep into write_configuration_file",
      `'{"command":"write_configuration_file","args":{"path":"/tmp/x.json","contents":' + '{"a":'.repeat(arg) + '1' + '}'.repeat(arg) + '}}'`,
      100000, "invalid command message: message nested deeper than 128 levels"],
    // Size, strictness.
    ["20 MB message", `'{"command":"get_output_directories","args":{"s":"' + 'a'.repeat(arg) + '"}}'`, 20000000,
      "invalid command message: message too large: over 16777216 bytes"],
    ["duplicate key", `'{"command":"get_output_directories","command":"save_diagnostics_report"}'`, null,
      "invalid command message: duplicate key `command` in a JSON object"],
    ["NUL byte", `'{"command":"get_output_directories"}' + String.fromCharCode(0) + 'junk'`, null,
      "invalid command message: message contains a NUL byte"],
    ["not JSON", `'{"command":'`, null, /^invalid command message: parse error/],
    ["not a text", `({command: 'get_output_directories'})`, null, "invalid command message: not a text"],
    // A page cannot widen the local-file scope by naming a folder: before, this put ~/.ssh in it.
    ["start_job rendering into ~/.ssh",
      `JSON.stringify({command: 'start_job', args: {url: 'https://example.com/v', options: {}, renderOutputDir: arg}})`,
      path.join(process.env.HOME, ".ssh"), /gagal diizinkan untuk preview: folder ini belum dipilih pengguna/],
    ["unknown 1 MB name", `JSON.stringify({command: 'x'.repeat(arg), args: {}})`, 1000000,
      `Command ${"x".repeat(64)}… not found`],
  ];
  const rows = [];
  for (const [name, make, arg, expected] of cases) {
    const started = Date.now();
    const answer = await driver.inPage(raw(make), arg);
    assert.equal(answer.ok, true, `${name}: the page's script failed: ${JSON.stringify(answer)}`);
    const reply = answer.value;
    assert.equal(reply.ok, false, `${name}: ${JSON.stringify(reply).slice(0, 200)}`);
    if (expected instanceof RegExp) assert.match(reply.error, expected, name);
    else assert.equal(reply.error, expected, name);
    await alive(driver);
    rows.push(`${name}: refused in ${Date.now() - started} ms`);
  }

  // The largest legal argument, 2,097,152 bytes each written as a "\u00XX" escape (a 12.6 MB
  // message), passes the channel and reaches its command.
  const legal = await driver.inPage(`${POST_RAW}
    const path = String.fromCharCode(1).repeat(2097152);
    const text = JSON.stringify({command: 'read_configuration_file', args: {path}});
    const reply = await postRaw(text);
    return {size: text.length, reply};`);
  assert.equal(legal.ok, true, JSON.stringify(legal).slice(0, 300));
  assert.ok(legal.value.size > 12000000, `message of ${legal.value.size} bytes`);
  assert.ok(!/^invalid command message/.test(legal.value.reply.error ?? ""), JSON.stringify(legal.value.reply).slice(0, 300));

  // A flood of calls: every one answered.
  const flood = await driver.inPage(`
    const calls = [];
    for (let i = 0; i < 5000; i++) calls.push(shell.invoke(i % 2 ? 'plugin:app|version' : 'no_such_' + i).then(() => 1, () => 1));
    return (await Promise.all(calls)).length;`);
  assert.deepEqual(flood, { ok: true, value: 5000 });
  await alive(driver);
  console.log(rows.join("\n"));
});
