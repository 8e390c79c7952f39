import { describe, expect, it } from "vitest";
import { outsideFailure, outsideFailureOf, type OutsideFailureKind } from "../../common/outsideFailure";
import { downloadFailureCode, isRetryableFailure } from "../../common/queue/retryRules";
import { NOT_VIDEO_FILE, PREFETCH_FAILED, RAW, hostPrefetchText } from "./recordedFailures";

describe("outside failures from the real tools", () => {
  it.each<[string, string, OutsideFailureKind, boolean]>([
    ["a web page without a video (worker)", PREFETCH_FAILED.notVideoPage.message, "not_video_page", false],
    ["a missing file, HTTP 404 (worker)", PREFETCH_FAILED.missingFile.message, "unavailable", false],
    ["no name service, offline (worker)", PREFETCH_FAILED.offline.message, "network", true],
    ["a closed port (worker)", PREFETCH_FAILED.refused.message, "network", true],
    ["a local file that is no video (worker)", NOT_VIDEO_FILE, "not_video_file", false],
    ["ffprobe on a file that is no video", RAW.ffprobeNotVideo, "not_video_file", false],
    ["yt-dlp, disk full", RAW.ytdlpDiskFull, "disk_full", true],
    ["ffmpeg, disk full", RAW.ffmpegDiskFull, "disk_full", true],
    ["curl, disk full", RAW.curlDiskFull, "disk_full", true],
    ["the update check offline", RAW.updateOffline, "network", true],
    ["curl, refused", RAW.curlRefused, "network", true],
    ["yt-dlp on YouTube offline", RAW.youtubeOffline, "network", true],
    ["a private video", RAW.privateVideo, "private", false],
    ["a video for registered users", RAW.registeredOnly, "private", false],
    ["a removed video", RAW.removedVideo, "unavailable", false],
    ["a video removed for its content", RAW.removedForPolicy, "unavailable", false],
    ["a video blocked in this country", RAW.geoBlocked, "unavailable", false],
  ])("%s", (_name, raw, kind, retryHelps) => {
    const failure = outsideFailure(raw);
    expect(failure).toMatchObject({ kind, retryHelps });
  });

  it.each([
    "Berkas video tidak tersedia.",
    "Kapasitas proses penuh: slot berikutnya dicadangkan untuk job manual yang sedang menunggu.",
    "Processing worker stopped before completion (exit code: 1).",
    "Resume key tidak valid.",
    "",
  ])("leaves %j as it came", (raw) => {
    expect(outsideFailure(raw)).toBeNull();
  });

  it("decides a failed download by the worker's code: a page without a video is never retried", () => {
    expect(isRetryableFailure(downloadFailureCode(hostPrefetchText(PREFETCH_FAILED.notVideoPage)))).toBe(false);
    expect(isRetryableFailure(downloadFailureCode(hostPrefetchText(PREFETCH_FAILED.missingFile)))).toBe(false);
    expect(isRetryableFailure(downloadFailureCode(hostPrefetchText(PREFETCH_FAILED.offline)))).toBe(true);
  });

  it("names the kind by the worker's code where it has one, else by the tool's text", () => {
    expect(outsideFailureOf("yt-dlp gagal mengunduh video.", "network")?.kind).toBe("network");
    expect(outsideFailureOf(RAW.ffmpegDiskFull, "failed")?.kind).toBe("disk_full");
    expect(outsideFailureOf(NOT_VIDEO_FILE, "invalid_input")).toBeNull();
    expect(outsideFailureOf(NOT_VIDEO_FILE)?.kind).toBe("not_video_file");
  });
});
