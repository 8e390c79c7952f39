// A finished result below the default output root, as a clip job leaves it: a 10 s source and its
// clip 1 (0 to 6 s, portrait) with one subtitle cue, and the result's metadata. For the tests that
// open a clip's editor or render it again without running a job first.
import fs from "node:fs";
import path from "node:path";
import { runTool } from "./webdriver.mjs";

// `title` names the result and its folder; the source lies in HOME as `sourceName`.
export function finishedResult(title, sourceName) {
  const home = process.env.HOME;
  const source = path.join(home, sourceName);
  runTool(
    "ffmpeg",
    ["-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=640x360:rate=15:duration=10",
      "-f", "lavfi", "-i", "sine=frequency=440:duration=10", "-shortest", "-c:v", "libx264", "-preset", "ultrafast",
      "-pix_fmt", "yuv420p", "-c:a", "aac", source],
    "making the source",
    60000,
  );
  const folder = path.join(home, "Videos", "Zedodavivir", "CPU_ONLY", "uncategorized", title);
  fs.mkdirSync(folder, { recursive: true });
  const clip = path.join(folder, "clip-01.mp4");
  runTool(
    "ffmpeg",
    ["-hide_banner", "-loglevel", "error", "-y", "-i", source, "-t", "6", "-vf", "crop=202:360,scale=360:640",
      "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", clip],
    "making the clip",
    60000,
  );
  const metadata = path.join(folder, "metadata.json");
  fs.writeFileSync(
    metadata,
    JSON.stringify({
      title,
      source_cache: source,
      source_metadata: { duration: 10, width: 640, height: 360, frame_rate: 15 },
      clips: [{ clip: 1, path: clip, start: 0, end: 6, duration: 6, auto_start: 0, auto_end: 6, width: 360, height: 640,
        output_ratio: "9:16", review_status: "pending", subtitles_enabled: true,
        subtitle_cues: [{ id: "c1", start: 1, end: 3, text: "Halo semua" }] }],
    }),
  );
  return { folder, metadata, clip };
}
