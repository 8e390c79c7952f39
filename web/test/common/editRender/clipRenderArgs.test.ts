// @vitest-environment node
// A clip's re-render between the page's record and the host's form: the editor's full re-render
// in the host's form has exactly the keys and kinds of the host's own `adjust_clip_timing` (its
// command table, printed by build/bin/tarvoni_command_list), and reading the host's form back
// gives the record again or refuses what does not fit.
import { describe, expect, it } from "vitest";
import {
  CLIP_RENDER_ARG_KINDS,
  decodeClipRenderArgs,
  encodeClipRenderArgs,
  type ClipRenderRecord,
} from "../../../common/editRender/clipRenderArgs";
import { normalizeContext } from "../../../editor/edit/context";
import { initialClipValues } from "../../../editor/edit/draft";
import { clipRenderRecord } from "../../../editor/render/renderArgs";
import { hostList } from "../../host/hostLists";

type HostTable = Record<string, { form: string; args: Record<string, string> }>;

const MUSIC = {
  path: "/m/song.mp3",
  name: "Song",
  volume: 0.4,
  offset: 0,
  trim_start: 0,
  duck: true,
  loop: false,
  fade_in: 1,
  fade_out: 1,
};
const INTRO = { title: "Judul", text: "Narasi", frame_time: 1, duration: 3, voice: null, layout: "framed" as const, pan_x: 0 };
const FRAME = {
  id: "f",
  source_box: [0, 0, 0.5, 0.5] as [number, number, number, number],
  output_box: [0.1, 0.1, 0.3] as [number, number, number],
  start: 21,
  end: 25,
  border: true,
};
const KEYFRAME = { id: "k", time: 22, center_x: 0.4, center_y: 0.5, scale: 1.1, aspect: 0.5625, easing: "smooth" as const };
const CORRECTION = { id: "c", start: 21, end: 24, layout: "smart_center" as const };
const CUE = { id: "q", start: 21, end: 23, text: "Halo" };
const LAYOUT = { version: 1 as const, manual: true, mode: "gameplay_only" as const };

/** An edit in which every member differs from the clip, so the editor sends every key. */
function fullRender(): ClipRenderRecord {
  const context = normalizeContext({
    source_available: true,
    source_path: "/src.mp4",
    start: 20,
    end: 40,
    source_duration: 300,
    subtitles_enabled: true,
  });
  const values = {
    ...initialClipValues(context, null),
    start: 21,
    cropPanX: 0.3,
    cropKeyframes: [KEYFRAME],
    automationCorrections: [CORRECTION],
    subtitleCues: [CUE],
    subtitleTargetLanguage: "en" as const,
    subtitleOverride: "Teks",
    backgroundMusic: MUSIC,
    intro: INTRO,
    overlays: [FRAME],
    layoutMap: LAYOUT,
  };
  return clipRenderRecord(
    context,
    values,
    { metadataPath: "/r/metadata.json", clipIndex: 3, outputDir: "/r", renderOutputDir: "" },
    {
      keepPrevious: true,
      jobId: "edit-1",
    },
  );
}

/** The kind a value sent to the host has, in the host's names (an optional key fits its kind). */
const kindOf = (value: unknown) =>
  typeof value === "string" ? "text" : typeof value === "boolean" ? "flag" : Number.isInteger(value) ? "u64|number" : "number";

describe("a clip's re-render in the host's form", () => {
  it("has the keys and kinds of the host's adjust_clip_timing", () => {
    const host = hostList<HostTable>().adjust_clip_timing?.args ?? {};
    expect(CLIP_RENDER_ARG_KINDS).toEqual(host);
    const sent = encodeClipRenderArgs(fullRender());
    expect(Object.keys(sent).sort()).toEqual(Object.keys(host).sort());
    const misfits = Object.entries(sent)
      .filter(([key, value]) => !kindOf(value).split("|").includes(host[key]!.replace(/\?$/, "")))
      .map(([key, value]) => `${key}: the page sends ${kindOf(value)}, the host takes ${host[key]}`);
    expect(misfits).toEqual([]);
  });

  it("reads back as the record it was written from", () => {
    const render = fullRender();
    const sent = encodeClipRenderArgs(render);
    expect(sent.cropKeyframes).toBe(JSON.stringify([KEYFRAME]));
    expect(decodeClipRenderArgs(sent)).toEqual(render);
    // Removed music and intro are the text "null" and come back as null.
    const removed = { ...render, backgroundMusic: null, intro: null };
    expect(encodeClipRenderArgs(removed)).toMatchObject({ backgroundMusic: "null", intro: "null" });
    expect(decodeClipRenderArgs(encodeClipRenderArgs(removed))).toEqual(removed);
    // The least a submission carries: what the host requires.
    const least = { metadataPath: "/r/metadata.json", clipIndex: 1, start: 0, end: 5, reset: false, forceRerender: false };
    expect(decodeClipRenderArgs({ ...least, jobId: null, somethingElse: 1 })).toEqual(least);
  });

  it.each([
    ["no object", "x"],
    ["a key the host requires missing", { reset: undefined }],
    ["a number given as text", { start: "20" }],
    ["a clip number that is no whole number", { clipIndex: 1.5 }],
    ["a flag given as a number", { keepPrevious: 1 }],
    ["a record that is no JSON", { cropKeyframes: "[{" }],
    ["a record written as no text", { subtitleCues: [CUE] }],
    ["a cue without its text", { subtitleCues: JSON.stringify([{ id: "q", start: 1, end: 2 }]) }],
    ["keyframes that are no list", { cropKeyframes: JSON.stringify(KEYFRAME) }],
    ["a correction without its range", { automationCorrections: JSON.stringify([{ id: "c" }]) }],
    ["music without its file", { backgroundMusic: JSON.stringify({ ...MUSIC, path: "" }) }],
    ["an intro without its title", { intro: JSON.stringify({ ...INTRO, title: 5 }) }],
    ["an extra frame with a short box", { overlays: JSON.stringify([{ ...FRAME, output_box: [0, 0] }]) }],
    ["a layout map that is none", { layoutMap: JSON.stringify({ layout: 5 }) }],
  ])("refuses %s", (_what, patch) => {
    const sent = encodeClipRenderArgs(fullRender());
    expect(decodeClipRenderArgs(typeof patch === "string" ? patch : { ...sent, ...patch })).toBeNull();
  });
});
