// The nine stream layouts in the order the page lists them, with their labels.
export const LAYOUT_LABELS: ReadonlyArray<readonly [value: string, label: string]> = [
  ["stream_map", "Peta Stream"],
  ["auto", "Auto"],
  ["gameplay_only", "Full Frame"],
  ["cam_bottom", "Kamera Bawah"],
  ["cam_top", "Kamera Atas"],
  ["single_speaker", "Podcast"],
  ["two_speaker_split", "Dua Pembicara"],
  ["smart_center", "Smart Center"],
  ["concert", "Konser"],
];
