// Failure texts recorded from the real tools on this system (yt-dlp 2023.03.04, ffmpeg/ffprobe,
// curl and our own worker), not written by hand. How each was made:
// - the worker's lines: `build/bin/worker --prefetch-source <address> --temp-dir <folder>` against
//   a loopback `python3 -m http.server` (a plain HTML page, a missing file), an address under
//   ".invalid" (no name service: what an offline machine gets) and the closed port 127.0.0.1:9;
//   `build/bin/worker --input-path notvideo.mp4 …` on a text file named ".mp4";
// - disk full: yt-dlp, ffmpeg and curl writing into a 64 KiB tmpfs;
// - the update check: the host's "Pemeriksaan update gagal: " before libcurl's own text, as curl
//   prints it for an address under ".invalid";
// - private and removed videos: yt-dlp prints "ERROR: [youtube] <id>: <reason>" with the reason
//   the site gives; these reasons are the ones yt-dlp's own extractor and tests carry.

/** The worker's "prefetch_failed" events, as the host hands them to the page (sorted keys). */
export const PREFETCH_FAILED = {
  notVideoPage: {
    action_required: false,
    code: "invalid_url",
    job_id: "t",
    message: "Alamat video tidak valid atau tidak didukung oleh yt-dlp (ERROR: Unsupported URL: http://127.0.0.1:38517/page.html).",
    partial_bytes: 0,
    type: "prefetch_failed",
  },
  missingFile: {
    action_required: false,
    code: "permanent_unavailable",
    job_id: "t",
    message:
      "Video tidak tersedia di situsnya (video unavailable) (RROR: [generic] None: Unable to download webpage: HTTP Error 404: File not found (caused by <HTTPError 404: 'File not found'>); please report this issue on  https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the appropriate issue template. Confirm you are on the latest version using  yt-dlp -U).",
    partial_bytes: 0,
    type: "prefetch_failed",
  },
  offline: {
    action_required: false,
    code: "download_failed",
    job_id: "t",
    message:
      "yt-dlp gagal mengunduh video (ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno -2] Name or service not known> (caused by URLError(gaierror(-2, 'Name or service not known')))).",
    partial_bytes: 0,
    type: "prefetch_failed",
  },
  refused: {
    action_required: false,
    code: "download_failed",
    job_id: "t",
    message:
      "yt-dlp gagal mengunduh video (ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno 111] Connection refused> (caused by URLError(ConnectionRefusedError(111, 'Connection refused')))).",
    partial_bytes: 0,
    type: "prefetch_failed",
  },
} as const;

/** The worker's "job_failed" message for a local file that holds no video. */
export const NOT_VIDEO_FILE =
  "File bukan video yang dapat dibaca (format tidak valid) (/tmp/msg-rec/notvideo.mp4: Invalid data found when processing input).";

export const RAW = {
  ytdlpDiskFull: "ERROR: unable to write data: [Errno 28] No space left on device",
  ffmpegDiskFull: "Error writing trailer of /tmp/msg-full/out.mp4: No space left on device",
  curlDiskFull: "curl: (23) Failure writing output to destination",
  updateOffline: "Pemeriksaan update gagal: Could not resolve host: no-such-host.invalid",
  curlRefused: "curl: (7) Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server",
  youtubeOffline:
    "ERROR: [youtube] dQw4w9WgXcQ: Unable to download API page: <urlopen error [Errno -2] Name or service not known> (caused by URLError(gaierror(-2, 'Name or service not known')))",
  ffprobeNotVideo:
    "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x562fc9267180] moov atom not found\n/tmp/msg-rec/notvideo.mp4: Invalid data found when processing input",
  privateVideo: "ERROR: [youtube] abc: Private video",
  registeredOnly: "ERROR: [youtube] abc: This video is only available for registered users",
  removedVideo: "ERROR: [youtube] abc: Video unavailable",
  removedForPolicy: "ERROR: [youtube] abc: This video has been removed for violating YouTube's policy on hate speech.",
  geoBlocked: "ERROR: [youtube] abc: This video is not available from your location due to geo restriction",
} as const;

/** The text the host answers `prefetch_source` with for a worker's failure event. */
export function hostPrefetchText(event: Record<string, unknown>): string {
  return JSON.stringify(Object.fromEntries(Object.entries(event).sort(([a], [b]) => a.localeCompare(b))));
}
