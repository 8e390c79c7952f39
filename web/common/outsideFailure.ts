// Failures that come from outside the program (the network, the video site, the disk, a file the
// user picked) as one plain sentence, with the raw text of the tool kept for the details. A
// failure of the worker names its kind by its code; for a text without one (a host command's
// failure that quotes yt-dlp, ffmpeg/ffprobe or curl) the patterns match what those tools really
// write. A failure of none of these kinds is shown as it came. Whether a retry can help is
// decided by code alone (queue/retryRules.ts).

export type OutsideFailureKind = "network" | "disk_full" | "not_video_page" | "not_video_file" | "private" | "unavailable";

export interface OutsideFailure {
  kind: OutsideFailureKind;
  /** One plain sentence in Indonesian. */
  sentence: string;
  /** The same sentence in English: the translator's pair comes from here. */
  english: string;
  /** Whether trying again can mend it (a connection that comes back, space that is freed). */
  retryHelps: boolean;
}

// Checked in this order: a disk that filled up during a download is a disk failure, and a page
// that answered "private" is not a network failure even when a warning about a retry came first.
const KINDS: ReadonlyArray<OutsideFailure & { needles: readonly string[] }> = [
  {
    kind: "disk_full",
    needles: ["no space left on device", "errno 28", "disk full", "failure writing output to destination"],
    sentence: "Ruang disk penuh. Kosongkan sebagian ruang disk, lalu coba lagi.",
    english: "The disk is full. Free some disk space, then try again.",
    retryHelps: true,
  },
  {
    kind: "private",
    needles: [
      "private video",
      "this video is private",
      "granted access to this video",
      "members-only",
      "only available for registered users",
      "sign in to confirm your age",
    ],
    sentence: "Video ini privat atau hanya untuk anggota, jadi tidak dapat diunduh.",
    english: "This video is private or for members only, so it cannot be downloaded.",
    retryHelps: false,
  },
  {
    kind: "unavailable",
    needles: [
      "video unavailable",
      "has been removed",
      "this video is not available",
      "no longer available",
      "not available from your location",
      "not available in your country",
      "http error 404",
      "http error 410",
      "account associated with this video has been terminated",
    ],
    sentence: "Video ini sudah dihapus atau tidak tersedia di situsnya.",
    english: "This video was removed or is not available on its site.",
    retryHelps: false,
  },
  {
    kind: "not_video_page",
    needles: ["unsupported url", "is not a valid url", "no video could be found", "no video formats found", "tidak didukung oleh yt-dlp"],
    sentence: "Alamat ini bukan halaman video, atau situsnya tidak didukung.",
    english: "This address is not a video page, or its site is not supported.",
    retryHelps: false,
  },
  {
    kind: "not_video_file",
    needles: ["invalid data found when processing input", "moov atom not found", "bukan video yang dapat dibaca", "tidak ada stream video"],
    sentence: "File ini bukan video yang dapat dibaca.",
    english: "This file is not a video that can be read.",
    retryHelps: false,
  },
  {
    kind: "network",
    needles: [
      "could not resolve host",
      "couldn't resolve host",
      "name or service not known",
      "temporary failure in name resolution",
      "no address associated with hostname",
      "errno -2",
      "errno -3",
      "network is unreachable",
      "no route to host",
      "connection refused",
      "couldn't connect to server",
      "failed to connect",
      "connection reset",
      "timed out",
      "timeout was reached",
      "urlopen error",
    ],
    sentence: "Tidak ada koneksi internet, atau situsnya tidak dapat dihubungi. Periksa jaringan, lalu coba lagi.",
    english: "There is no internet connection, or the site cannot be reached. Check the network, then try again.",
    retryHelps: true,
  },
];

const failureOf = ({ kind, sentence, english, retryHelps }: OutsideFailure): OutsideFailure => ({ kind, sentence, english, retryHelps });

/** The kind of an outside failure, or null when the text is none of the kinds known here. */
export function outsideFailure(raw: string | null | undefined): OutsideFailure | null {
  const text = (raw ?? "").toLowerCase();
  if (!text) return null;
  for (const entry of KINDS) {
    if (entry.needles.some((needle) => text.includes(needle))) return failureOf(entry);
  }
  return null;
}

// The worker's failure codes (web/host/errors.ts) that name an outside failure, as its kind.
const KIND_OF_CODE: Readonly<Record<string, OutsideFailureKind>> = {
  network: "network",
  not_video_page: "not_video_page",
  not_video_file: "not_video_file",
  video_private: "private",
  video_unavailable: "unavailable",
};

/**
 * The outside failure a coded failure names (the worker's failure event carries the code), or
 * null for a code of another kind; a failure without a code of its own kind ("failed", a tool's
 * text quoted by the host) is read from its text.
 */
export function outsideFailureOf(raw: string | null | undefined, code?: string): OutsideFailure | null {
  if (code === undefined || code === "failed") return outsideFailure(raw);
  const kind = KIND_OF_CODE[code];
  const entry = kind ? KINDS.find((known) => known.kind === kind) : undefined;
  return entry ? failureOf(entry) : null;
}

/** The English forms of the sentences, for the translator: each kind's own pair. */
export const OUTSIDE_FAILURE_PHRASES: ReadonlyArray<readonly [string, string]> = [
  ...KINDS.map((entry) => [entry.sentence, entry.english] as const),
  ["Rincian teknis", "Technical details"],
];
