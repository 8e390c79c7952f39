// The real program against hostile calls through its command channel: wrong types, deep nesting,
// huge and malformed messages, a scope-widening folder, floods of calls. After each, the program
// still answers. (A worker flooding the pages with events: event-flood.test.mjs.)
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { assertAnswers, clickButton, openMainWindow, passSplash, POST_RAW, scaled, shellQuote, test, waitFor } from "./webdriver.mjs";

const HOME = process.env.HOME;
const OUTPUTS = path.join(HOME, "Videos", "Zedodavivir");
const SSH = path.join(HOME, ".ssh");
const PLACE_REFUSED = "File konfigurasi harus dipilih lewat dialog file, atau berada di folder data atau folder hasil Tarvoni.";

// A FIFO in the output root: read by nobody, so a blocking open of it never returns.
function fifo(name) {
  const file = path.join(OUTPUTS, name);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const made = spawnSync("mkfifo", [file]);
  assert.equal(made.status, 0, `mkfifo ${file}`);
  return file;
}

// Sends a raw message over the channel (not built by the page's host layer), answering the parsed
// reply. `make` is the text of an expression building the message from `arg`.
const raw = (make) => `${POST_RAW}
  const arg = args[0];
  const message = ${make};
  return await postRaw(message);`;

const dialogRefusal = (operation, member, kind) =>
  `invalid args \`options\` for command \`plugin:dialog|${operation}\`: \`${member}\` must be ${kind}`;

await test("hostile calls through the command channel are refused and the program survives", async (keep) => {
  const { driver } = await openMainWindow(keep);
  const cases = [
    // Wrong types of dialog options: before, an uncaught type error on the main thread ended
    // the program.
    [
      "dialog multiple:1",
      `JSON.stringify({command: 'plugin:dialog|open', args: {options: {multiple: 1}}})`,
      null,
      dialogRefusal("open", "multiple", "true or false"),
    ],
    [
      "dialog directory:'yes'",
      `JSON.stringify({command: 'plugin:dialog|open', args: {options: {directory: 'yes'}}})`,
      null,
      dialogRefusal("open", "directory", "true or false"),
    ],
    [
      "dialog title:['x']",
      `JSON.stringify({command: 'plugin:dialog|save', args: {options: {title: ['x']}}})`,
      null,
      dialogRefusal("save", "title", "a text"),
    ],
    [
      "dialog filters:[{name:5}]",
      `JSON.stringify({command: 'plugin:dialog|open', args: {options: {filters: [{name: 5, extensions: []}]}}})`,
      null,
      dialogRefusal("open", "filters[0].name", "a text"),
    ],
    // Nesting: before, 10^6 levels crashed the main thread and 10^5 levels into these commands
    // ended the program.
    [
      "nested 10^6 deep",
      `'{"command":"get_output_directories","args":{"a":' + '['.repeat(arg) + ']'.repeat(arg) + '}}'`,
      1000000,
      "invalid command message: message nested deeper than 128 levels",
    ],
    [
      "10^5 deep into save_diagnostics_report",
      `'{"command":"save_diagnostics_report","args":{"report":' + '['.repeat(arg) + ']'.repeat(arg) + '}}'`,
      100000,
      "invalid command message: message nested deeper than 128 levels",
    ],
    [
      "10^5 deep into write_configuration_file",
      `'{"command":"write_configuration_file","args":{"path":"/tmp/x.json","contents":' + '{"a":'.repeat(arg) + '1' + '}'.repeat(arg) + '}}'`,
      100000,
      "invalid command message: message nested deeper than 128 levels",
    ],
    // Size, strictness.
    [
      "20 MB message",
      `'{"command":"get_output_directories","args":{"s":"' + 'a'.repeat(arg) + '"}}'`,
      20000000,
      "invalid command message: message too large: over 16777216 bytes",
    ],
    [
      "duplicate key",
      `'{"command":"get_output_directories","command":"save_diagnostics_report"}'`,
      null,
      "invalid command message: duplicate key `command` in a JSON object",
    ],
    [
      "NUL byte",
      `'{"command":"get_output_directories"}' + String.fromCharCode(0) + 'junk'`,
      null,
      "invalid command message: message contains a NUL byte",
    ],
    ["not JSON", `'{"command":'`, null, /^invalid command message: parse error/],
    ["not a text", `({command: 'get_output_directories'})`, null, "invalid command message: not a text"],
    // A page cannot widen the local-file scope by naming a folder: before, this put ~/.ssh in it.
    [
      "start_job rendering into ~/.ssh",
      `JSON.stringify({command: 'start_job', args: {url: 'https://example.com/v', options: {}, renderOutputDir: arg}})`,
      path.join(process.env.HOME, ".ssh"),
      /gagal diizinkan untuk preview: folder ini belum dipilih pengguna/,
    ],
    ["unknown 1 MB name", `JSON.stringify({command: 'x'.repeat(arg), args: {}})`, 1000000, `Command ${"x".repeat(64)}… not found`],
    // Nor create folders where it may not write: before, the folders were made before the check.
    [
      "start_job rendering into ~/.ssh/deeper/x",
      `JSON.stringify({command: 'start_job', args: {url: 'https://example.com/v', options: {}, renderOutputDir: arg}})`,
      path.join(SSH, "deeper", "x"),
      /gagal diizinkan untuk preview: folder ini belum dipilih pengguna/,
    ],
    // Configuration files stay in the data folder, the output folders and what the user picked.
    [
      "write_configuration_file into ~/.ssh",
      `JSON.stringify({command: 'write_configuration_file', args: {path: arg, value: {ssh: 'ed25519 attacker'}}})`,
      path.join(SSH, "authorized_keys.json"),
      PLACE_REFUSED,
    ],
    [
      "read_configuration_file of ~/.config",
      `JSON.stringify({command: 'read_configuration_file', args: {path: arg}})`,
      path.join(HOME, ".config", "x.json"),
      PLACE_REFUSED,
    ],
    // A FIFO where a file is read: before, the serial command thread (and quitting) hung on it.
    [
      "read_configuration_file of a FIFO",
      `JSON.stringify({command: 'read_configuration_file', args: {path: arg}})`,
      fifo("fifo.json"),
      "not a regular file",
    ],
    [
      "relink_clip_source of a FIFO metadata.json",
      `JSON.stringify({command: 'relink_clip_source', args: {metadataPath: arg, sourcePath: '/etc/passwd'}})`,
      fifo(path.join("Fifo", "metadata.json")),
      "not a regular file",
    ],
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
    await assertAnswers(driver);
    rows.push(`${name}: refused in ${Date.now() - started} ms`);
  }

  assert.ok(!fs.existsSync(SSH), "no folder was made in ~/.ssh");

  await plantedRecordsReachNothingOutside(driver);
  await introPreviewShowsNoPrivateFrame(driver);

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
  await assertAnswers(driver);

  rows.push(await dragImageFromAFifoFreezesNothing(driver));
  console.log(rows.join("\n"));
});

// A result record is plain text on disk (the page writes none through write_configuration_file
// any more, but it may hold anything): a rejected clip, a thumbnail and an overlay it names
// outside its result folder reach no file there. Before, the file was deleted, the picture
// overwritten, the image burned in.
async function plantedRecordsReachNothingOutside(driver) {
  const folder = path.join(OUTPUTS, "CPU_ONLY", "uncategorized", "Planted");
  fs.mkdirSync(folder, { recursive: true });
  const source = path.join(folder, "source.mp4");
  const made = spawnSync("ffmpeg", [
    "-hide_banner",
    "-loglevel",
    "error",
    "-y",
    "-f",
    "lavfi",
    "-i",
    "testsrc=size=320x180:rate=10:duration=3",
    "-c:v",
    "libx264",
    "-preset",
    "ultrafast",
    "-pix_fmt",
    "yuv420p",
    source,
  ]);
  assert.equal(made.status, 0, String(made.stderr));
  fs.copyFileSync(source, path.join(folder, "clip-01.mp4"));
  const keep = path.join(HOME, "keep.mp4");
  const family = path.join(HOME, "family.png");
  const notes = path.join(HOME, "notes.png");
  fs.writeFileSync(keep, "keep");
  fs.writeFileSync(family, "family picture");
  fs.writeFileSync(notes, "not a picture");
  const metadata = path.join(folder, "metadata.json");
  const record = {
    source_cache: source,
    source_metadata: { duration: 3, width: 320, height: 180, frame_rate: 10 },
    clips: [
      {
        clip: 1,
        path: path.join(folder, "clip-01.mp4"),
        thumbnail_path: family,
        start: 0,
        end: 2,
        duration: 2,
        width: 180,
        height: 320,
        output_ratio: "9:16",
        review_status: "pending",
        subtitle_cues: [],
      },
      { clip: 2, path: keep, start: 0, end: 2, duration: 2, review_status: "pending" },
    ],
  };
  fs.writeFileSync(metadata, JSON.stringify(record));

  const rejected = await driver.inPage("return shell.invoke('update_clip_review', args[0]);", {
    metadataPath: metadata,
    clipIndex: 2,
    status: "rejected",
  });
  assert.equal(rejected.ok, true, JSON.stringify(rejected));
  assert.equal(fs.readFileSync(keep, "utf8"), "keep", "a file outside the result folder is not deleted");

  const rendered = await driver.inPage("return shell.invoke('adjust_clip_timing', args[0]);", {
    metadataPath: metadata,
    clipIndex: 1,
    start: 0,
    end: 1.5,
    reset: false,
    forceRerender: true,
    overlays: JSON.stringify([{ path: notes }]),
    jobId: "hostile-render",
  });
  // The image outside the approved folders is left out (read, it would fail the render).
  assert.equal(rendered.ok, true, JSON.stringify(rendered));
  assert.equal(fs.readFileSync(family, "utf8"), "family picture", "a picture outside the result folder is not written");
  assert.equal(rendered.value.thumbnail_path, path.join(folder, "clip-01.jpg"));
}

// ---- The intro preview and the editor's metadata reads ----
// The intro preview is a picture the page reads: a private video or animated picture the page
// names, as the frame or as a bare source, is refused before any frame of it is made; the clip's
// own source still gives its preview. Before, any video or picture anywhere came back as a PNG.
// And a FIFO in place of metadata.json fails the review at once; before, the worker waited on
// it for the whole 300 s limit.
async function introPreviewShowsNoPrivateFrame(driver) {
  const folder = path.join(OUTPUTS, "CPU_ONLY", "uncategorized", "Intro");
  fs.mkdirSync(folder, { recursive: true });
  const privateFolder = path.join(HOME, "Private");
  fs.mkdirSync(privateFolder, { recursive: true });
  const video = (file) => {
    const made = spawnSync("ffmpeg", [
      "-hide_banner",
      "-loglevel",
      "error",
      "-y",
      "-f",
      "lavfi",
      "-i",
      "testsrc=size=320x180:rate=10:duration=3",
      "-c:v",
      "libx264",
      "-preset",
      "ultrafast",
      "-pix_fmt",
      "yuv420p",
      file,
    ]);
    assert.equal(made.status, 0, String(made.stderr));
    return file;
  };
  const source = video(path.join(folder, "source.mp4"));
  const secretVideo = video(path.join(privateFolder, "family.mp4"));
  const secretPicture = path.join(privateFolder, "family.gif");
  const gif = spawnSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", "-i", secretVideo, "-frames:v", "3", secretPicture]);
  assert.equal(gif.status, 0, String(gif.stderr));
  fs.copyFileSync(source, path.join(folder, "clip-01.mp4"));
  const metadata = path.join(folder, "metadata.json");
  fs.writeFileSync(
    metadata,
    JSON.stringify({
      source_cache: source,
      clips: [{ clip: 1, path: path.join(folder, "clip-01.mp4"), start: 0, end: 2, width: 180, height: 320 }],
    }),
  );
  const intro = (frame) =>
    JSON.stringify({ title: "Halo", text: "", frame_time: 1, layout: "framed", pan_x: 0, ...(frame ? { frame_source: frame } : {}) });
  const frameRefused = "Frame intro hanya boleh diambil dari video sumber klip atau dari folder hasil yang disetujui.";
  const preview = (args) => driver.inPage("return shell.invoke('render_intro_preview', args[0]);", args);
  const clip = { metadataPath: metadata, clipIndex: 1 };
  const refusals = [
    ["a private video as the clip's frame", { ...clip, intro: intro(secretVideo) }, frameRefused],
    ["a private animated picture as the clip's frame", { ...clip, intro: intro(secretPicture) }, frameRefused],
    [
      "a private video as the bare source",
      { sourcePath: secretVideo, outputSize: [180, 320], intro: intro() },
      "Video sumber untuk preview intro berada di luar folder hasil yang disetujui.",
    ],
    [
      "a private picture as the frame of an approved source",
      { sourcePath: source, outputSize: [180, 320], intro: intro(secretPicture) },
      frameRefused,
    ],
  ];
  for (const [name, args, expected] of refusals) {
    const answer = await preview(args);
    assert.deepEqual(answer, { ok: false, error: expected }, name);
  }
  const own = await preview({ ...clip, intro: intro(source) });
  assert.equal(own.ok, true, `the clip's own source: ${JSON.stringify(own)}`);
  assert.ok(fs.statSync(own.value.path).size > 0, "the preview of the clip's own frame was made");

  const fifoFolder = path.join(OUTPUTS, "CPU_ONLY", "uncategorized", "FifoReview");
  fs.mkdirSync(fifoFolder, { recursive: true });
  const fifoMetadata = path.join(fifoFolder, "metadata.json");
  assert.equal(spawnSync("mkfifo", [fifoMetadata]).status, 0, "mkfifo");
  const started = Date.now();
  const review = await driver.inPage("return shell.invoke('update_clip_review', args[0]);", {
    metadataPath: fifoMetadata,
    clipIndex: 1,
    status: "approved",
  });
  assert.equal(review.ok, false, JSON.stringify(review));
  assert.match(review.error, /not a regular file/);
  console.log(`update_clip_review of a FIFO metadata.json: refused in ${Date.now() - started} ms`);
  await assertAnswers(driver);
}

// ---- Dragging out: the drag image is read off the main thread ----

// start_drag names its picture: a FIFO there freezes nothing, and the next command answers at
// once. Before, the picture was loaded on the main thread, which waited on the FIFO for ever.
// Answers a row for the table of refusals.
async function dragImageFromAFifoFreezesNothing(driver) {
  // A drag begins only from a window on the screen: "main" shows once the splash has gone.
  await passSplash(driver);
  await driver.switchTo(await driver.handleOf("main"));
  const image = fifo(path.join("Drag", "icon.png"));
  const clip = path.join(OUTPUTS, "Drag", "clip-01.mp4");
  fs.writeFileSync(clip, "clip");
  const started = Date.now();
  const said = driver.child.output.length;
  const answered = driver.inPage(
    `
    const drag = shell.invoke('plugin:drag|start_drag', args[0]).then(() => 'started', (e) => String(e));
    const asked = Date.now();
    const version = await shell.invoke('plugin:app|version');
    return { version, ms: Date.now() - asked, drag: await drag };`,
    { item: [clip], image },
  );
  // A frozen program never answers: the FIFO is then opened for writing and closed at once,
  // which ends the blocked read, so the test goes on to say what happened.
  let frozen = false;
  const watch = setTimeout(() => {
    frozen = true;
    spawnSync("sh", ["-c", `exec 3>${shellQuote(image)}`], { timeout: scaled(5000) });
  }, scaled(5000));
  const answer = await answered;
  clearTimeout(watch);
  assert.equal(frozen, false, "start_drag with a FIFO as its image froze the program");
  assert.equal(answer.ok, true, JSON.stringify(answer));
  assert.equal(answer.value.version, "2.0.3");
  assert.equal(answer.value.drag, "started");
  assert.ok(!driver.child.output.slice(said).includes("gtk_drag_begin"), "the drag began (so its picture was read)");
  assert.ok(answer.value.ms < scaled(2000), `the next command answered in ${answer.value.ms} ms`);
  await assertAnswers(driver);
  return `start_drag with a FIFO image: the next command answered in ${Date.now() - started} ms`;
}

// ---- A page approves no folder ----
// Before, the page's own approve_output_folder call approved each of these folders, and the
// commands that trust approved folders then read ~/.docker/config.json, deleted ~/.ssh keys and
// whole folders of documents. Only the host's folder dialog approves a folder now, and it refuses
// hidden folders and the folders of programs.
const NOT_PICKED = /gagal diizinkan untuk preview: folder ini belum dipilih pengguna/;
const DATA = path.join(HOME, ".local", "share", "com.obrelu.zedodavivir");
const NAMED_BY_THE_PAGE = [
  SSH,
  path.join(HOME, ".config"),
  path.join(HOME, ".docker"),
  path.join(HOME, "Documents"),
  path.join(HOME, "Private"),
  path.join(HOME, ".local", "share"),
  DATA,
];

await test("a page approves no folder itself, and a configuration naming ~/.ssh reaches it only through the folder dialog", async (keep) => {
  const answer = path.join(HOME, "dialog-answer.json");
  process.env.TARVONI_TEST_DIALOG_ANSWER = answer;
  try {
    const { driver } = await openMainWindow(keep);
    const renderInto = (folder) =>
      driver.inPage("return shell.invoke('start_job', {url: 'https://example.com/v', options: {}, renderOutputDir: args[0]});", folder);
    for (const folder of NAMED_BY_THE_PAGE) {
      fs.mkdirSync(folder, { recursive: true });
      fs.writeFileSync(path.join(folder, "secret.json"), '{"auths": {"registry": "token"}}');
      const approved = await driver.inPage("return shell.invoke('approve_output_folder', {path: args[0]});", folder);
      assert.equal(approved.ok, false, `${folder}: ${JSON.stringify(approved)}`);
      const job = await renderInto(folder);
      assert.equal(job.ok, false, `${folder}: ${JSON.stringify(job)}`);
      assert.match(job.error, NOT_PICKED, folder);
      if (folder !== DATA) {
        const read = await driver.inPage(
          "return shell.invoke('read_configuration_file', {path: args[0]});",
          path.join(folder, "secret.json"),
        );
        assert.deepEqual(read, { ok: false, error: PLACE_REFUSED }, folder);
      }
    }

    // A saved configuration naming ~/.ssh: applying it opens the folder dialog on ~/.ssh. Closed,
    // the folder in use stays; ~/.ssh picked there, the host refuses it.
    await waitFor("the welcome dialog", () => clickButton(driver, "Lewati Dulu", "[role='dialog']"));
    await driver.execute("window.localStorage.setItem('zedodavivir.configurations', JSON.stringify([arguments[0]]));", [
      { id: "config-1", name: "Kunci", settings: {}, savedAt: "2026-01-02T03:04:05.000Z", downloadOutputDir: "", renderOutputDir: SSH },
    ]);
    assert.equal(await clickButton(driver, "Konfigurasi", "nav"), true);
    await waitFor("the saved configuration", () => driver.execute("return !!document.querySelector('.saved-configuration');"));
    const storedFolder = () => driver.execute("return window.localStorage.getItem('zedodavivir.render-output-dir');");
    const pageText = () => driver.execute("return document.body.textContent;");

    fs.writeFileSync(answer, "null");
    assert.equal(await clickButton(driver, "Terapkan", ".saved-configuration"), true);
    await waitFor("the closed dialog", async () => !fs.existsSync(answer) && (await pageText()).includes("Konfigurasi Kunci diterapkan."));
    assert.notEqual(JSON.parse((await storedFolder()) ?? '""'), SSH);

    fs.writeFileSync(answer, JSON.stringify(SSH));
    assert.equal(await clickButton(driver, "Terapkan", ".saved-configuration"), true);
    await waitFor("the refusal of ~/.ssh", async () => (await pageText()).includes("Folder ini tidak dapat dipakai untuk hasil"));
    assert.notEqual(JSON.parse((await storedFolder()) ?? '""'), SSH);

    const job = await renderInto(SSH);
    assert.match(job.error ?? "", NOT_PICKED);
    const list = path.join(DATA, "approved-folders.json");
    assert.ok(!fs.existsSync(list) || !fs.readFileSync(list, "utf8").includes(".ssh"), "~/.ssh is not approved");
  } finally {
    delete process.env.TARVONI_TEST_DIALOG_ANSWER;
  }
});

// ---- A clip record naming a private source ----
// A page that names a private file as a clip's source gets no frame of it. Before, the page
// wrote <output root>/x/metadata.json with write_configuration_file naming ~/Hidden/video.txt as
// `source_cache`, and the intro preview, the edit context and a forced re-render handed its
// frames back. Now no configuration file is a result record, and a record's source (planted on
// disk, or relinked to a file the page names) opens only where the program keeps sources.
await test("a clip record naming a private source shows no frame of it", async (keep) => {
  const { driver } = await openMainWindow(keep);
  const outputs = path.join(process.env.HOME, "Videos", "Zedodavivir");
  const hidden = path.join(process.env.HOME, "Hidden");
  fs.mkdirSync(hidden, { recursive: true });
  const secret = path.join(hidden, "video.txt");
  const made = spawnSync("ffmpeg", [
    "-hide_banner",
    "-loglevel",
    "error",
    "-y",
    "-f",
    "lavfi",
    "-i",
    "testsrc=size=320x180:rate=10:duration=3",
    "-c:v",
    "libx264",
    "-preset",
    "ultrafast",
    "-pix_fmt",
    "yuv420p",
    "-f",
    "mp4",
    secret,
  ]);
  assert.equal(made.status, 0, String(made.stderr));
  const invoke = (command, args) => driver.inPage(`return shell.invoke('${command}', args[0]);`, args);
  const configRefused = "File konfigurasi tidak boleh bernama metadata.json atau disimpan di dalam folder hasil klip.";
  const sourceRefused = "Video sumber klip ini berada di luar folder hasil yang disetujui. Hubungkan ulang sumbernya lalu coba lagi.";

  const folder = path.join(outputs, "CPU_ONLY", "uncategorized", "Rahasia");
  fs.mkdirSync(folder, { recursive: true });
  fs.copyFileSync(secret, path.join(folder, "clip-01.mp4"));
  const metadata = path.join(folder, "metadata.json");
  const record = (source) => ({
    source_cache: source,
    source_metadata: { duration: 3, width: 320, height: 180, frame_rate: 10 },
    clips: [
      {
        clip: 1,
        path: path.join(folder, "clip-01.mp4"),
        start: 0,
        end: 2,
        duration: 2,
        width: 180,
        height: 320,
        output_ratio: "9:16",
        review_status: "pending",
        subtitle_cues: [],
      },
    ],
  });

  // The page writes no record, nor anything into a result folder.
  fs.writeFileSync(metadata, JSON.stringify(record(path.join(folder, "clip-01.mp4"))));
  const places = [
    ["a new metadata.json", path.join(outputs, "x", "metadata.json")],
    ["beside a record", path.join(folder, "settings.json")],
  ];
  for (const [name, file] of places) {
    const written = await invoke("write_configuration_file", { path: file, value: record(secret) });
    assert.deepEqual(written, { ok: false, error: configRefused }, name);
    assert.ok(!fs.existsSync(file), `${name}: nothing written`);
  }

  // A record naming the private file as its source, planted on disk or relinked by the page.
  const runs = [
    [
      "render_intro_preview",
      {
        metadataPath: metadata,
        clipIndex: 1,
        intro: JSON.stringify({ title: "Halo", text: "", frame_time: 1, layout: "framed", pan_x: 0 }),
      },
    ],
    ["clip_edit_context", { metadataPath: metadata, clipIndex: 1 }],
    ["clip_edit_assets", { metadataPath: metadata, clipIndex: 1 }],
    [
      "adjust_clip_timing",
      { metadataPath: metadata, clipIndex: 1, start: 0, end: 1.5, reset: false, forceRerender: true, jobId: "private-source" },
    ],
  ];
  const plantings = [
    ["planted", async () => fs.writeFileSync(metadata, JSON.stringify(record(secret)))],
    [
      "relinked",
      async () => {
        fs.writeFileSync(metadata, JSON.stringify(record(path.join(folder, "clip-01.mp4"))));
        const relinked = await invoke("relink_clip_source", { metadataPath: metadata, sourcePath: secret });
        assert.equal(relinked.ok, true, JSON.stringify(relinked));
      },
    ],
  ];
  const clipBefore = fs.statSync(path.join(folder, "clip-01.mp4")).mtimeMs;
  for (const [how, plant] of plantings) {
    await plant();
    for (const [command, args] of runs) {
      const answer = await invoke(command, args);
      assert.deepEqual(answer, { ok: false, error: sourceRefused }, `${how}: ${command}`);
    }
    await assertAnswers(driver);
  }
  assert.equal(fs.statSync(path.join(folder, "clip-01.mp4")).mtimeMs, clipBefore, "the clip was not rendered again");
  assert.deepEqual(fs.readdirSync(folder).sort(), ["clip-01.mp4", "metadata.json"]);

  // The record's own source inside the output root still gives the editor its frames.
  fs.writeFileSync(metadata, JSON.stringify(record(path.join(folder, "clip-01.mp4"))));
  const own = await invoke("render_intro_preview", runs[0][1]);
  assert.equal(own.ok, true, `the clip's own source: ${JSON.stringify(own)}`);
});

// ---- A clip job's logo is only the logo the user imported ----
// The logo is burned into clips the page can read back. Before, start_local_job with
// options.brand_logo naming ~/Private/secret.png put the private picture in the clip. Now any
// logo but the stored copy (<data>/cache/brand-logo.<extension>) is refused before a worker starts.
await test("a clip job takes no logo but the one imported through the dialog", async (keep) => {
  const refused = "The brand logo must be the logo chosen in the settings.";
  const data = path.join(HOME, ".local", "share", "com.obrelu.zedodavivir");
  const stored = path.join(data, "cache", "brand-logo.png");
  const secret = path.join(HOME, "Private", "secret.png");
  const video = path.join(OUTPUTS, "Logo", "source.mp4");
  const png = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==", "base64");
  for (const [file, bytes] of [
    [secret, png],
    [video, "not really a video"],
  ]) {
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, bytes);
  }
  const { driver } = await openMainWindow(keep);
  const call = (command, args) => driver.inPage(`return shell.invoke('${command}', args[0]);`, args);
  const local = (options) => call("start_local_job", { path: video, options });
  const cases = [
    ["start_job with a private picture", () => call("start_job", { url: "https://example.com/v", options: { brand_logo: secret } })],
    ["start_local_job with a private picture", () => local({ brand_logo: secret })],
    [
      "a highlight reel with a private picture",
      () => local({ highlight_reel: true, highlight_inputs: JSON.stringify([video]), brand_logo: secret }),
    ],
    ["the stored name spelled another way", () => local({ brand_logo: `${data}/cache/../cache/brand-logo.png` })],
    [
      "a link to the private picture in the stored place",
      () => {
        fs.mkdirSync(path.dirname(stored), { recursive: true });
        fs.symlinkSync(secret, stored);
        return local({ brand_logo: stored });
      },
    ],
  ];
  for (const [name, run] of cases) {
    assert.deepEqual(await run(), { ok: false, error: refused }, name);
  }
  assert.deepEqual(fs.readdirSync(path.dirname(video)), ["source.mp4"], "no job wrote anything");
  await assertAnswers(driver);
});

// ---- A drag picture is measured before it is decoded ----
// A 16000 by 16000 PNG is a small file (its rows compress to nearly nothing) that decodes to
// gigabytes: before, start_drag decoded it on the main thread, which froze the program for
// seconds and added hundreds of MB. Its header is read first and such a picture never decoded.
await test("start_drag with a picture of 16000 by 16000 pixels freezes nothing and decodes nothing", async (keep) => {
  const { driver } = await openMainWindow(keep, { afterSplash: true });
  const side = 16000;
  const row = Buffer.alloc(1 + side / 8); // filter byte, then one bit a pixel (grey, 1 bit)
  const rows = zlib.deflateSync(Buffer.concat(Array.from({ length: side }, () => row)), { level: 9 });
  const chunk = (type, body) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(body.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(zlib.crc32(Buffer.concat([Buffer.from(type), body])));
    return Buffer.concat([length, Buffer.from(type), body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(side, 0);
  header.writeUInt32BE(side, 4);
  header[8] = 1; // bit depth; colour type 0, grey
  const picture = path.join(OUTPUTS, "BigDrag", "icon.png");
  fs.mkdirSync(path.dirname(picture), { recursive: true });
  fs.writeFileSync(
    picture,
    Buffer.concat([Buffer.from("89504e470d0a1a0a", "hex"), chunk("IHDR", header), chunk("IDAT", rows), chunk("IEND", Buffer.alloc(0))]),
  );
  const clip = path.join(OUTPUTS, "BigDrag", "clip-01.mp4");
  fs.writeFileSync(clip, "clip");

  const pid = driver.programPid();
  const memory = (key) => Number(new RegExp(`${key}:\\s+(\\d+)`).exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"))[1]) * 1024;
  const before = memory("VmRSS");
  // Several version calls after the drag: the main thread answers each, so a decode there shows.
  const answer = await driver.inPage(
    `
    const drag = shell.invoke('plugin:drag|start_drag', args[0]).then(() => 'started', (e) => String(e));
    let slowest = 0;
    const until = Date.now() + 1500;
    while (Date.now() < until) {
      const asked = Date.now();
      await shell.invoke('plugin:app|version');
      slowest = Math.max(slowest, Date.now() - asked);
      await new Promise((done) => setTimeout(done, 50));
    }
    return { slowest, drag: await drag };`,
    { item: [clip], image: picture },
  );
  assert.equal(answer.ok, true, JSON.stringify(answer));
  assert.equal(answer.value.drag, "started");
  const grown = memory("VmHWM") - before;
  console.log(
    `start_drag with a ${fs.statSync(picture).size} byte PNG of ${side} x ${side}: slowest next answer ` +
      `${answer.value.slowest} ms, peak memory ${Math.round(grown / 1e6)} MB above the start`,
  );
  assert.ok(answer.value.slowest < scaled(1000), `a command waited ${answer.value.slowest} ms behind the drag picture`);
  assert.ok(grown < 200e6, `the program grew by ${Math.round(grown / 1e6)} MB`);
  await assertAnswers(driver);
});

// ---- Music for the editor comes only from the file dialog ----
// The stored copy (cache/edit-music) is played by the page. Before, import_edit_music copied any
// audio file the user could read there; now only a file picked in the host's file dialog.
await test("import_edit_music takes only a file picked in the program's dialog", async (keep) => {
  const notPicked = "Musik harus dipilih lewat dialog file.";
  const music = path.join(HOME, ".local", "share", "com.obrelu.zedodavivir", "cache", "edit-music");
  const privateSong = path.join(HOME, "Private", "voicemail.mp3");
  const song = path.join(HOME, "Music", "song.mp3");
  for (const file of [privateSong, song]) {
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, "ID3 not really a song");
  }
  const dialogAnswer = path.join(HOME, "dialog-answer.json");
  process.env.TARVONI_TEST_DIALOG_ANSWER = dialogAnswer;
  try {
    const { driver } = await openMainWindow(keep);
    const importMusic = (file) => driver.inPage("return shell.invoke('import_edit_music', {path: args[0]});", file);
    for (const file of [privateSong, song, path.join(HOME, "Private", "..", "Music", "song.mp3")]) {
      assert.deepEqual(await importMusic(file), { ok: false, error: notPicked }, file);
    }
    assert.equal(fs.existsSync(music), false, "nothing was copied");

    // Picked in the dialog (answered from the file, as the user's pick), the same song is imported.
    fs.writeFileSync(dialogAnswer, JSON.stringify(song));
    const picked = await driver.inPage(
      "return shell.invoke('plugin:dialog|open', {options: {multiple: false, filters: [{name: 'Audio', extensions: ['mp3']}]}});",
    );
    assert.deepEqual(picked, { ok: true, value: song });
    const imported = await importMusic(song);
    assert.equal(imported.ok, true, JSON.stringify(imported));
    assert.equal(path.dirname(imported.value.path), music);
    assert.equal(fs.readFileSync(imported.value.path, "utf8"), "ID3 not really a song");
    assert.deepEqual(await importMusic(privateSong), { ok: false, error: notPicked }, "a pick admits only itself");
  } finally {
    delete process.env.TARVONI_TEST_DIALOG_ANSWER;
  }
});
