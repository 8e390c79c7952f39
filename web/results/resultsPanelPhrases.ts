// English forms of the dashboard's results panel (registered with the translator by the app).

type Pair = readonly [indonesian: string, english: string];

export const RESULTS_PANEL_PHRASES: readonly Pair[] = [
  [
    "Klik judul untuk detail dan koreksi timing. Kartu dapat diseret langsung ke CapCut atau pengelola file.",
    "Click a title for details and timing corrections. Cards can be dragged straight into CapCut or the file manager.",
  ],
  ["Hasil", "Results"],
  ["Klip final", "Final clips"],
  ["Bersihkan", "Clear"],
  ["Publikasikan Semua", "Publish All"],
  ["Folder Hasil", "Output Folder"],
  ["Bersihkan panel hasil?", "Clear the results panel?"],
  [
    "Semua kartu klip dihapus dari tampilan ini. File hasil di folder output TIDAK dihapus dan tetap aman; buka lagi lewat Folder Hasil atau History.",
    "Every clip card is removed from this view. The output files are NOT deleted and stay safe; open them again through Output Folder or History.",
  ],
  ["Ya, Bersihkan Panel", "Yes, Clear the Panel"],
  ["Belum ada hasil", "No results yet"],
  ["Klip muncul progresif saat render.", "Clips appear one by one while rendering."],
  ["Highlight saja", "Highlight only"],
  ["Klip biasa", "Regular clips"],
  ["Sudah ditinjau", "Reviewed"],
  ["Belum ditinjau", "Not reviewed"],
  ["Ditolak", "Rejected"],
  ["Tandai Sudah Ditinjau", "Mark as Reviewed"],
  ["Sudah Ditinjau", "Reviewed"],
  ["Hapus Permanen", "Delete Permanently"],
  ["Buat Ulang Klip", "Make the Clip Again"],
  ["Terapkan Timing", "Apply Timing"],
  ["Kembalikan ke Smart Timing", "Back to Smart Timing"],
  ["Tutup detail", "Close details"],
  ["Putar klip", "Play clip"],
  ["Klip belum siap diputar", "The clip is not ready to play"],
  ["Tutup video", "Close video"],
  ["Sumber di bawah kualitas pilihan", "Source below the chosen quality"],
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
  [
    "Pengelola file diminta membuka lokasi ini; bila tidak ada jendela yang muncul, bukalah sendiri:",
    "The file manager was asked to open this location; if no window appears, open it yourself:",
  ],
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
  ["Dirender dengan", "Rendered with"],
  ["· Tahap CPU:", "· CPU stages:"],
  ["? Cara kerja", "? How it works"],
  ["Filter hasil", "Filter results"],
  ["Memproses...", "Processing..."],
  ["Merender...", "Rendering..."],
  ["Merender ulang...", "Rendering again..."],
  [
    "Clip ditolak. File hasil sudah dihapus; metadata review tetap disimpan.",
    "Clip rejected. Its output file was deleted; the review metadata is kept.",
  ],
  ["Coba lagi dari kartu antrean.", "Try again from the queue card."],
  // A clip's review, timing and version notices, each piece apart from the clip's number.
  ["kembali ke Smart Timing", "is back to Smart Timing"],
  ["dirender ulang", "rendered again"],
  ["Hapus Clip", "Delete Clip"],
  ["dari hasil? Tindakan ini tidak dapat dibatalkan.", "from the results? This cannot be undone."],
  [
    "File klip dihapus dari folder hasil; metadata review tetap disimpan.",
    "The clip file is deleted from the output folder; the review metadata is kept.",
  ],
  ["disetujui sebagai final output.", "approved as final output."],
  ["ditolak dan file hasil dihapus.", "rejected and its output file deleted."],
  ["dipulihkan ke versi sebelumnya.", "restored to the previous version."],
  ["Metadata clip belum siap.", "The clip metadata is not ready yet."],
  [
    "Draft CapCut dibuka. Subtitle, crop, dan zoom masih bisa diubah karena draft memakai video sumber.",
    "CapCut draft opened. Subtitles, crop and zoom can still be changed because the draft uses the source video.",
  ],
  // The host's reason may follow.
  [
    "Draft CapCut dibuka memakai klip hasil render, jadi crop dan zoom sudah menyatu di video.",
    "CapCut draft opened with the rendered clip, so crop and zoom are already part of the video.",
  ],
  // An edited Highlight rendered again from its queue item.
  [
    "Antrean sumber Highlight tidak ditemukan. Hasil lama tetap aman.",
    "The Highlight's source queue item was not found. The old result stays safe.",
  ],
  ["Render ulang Highlight masuk antrean.", "The Highlight is queued to render again."],
];
