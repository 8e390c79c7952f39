// Labels of the analysis density and the output layouts, as the panel and the cards show them.

export const DENSITY_CHOICES: ReadonlyArray<{ value: string | number; label: string; description: string }> = [
  {
    value: "adaptive",
    label: "Adaptif — menyesuaikan tiap segmen (default)",
    description: "Scan awal memilih 0,1–0,25 detik untuk aksi/ekspresi, 0,5–1 detik untuk dialog, dan 2–8 detik untuk bagian stabil.",
  },
  {
    value: 0.1,
    label: "0,1 detik — ekspresi dan aksi sangat cepat",
    description:
      "Memeriksa hingga 10 frame per detik. Pakai untuk ekspresi singkat, reaction, olahraga, atau cut sangat rapat; beban analisis paling berat.",
  },
  {
    value: 0.25,
    label: "0,25 detik — aksi cepat dan reaction",
    description: "Memeriksa 4 frame per detik. Cocok untuk gameplay cepat dan perpindahan kamera rapat.",
  },
  {
    value: 0.5,
    label: "0,5 detik — detail tinggi",
    description: "Memeriksa video paling rapat. Paling akurat, tetapi paling lama pada video panjang.",
  },
  {
    value: 1,
    label: "1 detik — tidak disarankan",
    description:
      "Terukur tidak lebih cepat daripada 0,5 detik karena seluruh video tetap dibaca, sementara ketelitiannya separuh. Pilih 2 detik bila ingin lebih cepat.",
  },
  {
    value: 2,
    label: "2 detik — jauh lebih cepat",
    description:
      "Titik pertama yang benar-benar mempercepat, karena video tidak perlu dibaca seluruhnya. Pergantian scene mulai ada yang terlewat.",
  },
  {
    value: 4,
    label: "4 detik — sangat cepat",
    description: "Jauh lebih cepat lagi. Pelacakan subjek menjadi kasar dan sebagian pergantian scene tidak terdeteksi.",
  },
  ...[6, 8].map((n) => ({
    value: n,
    label: `${n} detik — tercepat, deteksi kasar`,
    description:
      "Tercepat, tetapi deteksi pergantian scene menjadi tidak dapat diandalkan dan pembingkaian bisa melompat. Cocok hanya untuk konten statis seperti rekaman layar atau podcast satu kamera.",
  })),
];

export function densityLabel(value: unknown): string {
  return DENSITY_CHOICES.find((choice) => choice.value === value)?.label ?? DENSITY_CHOICES[0].label;
}

export const LAYOUT_CHOICES: ReadonlyArray<{ value: string; label: string; description: string }> = [
  {
    value: "stream_map",
    label: "Peta Stream",
    description: "Untuk stream dengan webcam overlay: gameplay utuh di tengah, kamera di atas, tamu atau donasi di bawah.",
  },
  {
    value: "auto",
    label: "Auto",
    description: "Analisis video lalu pilih komposisi paling aman. Dua Pembicara, Peta Stream, Smart Center, dan Konser tidak termasuk.",
  },
  {
    value: "gameplay_only",
    label: "Full Frame",
    description: "Bagian tengah video memenuhi bingkai tanpa mengejar wajah: gameplay, presentasi, dan screen recording.",
  },
  { value: "cam_bottom", label: "Kamera Bawah", description: "Konten utama di atas, kamera pembicara di bawah." },
  { value: "cam_top", label: "Kamera Atas", description: "Kamera pembicara di atas, konten utama di bawah." },
  {
    value: "single_speaker",
    label: "Podcast",
    description: "Mengikuti wajah pembicara; bila beberapa orang tanpa pembicara yang jelas, salah satunya disorot. Tanpa frame penuh.",
  },
  { value: "two_speaker_split", label: "Dua Pembicara", description: "Dua pembicara dibagi atas dan bawah." },
  { value: "smart_center", label: "Smart Center", description: "Objek penting dijaga tetap di area tengah." },
  {
    value: "concert",
    label: "Konser",
    description: "Untuk konser dan live performance: wajah penonton diabaikan, crop tengah saat panggung tanpa wajah dominan.",
  },
];

export function layoutLabel(value: unknown): string | null {
  return LAYOUT_CHOICES.find((choice) => choice.value === value)?.label ?? null;
}
