// A finished result below the default output root, as a clip job leaves it: a 10 s source and its
// clip 1 (0 to 6 s, portrait) with one subtitle cue, and the result's metadata. For the tests that
// open a clip's editor or render it again without running a job first.
import fs from "node:fs";
import path from "node:path";
import { runTool } from "./webdriver.mjs";

// The codecs of a source in each container the program accepts, as cameras and screen recorders
// commonly write them.
const SOURCE_CODECS = {
  ".avi": ["-c:v", "mpeg4", "-q:v", "5", "-c:a", "libmp3lame"],
  ".webm": ["-c:v", "libvpx", "-b:v", "400k", "-c:a", "libvorbis"],
};
const H264_AAC = ["-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"];

// Cuts the closing "idx1" chunk off an AVI file and sets the RIFF size to what is left.
function dropAviIndex(file) {
  const data = fs.readFileSync(file);
  const at = data.lastIndexOf("idx1");
  if (at < 0) throw new Error(`${file} has no index`);
  const kept = data.subarray(0, at);
  kept.writeUInt32LE(kept.length - 8, 4);
  fs.writeFileSync(file, kept);
}

// `title` names the result and its folder; the source lies in HOME as `sourceName` (its container
// by the name's ending). `start` is where clip 1 begins in the source; `keyFrameGap` the frames
// between key frames of the source (a long gap makes seeks land early, as in many camera files).
// `withoutIndex` drops an AVI's index, as a recording cut short leaves it: seeks then land on the
// nearest key frame before the time asked for. `copyOf` names a real recording to copy as the
// source instead, with its `sourceMetadata` (duration, width, height, frame_rate).
export function finishedResult(
  title,
  sourceName,
  { start = 0, keyFrameGap, withoutIndex = false, copyOf, sourceMetadata = { duration: 10, width: 640, height: 360, frame_rate: 15 } } = {},
) {
  const home = process.env.HOME;
  const source = path.join(home, sourceName);
  const codecs = SOURCE_CODECS[path.extname(sourceName).toLowerCase()] ?? H264_AAC;
  if (copyOf) fs.copyFileSync(copyOf, source);
  else
    runTool(
      "ffmpeg",
      [
        "-hide_banner",
        "-loglevel",
        "error",
        "-y",
        "-f",
        "lavfi",
        "-i",
        "testsrc=size=640x360:rate=15:duration=10",
        "-f",
        "lavfi",
        "-i",
        "sine=frequency=440:duration=10",
        "-shortest",
        ...codecs,
        ...(keyFrameGap ? ["-g", String(keyFrameGap)] : []),
        source,
      ],
      "making the source",
      60000,
    );
  if (withoutIndex) dropAviIndex(source);
  const folder = path.join(home, "Videos", "Zedodavivir", "CPU_ONLY", "uncategorized", title);
  fs.mkdirSync(folder, { recursive: true });
  const clip = path.join(folder, "clip-01.mp4");
  runTool(
    "ffmpeg",
    [
      "-hide_banner",
      "-loglevel",
      "error",
      "-y",
      "-ss",
      String(start),
      "-i",
      source,
      "-t",
      "6",
      "-vf",
      "crop=202:360,scale=360:640",
      "-c:v",
      "libx264",
      "-preset",
      "ultrafast",
      "-c:a",
      "aac",
      clip,
    ],
    "making the clip",
    60000,
  );
  const metadata = path.join(folder, "metadata.json");
  fs.writeFileSync(
    metadata,
    JSON.stringify({
      title,
      source_cache: source,
      source_metadata: sourceMetadata,
      clips: [
        {
          clip: 1,
          path: clip,
          start,
          end: start + 6,
          duration: 6,
          peak: start + 3,
          auto_start: start,
          auto_end: start + 6,
          width: 360,
          height: 640,
          output_ratio: "9:16",
          review_status: "pending",
          subtitles_enabled: true,
          subtitle_cues: [{ id: "c1", start: 1, end: 3, text: "Halo semua" }],
        },
      ],
    }),
  );
  // The program remembers the local videos its jobs read: the record's source is one of them.
  const data = path.join(process.env.XDG_DATA_HOME ?? path.join(home, ".local", "share"), "com.obrelu.zedodavivir");
  fs.mkdirSync(data, { recursive: true });
  fs.appendFileSync(path.join(data, "job-sources.txt"), `${fs.realpathSync(source)}\n`, { mode: 0o600 });
  return { folder, metadata, clip };
}

// The History page's entry of a finished result made by `finishedResult`, as a finished local job
// leaves it: the page reopens the result from it.
export function historyEntry(id, label, { folder, metadata }) {
  return {
    id,
    label,
    status: "completed",
    finishedAt: new Date().toISOString(),
    outputDir: folder,
    metadataPath: metadata,
    source: "local",
    aspect: "9:16",
    kind: "clip",
  };
}
