// English forms of the update section's and the update dialog's texts (part of the interface's
// phrase table).
type Pair = readonly [indonesian: string, english: string];

export const UPDATE_PHRASES: readonly Pair[] = [
  ["Manifest dan komponen hanya diterima dari ", "The manifest and components are only accepted from "],
  [
    ". App mengunduh file yang berubah, memverifikasi setiap SHA-256, lalu menerapkan transaksi dengan backup dan rollback.",
    ". The app downloads the changed files, verifies every SHA-256, then applies the transaction with backup and rollback.",
  ],
  ["Versi Saat Ini", "Current Version"],
  // The installed and the latest version, each a label of its own before the figure.
  ["Terpasang", "Installed"],
  ["Terbaru", "Latest"],
  ["Pemeriksaan update gagal. Aplikasi tetap dapat digunakan.", "The update check failed. The app can still be used."],
  ["Server update tidak tersedia. Coba lagi nanti.", "The update server is not available. Try again later."],
  ["Periksa Pembaruan", "Check for Updates"],
  ["Periksa Pembaruan Otomatis", "Check for Updates Automatically"],
  ["Default ON; kegagalan server tidak memblok aplikasi", "Default ON; a server failure does not block the app"],
  ["Terapkan Otomatis: NONAKTIF", "Apply Automatically: OFF"],
  ["Update hanya diterapkan setelah konfirmasi user", "Updates are only applied after the user confirms"],
  ["Bunyi saat Tarvoni memerlukan tindakan", "Sound when Tarvoni needs attention"],
  [
    "Login, verifikasi YouTube, atau masalah lain yang menghentikan antrean otomatis.",
    "Sign-in, YouTube verification, or another problem that stops the automatic queue.",
  ],
  ["Semua komponen lokal sudah sesuai.", "All local components are up to date."],
  ["Unduh Pembaruan", "Download Update"],
  ["Unduhan Terverifikasi", "Download Verified"],
  ["Terapkan & Mulai Ulang", "Apply & Restart"],
  ["Terapkan Setelah Selesai", "Apply When Finished"],
  ["Pembaruan wajib tersedia", "Required update available"],
  ["Pembaruan tersedia", "Update available"],
  ["Sudah versi terbaru", "Already the latest version"],
  ["Tidak ada release notes.", "No release notes."],
  [
    "Update terverifikasi menunggu clipping, rendering, dan Multi-Stream selesai.",
    "The verified update is waiting for clipping, rendering and Multi-Stream to finish.",
  ],
  ["Versi baru tersedia.", "A new version is available."],
  [
    "Update sudah terverifikasi. Tarvoni sedang memproses video atau memonitor Multi-Stream; penerapan ditunda.",
    "The update is verified. Tarvoni is processing video or monitoring Multi-Stream; applying is postponed.",
  ],
  ["Menyiapkan...", "Preparing..."],
  ["komponen berubah ·", "components changed ·"],
  [". Installer tidak diperlukan untuk update normal.", ". No installer is needed for a normal update."],
  [
    "Semua checksum valid. Download selesai; klik Terapkan & Mulai Ulang terpisah untuk menutup dan memperbarui aplikasi.",
    "Every checksum is valid. The download is complete; click Apply & Restart to close and update the app.",
  ],
  [
    "Semua komponen sudah diverifikasi. Terapkan update dan restart Tarvoni sekarang? Sistem mungkin meminta kata sandi administrator.",
    "Every component is verified. Apply the update and restart Tarvoni now? The system may ask for an administrator password.",
  ],
  ["Progress unduhan update", "Update download progress"],
  // The updater's notices and its download line.
  ["Tarvoni sudah versi terbaru.", "Tarvoni is up to date."],
  ["Menyiapkan download update...", "Preparing the update download..."],
  ["Semua komponen valid. Update siap diterapkan.", "All components are valid. The update is ready to apply."],
  ["Update siap. Penerapan menunggu processing selesai.", "The update is ready. Applying it waits until processing finishes."],
  ["Update siap diterapkan.", "The update is ready to apply."],
  ["Update akan ditawarkan lagi setelah processing selesai.", "The update will be offered again once processing finishes."],
  [
    "Update sedang diterapkan. Tarvoni akan restart setelah transaksi selesai.",
    "The update is being applied. Tarvoni will restart once the transaction finishes.",
  ],
  // The system notification once processing ends, around the version.
  ["Processing selesai. Tarvoni", "Processing finished. Tarvoni"],
  ["siap diterapkan.", "is ready to apply."],
];
