// The tools panel's commands in the real program with the bundled worker: the dependency check,
// the machine load, the worker's GPU tools report and the narration voice test.
import assert from "node:assert/strict";
import { openMainWindow, test } from "./webdriver.mjs";

await test("tools and diagnostics answer from the page", async (keep) => {
  const { driver } = await openMainWindow(keep);

  const dependencies = await driver.inPage("return shell.invoke('check_dependencies');");
  assert.equal(dependencies.ok, true, JSON.stringify(dependencies));
  // The field order is the host's (checked there); the driver hands objects back key-sorted.
  assert.deepEqual(Object.keys(dependencies.value).sort(), [
    "development_mode",
    "ffmpeg",
    "ffprobe",
    "speech_model",
    "worker",
    "writable_directories",
  ]);
  assert.equal(dependencies.value.worker, true, "the bundled worker is found");
  assert.equal(dependencies.value.writable_directories, true);

  const cpu = await driver.inPage("return shell.invoke('get_cpu_load');");
  assert.equal(cpu.ok, true, JSON.stringify(cpu));
  assert.equal(typeof cpu.value.cpu, "number");

  // No NVIDIA GPU here: the figures say so instead of pretending.
  const gpu = await driver.inPage("return shell.invoke('get_gpu_metrics');");
  if (!gpu.ok) assert.match(gpu.error, /^GPU metrics unavailable: |^GPU metrics returned no devices\.$/);

  const tools = await driver.inPage("return shell.invoke('get_gpu_tools');");
  assert.equal(tools.ok, true, JSON.stringify(tools));
  assert.equal(tools.value.all_ready, false);
  assert.equal(tools.value.tools.length, 9);
  assert.equal(tools.value.diagnostics.gpu.available, false);

  const install = await driver.inPage("return shell.invoke('install_gpu_tool', {toolId: 'nvidia-runtime'});");
  assert.deepEqual(install, { ok: false, error: "Tool GPU tidak tersedia di versi worker ini." });

  // espeak-ng speaks for its own choice and says so: a WAV sample the interface can play.
  const voice = await driver.inPage("return shell.invoke('test_narration', {engine: 'windows', voice: 'female', language: 'id'});");
  assert.equal(voice.ok, true, JSON.stringify(voice));
  assert.equal(voice.value.success, true, JSON.stringify({ ...voice.value, audio_base64: undefined }));
  assert.equal(voice.value.spoken_by, "espeak-ng");
  assert.equal(voice.value.mime_type, "audio/wav");
  assert.ok(voice.value.duration_seconds > 0.2);
  assert.ok(voice.value.audio_base64.length > 1000);
  // Edge neural, which this worker lacks, fails in words instead of passing with another voice.
  const edge = await driver.inPage("return shell.invoke('test_narration', {engine: 'edge', voice: 'female', language: 'id'});");
  assert.equal(edge.ok, true, JSON.stringify(edge));
  assert.equal(edge.value.success, false);
  assert.equal(edge.value.error, "Edge neural tidak tersedia di versi ini; klip dengan pilihan ini bersuara espeak-ng.");
});
