// English forms of the dashboard's results panel (registered with the translator by the app).

type Pair = readonly [indonesian: string, english: string];

export const RESULTS_PANEL_PHRASES: readonly Pair[] = [
  ["Klik judul untuk detail dan koreksi timing. Kartu dapat diseret langsung ke CapCut atau pengelola file.", "Click a title for details and timing corrections. Cards can be dragged straight into CapCut or the file manager."],
  ["Hasil", "Results"],
  ["Klip final", "Final clips"],
  ["Bersihkan", "Clear"],
  ["Publikasikan Semua", "Publish All"],
  ["Folder Hasil", "Output Folder"],
  ["Bersihkan panel hasil?", "Clear the results panel?"],
  ["Semua kartu klip dihapus dari tampilan ini. File hasil di folder output TIDAK dihapus dan tetap aman; buka lagi lewat Folder Hasil atau History.", "Every clip card is removed from this view. The output files are NOT deleted and stay safe; open them again through Output Folder or History."],
  ["Ya, Bersihkan Panel", "Yes, Clear the Panel"],
  ["Belum ada hasil", "No results yet"],
  ["Klip muncul progresif saat render.", "Clips appear one by one while rendering."],
  ["Highlight saja", "Highlight only"],
  ["Klip biasa", "Regular clips"],
  ["Sudah ditinjau", "Reviewed"],
  ["Belum ditinjau", "Not reviewed"],
  ["Tandai Sudah Ditinjau", "Mark as Reviewed"],
  ["Sudah Ditinjau", "Reviewed"],
  ["Hapus Permanen", "Delete Permanently"],
  ["Buat Ulang Klip", "Make the Clip Again"],
  ["Terapkan Timing", "Apply Timing"],
  ["Kembalikan ke Smart Timing", "Back to Smart Timing"],
  ["Tutup detail", "Close details"],
  ["Menyiapkan judul...", "Preparing the title..."],
  ["Metadata Smart Timing belum siap.", "The Smart Timing metadata is not ready yet."],
  ["Ubah start atau end sebelum render ulang.", "Change the start or the end before rendering again."],
  ["Start dan end harus mengapit peak dengan durasi minimal 5 detik.", "Start and end must surround the peak, at least 5 seconds apart."],
  ["Metadata review belum siap.", "The review metadata is not ready yet."],
  ["Metadata hasil belum tersedia.", "The result metadata is not available yet."],
  ["Metadata clip belum tersedia.", "The clip metadata is not available yet."],
  ["Hasil clip tidak dapat dibuka kembali:", "The clip results could not be opened again:"],
  ["Review clip gagal:", "The clip review failed:"],
  ["Timing adjustment gagal:", "The timing adjustment failed:"],
  ["Pulihkan versi gagal:", "Restoring the version failed:"],
  ["Lokasi belum tersedia.", "The location is not available yet."],
  ["Lokasi tidak dapat dibuka:", "The location could not be opened:"],
  ["Folder dibuka. File tidak dapat dipilih otomatis.", "The folder was opened. The file could not be selected automatically."],
  // The CapCut export's refusals, as the host words them.
  [
    "Folder draft CapCut tidak ditemukan. Pasang CapCut dan buka sekali agar foldernya dibuat.",
    "The CapCut draft folder was not found. Install CapCut and open it once so that it creates the folder.",
  ],
  [
    "Semua nama draft untuk klip ini sudah dipakai di folder draft CapCut. Hapus atau ganti nama draft lama lalu coba lagi.",
    "Every draft name for this clip is already taken in the CapCut draft folder. Delete or rename old drafts, then try again.",
  ],
  // The render back-ends' line of a clip (its tooltip and its details).
  ["· Tahap CPU:", "· CPU stages:"],
];
