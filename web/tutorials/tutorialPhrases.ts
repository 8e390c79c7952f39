// English forms of the tutorial's texts (part of the interface's phrase table).
import { tutorialTextPairs } from "./tutorialArticles";

type Pair = readonly [indonesian: string, english: string];

const OWN: readonly Pair[] = [
  ["Mulai belajar", "Start learning"],
  ["Lanjutkan belajar", "Keep learning"],
  ["Semua artikel dibuka", "Every article opened"],
  ["Anda sudah membuka seluruh tutorial", "You have opened the whole tutorial"],
  [
    "Buka lagi artikel mana pun kapan saja. Semua tersimpan di aplikasi dan dapat dibaca tanpa internet.",
    "Open any article again at any time. Everything is stored in the app and can be read without the internet.",
  ],
  ["Mulai dari", "Start with"],
  ["Lanjutkan:", "Continue:"],
  ["artikel dibuka · tersedia offline", "articles opened · available offline"],
  ["Progress tutorial", "Tutorial progress"],
  ["Jalur belajar inti", "Core learning path"],
  ["mnt", "min"],
  ["Tutorial Diperbarui", "Tutorial Updated"],
  ["Konten tutorial berubah sejak terakhir Anda membacanya", "The tutorial changed since you last read it"],
  ["Versi", "Version"],
  [
    "menambahkan Party Clip, Review & Merge Hasil, dan Ekstensi YouTube, serta memperbaiki langkah di beberapa artikel.",
    "adds Party Clip, Review & Merge Results, and YouTube Extension, and corrects the steps of several articles.",
  ],
  ["Tandai Sudah Dibaca", "Mark as Read"],
  ["Cari tutorial…", "Search tutorials…"],
  ["Workflow", "Workflow"],
  ["Sistem", "System"],
  ["Keamanan", "Safety"],
  ["Pelajari workflow", "Learn the workflow"],
  ["Sistem dan troubleshooting", "System and troubleshooting"],
  ["Safety sebelum publikasi", "Safety before publishing"],
  ["Tidak ada tutorial yang cocok dengan “", "No tutorial matches “"],
  ["Hapus pencarian", "Clear search"],
  ["dibuka", "opened"],
  ["langkah", "steps"],
  ["✓ Dibaca", "✓ Read"],
  ["← Semua tutorial", "← All tutorials"],
  ["menit baca", "min read"],
  ["bagian", "sections"],
  ["1 bagian", "1 section"],
  ["✓ Sudah dibuka", "✓ Opened"],
  ["Kritis", "Critical"],
  ["Perhatian", "Attention"],
  ["Info", "Info"],
  ["Isi artikel", "Contents"],
  ["Terkait", "Related"],
  ["← Sebelumnya", "← Previous"],
  ["Berikutnya →", "Next →"],
  ["Kembali ke semua tutorial", "Back to all tutorials"],
  ["Tersedia offline · versi", "Available offline · version"],
  ["Artikel", "Article"],
  ["Selamat Datang", "Welcome"],
  ["Mulai dengan workflow singkat", "Start with a short workflow"],
  [
    "Pelajari source, Smart Timing, Smart Layout, subtitle, hasil, dan pemeriksaan sebelum publikasi. Tutorial dapat dibuka lagi dari sidebar.",
    "Learn about sources, Smart Timing, Smart Layout, subtitles, results, and the checks before publishing. The tutorial can be opened again from the sidebar.",
  ],
  ["Mulai Tutorial", "Start Tutorial"],
  ["Lewati Dulu", "Skip for Now"],
  ...tutorialTextPairs(),
];

// Registered with `deferToEarlier`: texts the configuration page shares (section names) keep the
// configuration page's entry.
export const TUTORIAL_PHRASES: readonly Pair[] = OWN;
