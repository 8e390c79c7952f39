// The words of parties and Party Clips: status, phase and layout labels, the party modes and
// gameplay directors, the source colours, and the messages of the party actions.
export type CandidateStatus = "ready" | "rendering" | "completed" | "failed" | "cancelled";

export const CANDIDATE_STATUS_LABELS: Readonly<Record<string, string>> = {
  ready: "Siap render",
  rendering: "Merender",
  completed: "Selesai",
  failed: "Gagal",
  cancelled: "Dibatalkan",
};

export const PHASE_LABELS: Readonly<Record<string, string>> = {
  SETUP: "Pembuka",
  ACTION: "Aksi",
  PEAK: "Puncak",
  REACTION: "Reaksi",
  RESOLUTION: "Penutup",
};

export const SEGMENT_LAYOUT_LABELS: Readonly<Record<string, string>> = {
  gameplay_only: "Gameplay",
  gaming_speaker: "Gameplay + kamera",
  gaming_all_cams: "Gameplay + semua kamera",
  pov_full: "Satu POV",
  reaction_full: "Reaksi terbaik",
  reaction_pip: "PiP reaksi",
  reaction_grid: "POV bertumpuk",
};

export const PARTY_MODES: readonly (readonly [value: string, label: string])[] = [
  ["auto_director", "Auto Director"],
  ["gameplay_multi_reaction", "Gameplay → Multi-Cam Reaction"],
  ["gameplay_best_reaction", "Gameplay → Best Reaction"],
  ["gameplay_reaction_pip", "Gameplay + Reaction PiP"],
  ["custom", "Custom"],
];
export const DEFAULT_PARTY_MODE = "auto_director";

export const GAMEPLAY_DIRECTORS: readonly (readonly [value: string, option: string, hint: string])[] = [
  ["auto", "Auto · Deteksi jenis POV", "Membandingkan kemiripan visual dan variasi aksi setiap POV."],
  ["stable", "Stable POV · Gameplay tetap", "Cocok untuk arena atau broadcast statis; hanya facecam yang berganti."],
  ["dynamic", "Dynamic POV · Ikuti aksi", "Cocok untuk FPS, battle royale, racing, atau POV pemain yang berbeda."],
];
export const isGameplayDirector = (value: unknown): value is string => GAMEPLAY_DIRECTORS.some(([known]) => known === value);

export const SOURCE_COLOURS = ["#d9ff57", "#7dd3fc", "#f9a8d4", "#fcd34d", "#c4b5fd", "#86efac"] as const;

export const labelOf = (table: Readonly<Record<string, string>>, value: unknown): string =>
  table[String(value ?? "")] ?? String(value ?? "");

export const PARTY_MESSAGES = {
  tooFew: "Pilih minimal 2 stream LIVE.",
  notLive: "Tunggu semua stream berstatus LIVE sebelum membuat Party Sync.",
  noName: "Party Name wajib diisi.",
  created: "Party Group dibuat. Sync audio berjalan di background.",
  resynced: "Party Sync dijalankan ulang memakai buffer terbaru.",
  nvenc: "Party Clip belum memiliki compositor CUDA. Pilih Auto atau CPU; NVENC strict tidak akan memakai fallback CPU.",
  renderQueued: "Party Clip masuk render queue. Capture livestream tetap diprioritaskan.",
  renderCancelled: "Render Party Clip dibatalkan.",
  renderFailed: "Render Party Clip gagal.",
} as const;
