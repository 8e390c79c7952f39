// Key dictionaries of the interface, one per language with the same keys.
export type Dictionary = Readonly<Record<string, string>>;

export const INDONESIAN: Dictionary = {
  "nav.sidebar": "Sidebar aplikasi",
  "nav.main": "Navigasi utama",
  "language.label": "Bahasa",
  "language.title": "Bahasa Antarmuka",
  "language.description": "Mengubah label UI, tanggal, dan format angka tanpa restart.",
  "language.id": "Bahasa Indonesia",
  "language.en": "English",
  "common.close": "Tutup",
  "notice.close": "Tutup pemberitahuan",
  "disk.free": "{size} kosong",
  "page.history": "Riwayat",
};

export const ENGLISH: Dictionary = {
  "nav.sidebar": "App sidebar",
  "nav.main": "Main navigation",
  "language.label": "Language",
  "language.title": "Interface Language",
  "language.description": "Changes UI labels, dates, and number formats without restart.",
  "language.id": "Bahasa Indonesia",
  "language.en": "English",
  "common.close": "Close",
  "notice.close": "Close notice",
  "disk.free": "{size} free",
  "page.history": "History",
};
