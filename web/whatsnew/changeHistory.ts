// The program's change history, newest first (dates never increase along the list).
export type ChangeCategory = "Baru" | "Peningkatan" | "Perbaikan" | "Keamanan" | "Breaking";

export interface ChangeEntry {
  version?: string;
  date: string;
  category: ChangeCategory;
  title: string;
  summary: string;
  title_en?: string;
  summary_en?: string;
}

export const CHANGE_HISTORY: readonly ChangeEntry[] = [
  {
    version: "2.0.3",
    date: "2026-11-04",
    category: "Perbaikan",
    title: "Kontrol jeda dan pembatalan antrean mengikuti job aktif",
    summary:
      "Tombol jeda dan batal di antrean dashboard kini selalu bekerja pada job yang sedang berjalan, juga setelah urutan antrean diubah.",
    title_en: "Queue pause and cancellation follow the active job",
    summary_en: "The dashboard queue's pause and cancel buttons now always act on the running job, also after the queue was reordered.",
  },
  {
    version: "2.0.2",
    date: "2026-11-04",
    category: "Keamanan",
    title: "Pembaruan hanya diterima dengan tanda tangan penerbit",
    summary:
      "Manifest rilis diverifikasi dengan Ed25519 sebelum dibaca, setiap komponen diperiksa SHA-256-nya, dan helper pembaruan menolak skrip yang berubah. Pemasangan memakai backup dan rollback, sehingga aplikasi yang terpasang tetap berjalan bila satu langkah gagal.",
    title_en: "Updates are accepted only with the publisher's signature",
    summary_en:
      "The release manifest is verified with Ed25519 before it is read, every component's SHA-256 is checked, and the update helper refuses a changed script. Installation uses a backup and rollback, so the installed program keeps working when a step fails.",
  },
  {
    version: "2.0.1",
    date: "2026-10-28",
    category: "Peningkatan",
    title: "Splash memeriksa pembaruan saat aplikasi dibuka",
    summary: "Jendela pembuka menampilkan versi baru beserta catatan rilis dan dapat mengunduh serta memasangnya langsung.",
    title_en: "The splash checks for updates at start-up",
    summary_en: "The opening window shows a newer version with its release notes and can download and install it directly.",
  },
  {
    version: "2.0.0",
    date: "2026-10-28",
    category: "Breaking",
    title: "Folder output baru di bawah Videos",
    summary: "Klip, thumbnail, dan metadata kini disimpan di folder Videos pengguna; hasil lama dipindahkan sekali saat aplikasi dibuka.",
    title_en: "New output folder under Videos",
    summary_en: "Clips, thumbnails and metadata are now kept in the user's Videos folder; earlier results are moved once at start-up.",
  },
  {
    version: "1.9.10",
    date: "2026-10-27",
    category: "Perbaikan",
    title: "Antrean hook tidak kehilangan item setelah restart",
    summary: "Item antrean hook yang sedang berjalan saat aplikasi ditutup kembali menunggu dan dijalankan ulang.",
    title_en: "Hook queue keeps its items after a restart",
    summary_en: "Hook queue items that were running when the app closed wait again and are run once more.",
  },
  {
    date: "2026-10-11",
    category: "Baru",
    title: "Dataset koreksi lokal",
    summary: "Koreksi pada keputusan otomatis dicatat secara lokal dan dapat diekspor sebagai JSON.",
    title_en: "Local corrections dataset",
    summary_en: "Corrections of automatic decisions are recorded locally and can be exported as JSON.",
  },
  {
    version: "1.9.0",
    date: "2026-09-28",
    category: "Baru",
    title: "Pemantauan Multi-Stream",
    summary: "Beberapa siaran langsung dapat dipantau sekaligus, dengan kandidat hook yang masuk antrean secara otomatis.",
    title_en: "Multi-Stream monitoring",
    summary_en: "Several livestreams can be watched at once, with hook candidates queued automatically.",
  },
  {
    date: "2026-09-25",
    category: "Peningkatan",
    title: "Framing mengikuti wajah utama",
    summary: "Potongan vertikal mengikuti wajah utama di setiap klip dan bergeser dengan halus antar adegan.",
    title_en: "Framing follows the main face",
    summary_en: "The vertical crop follows the main face in every clip and moves smoothly between scenes.",
  },
  {
    date: "2026-08-09",
    category: "Baru",
    title: "Tarvoni baseline",
    summary: "Versi pertama: tempel alamat video, atur durasi, dan hasilkan klip pendek secara lokal.",
    title_en: "Tarvoni baseline",
    summary_en: "The first version: paste a video address, set the duration, and make short clips locally.",
  },
];
