// English forms of the Edit Workspace window's loading and errors (registered with the translator by the app).

type Pair = readonly [indonesian: string, english: string];

export const EDITOR_WINDOW_PHRASES: readonly Pair[] = [
  ["Edit Workspace tidak siap", "The Edit Workspace is not ready"],
  ["Memuat Edit Workspace...", "Loading the Edit Workspace..."],
  [
    "Data editor tidak ditemukan. Buka editor dari kartu klip lagi.",
    "The editor data was not found. Open the editor from the clip card again.",
  ],
  ["Data editor tidak valid.", "The editor data is not valid."],
  [
    "Alat edit belum tersedia di versi ini. Data klip sudah dimuat; tutup jendela ini dan lanjutkan dari jendela utama.",
    "The editing tools are not available in this version yet. The clip data is loaded; close this window and continue in the main window.",
  ],
];
