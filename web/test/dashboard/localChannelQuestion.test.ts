// The channel question of a local file: once per file, and only for a file that is a video.
import { describe, expect, it, vi } from "vitest";
import { channelOfLocalFile } from "../../dashboard/localChannelQuestion";

function deps(probeAnswers: Record<string, unknown>) {
  const asked: string[] = [];
  return {
    asked,
    probe: async (path: string) => {
      const answer = probeAnswers[path];
      if (answer instanceof Error) throw answer;
      return answer ?? null;
    },
    detect: async (path: string) => {
      asked.push(path);
      return path.includes("talk") ? { name: "Kanal Saya" } : null;
    },
  };
}

describe("the channel of a local file", () => {
  it("is asked once per file, and never for a file that is no video", async () => {
    const d = deps({
      "/v/talk.mp4": { width: 640, height: 360 },
      "/v/skip.avi": { width: 320, height: 240 },
      "/v/empty.mp4": null,
      "/v/notes.mp4": new Error("ffprobe: Invalid data found when processing input"),
    });
    expect(await channelOfLocalFile(d, "/v/talk.mp4")).toEqual({ name: "Kanal Saya" });
    expect(await channelOfLocalFile(d, "/v/talk.mp4")).toEqual({ name: "Kanal Saya" });
    expect(await channelOfLocalFile(d, "/v/skip.avi")).toBeNull(); // the user skipped: not asked again either
    expect(await channelOfLocalFile(d, "/v/skip.avi")).toBeNull();
    expect(await channelOfLocalFile(d, "/v/empty.mp4")).toBeNull();
    expect(await channelOfLocalFile(d, "/v/notes.mp4")).toBeNull();
    expect(d.asked).toEqual(["/v/talk.mp4", "/v/skip.avi"]);
  });

  it("keeps the answers when the program starts again", async () => {
    const d = deps({ "/v/talk.mp4": { width: 640, height: 360 }, "/v/skip.avi": { width: 320, height: 240 } });
    await channelOfLocalFile(d, "/v/talk.mp4");
    await channelOfLocalFile(d, "/v/skip.avi");
    // A new window: the module loaded afresh, the local storage as the last one left it.
    vi.resetModules();
    const again = await import("../../dashboard/localChannelQuestion");
    expect(await again.channelOfLocalFile(d, "/v/talk.mp4")).toEqual({ name: "Kanal Saya" });
    expect(await again.channelOfLocalFile(d, "/v/skip.avi")).toBeNull();
    expect(d.asked).toEqual(["/v/talk.mp4", "/v/skip.avi"]);
  });
});
