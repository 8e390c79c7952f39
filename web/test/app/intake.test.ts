import { describe, expect, it } from "vitest";
import { applyDeepLinkBatch, pickDroppedVideo } from "../../app/shell/intake";

const link = (video: string, quality: string) => `zedodavivir://add?url=${encodeURIComponent(video)}&quality=${quality}`;
const A = "https://www.youtube.com/watch?v=aaa";
const B = "https://youtu.be/bbb";

describe("deep-link batches", () => {
  it.each<[string, string, unknown[], { addresses: string; added: number; renderQuality: string; notice: string } | null]>([
    [
      "two links: both added, the last quality wins",
      "",
      [link(A, "4k"), link(B, "720p")],
      {
        addresses: `${A}\n${B}`,
        added: 2,
        renderQuality: "720p",
        notice: "2 video dari ekstensi masuk daftar dengan target 720p. Periksa lalu klik Generate.",
      },
    ],
    [
      "an address already in the box adds nothing but still sets the quality",
      `  ${A}  \n\n`,
      [link(A, "2k")],
      { addresses: `  ${A}  `, added: 0, renderQuality: "2k", notice: "Video itu sudah ada di daftar." },
    ],
    [
      "invalid links are dropped from a batch",
      "https://example.com/x",
      ["zedodavivir://add?url=http%3A%2F%2Fyoutube.com%2Fw&quality=4k", 42, link(B, "4k")],
      {
        addresses: `https://example.com/x\n${B}`,
        added: 1,
        renderQuality: "4k",
        notice: "1 video dari ekstensi masuk daftar dengan target 4K. Periksa lalu klik Generate.",
      },
    ],
    ["a batch without a valid link does nothing", A, ["zedodavivir:add?url=x&quality=4k", link(A, "1080P")], null],
    [
      "the same address twice in one batch counts once",
      "",
      [link(A, "1080p"), link(A, "1080p")],
      {
        addresses: A,
        added: 1,
        renderQuality: "1080p",
        notice: "1 video dari ekstensi masuk daftar dengan target 1080p. Periksa lalu klik Generate.",
      },
    ],
  ])("%s", (_name, box, links, expected) => {
    expect(applyDeepLinkBatch(box, links)).toEqual(expected);
  });
});

describe("dropped files", () => {
  it.each([
    [
      "takes the first video whatever the case",
      ["C:\\notes.txt", "D:\\clips\\b.MKV", "e.mp4"],
      { path: "D:\\clips\\b.MKV", name: "b.MKV", notice: "b.MKV siap diproses. Tekan Generate." },
    ],
    ["forward slashes", ["/home/u/a.webm"], { path: "/home/u/a.webm", name: "a.webm", notice: "a.webm siap diproses. Tekan Generate." }],
    [
      "no video among the files",
      ["/tmp/a.txt", "/tmp/mp4"],
      { error: "Berkas itu bukan video yang didukung. Format yang bisa dipakai: mp4, mov, mkv, webm, avi, m4v." },
    ],
    ["nothing dropped", [], null],
  ])("%s", (_name, paths, expected) => {
    expect(pickDroppedVideo(paths)).toEqual(expected);
  });
});
