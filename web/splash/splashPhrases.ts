// English forms of the splash window's texts. The splash script registers only this table (and
// the shared one the translator always has), not the main window's page tables, so every text the
// splash writes is listed here, those the main window also knows among them.
type Pair = readonly [indonesian: string, english: string];

export const SPLASH_PHRASES: readonly Pair[] = [
  ["Tarvoni sedang dibuka", "Tarvoni is opening"],
  ["Membuka Tarvoni...", "Opening Tarvoni..."],
  ["Memeriksa pembaruan...", "Checking for updates..."],
  ["Memeriksa pembaruan", "Checking for updates"],
  ["Menyiapkan pembaruan...", "Preparing the update..."],
  ["Mengunduh pembaruan...", "Downloading the update..."],
  ["Mengunduh pembaruan", "Downloading the update"],
  ["Memasang pembaruan...", "Installing the update..."],
  ["Memasang pembaruan", "Installing the update"],
  ["Pembaruan tersedia", "Update available"],
  // "Versi 2.1.0" and "Terpasang 2.0.3 · 4 MB": the word is a text of its own before the figures.
  ["Versi", "Version"],
  ["Terpasang", "Installed"],
  ["Pembaruan ini wajib.", "This update is required."],
  ["Aplikasi akan restart setelah update.", "The app will restart after the update."],
  ["Update Sekarang", "Update Now"],
  ["Pembaruan gagal.", "The update failed."],
  ["Tarvoni belum dapat melanjutkan.", "Tarvoni cannot continue yet."],
  ["Coba lagi nanti.", "Try again later."],
  ["Coba Lagi", "Try Again"],
  // On to the main window (the Dashboard's "Lanjutkan" resumes its queue instead).
  ["Lanjutkan", "Continue"],
  ["Window utama tidak tersedia.", "The main window is not available."],
  ["Studio video lokal", "Local video studio"],
  ["Batal", "Cancel"],
];
