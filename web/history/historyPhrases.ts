// English forms of the History page (registered with the translator by the app).

type Pair = readonly [indonesian: string, english: string];

export const HISTORY_PHRASES: readonly Pair[] = [
  ["Riwayat Proyek", "Project History"],
  ["Belum ada job", "No jobs yet"],
  [
    "job terakhir di perangkat ini. Menghapus riwayat tidak menghapus file klip.",
    "latest jobs on this device. Deleting the history does not delete clip files.",
  ],
  ["Hapus Riwayat", "Delete History"],
  ["Hapus seluruh riwayat?", "Delete the whole history?"],
  ["Ya, Hapus Riwayat", "Yes, Delete History"],
  ["Belum ada riwayat", "No history yet"],
  ["Job yang selesai, gagal, atau dibatalkan akan muncul di sini.", "Jobs that finish, fail or are cancelled appear here."],
  ["Tidak ada yang cocok", "Nothing matches"],
  ["Ubah kata kunci atau filter status.", "Change the search words or the status filter."],
  ["Cari judul atau jenis job", "Search titles or job kinds"],
  ["Relink source gagal:", "Relinking the source failed:"],
  ["job tersimpan", "saved jobs"],
  ["1 job tersimpan", "1 saved job"],
  ["Menyimpan maksimal", "Keeps at most"],
  [
    "entri riwayat dihapus dari aplikasi. File klip dan folder output tetap aman.",
    "history entries are removed from the app. Clip files and output folders stay safe.",
  ],
  ["Cari riwayat", "Search the history"],
  ["Filter status", "Status filter"],
  ["Gagal/Batal", "Failed/Cancelled"],
  ["Sambungkan ulang video sumber yang dipindah", "Reconnect a source video that was moved"],
  ["Sambungkan Sumber", "Relink Source"],
  ["Buka folder hasil", "Open the result folder"],
  ["Hapus entri", "Delete entry"],
  ["Hapus entri ini (file klip tetap aman)", "Delete this entry (clip files stay safe)"],
  ["Baru saja", "Just now"],
  ["menit lalu", "minutes ago"],
  ["jam lalu", "hours ago"],
  ["Hari ini", "Today"],
  ["Kemarin", "Yesterday"],
  ["Tanpa tanggal", "No date"],
  ["Waktu tidak tersedia", "Time not available"],
  [
    "Source berhasil dihubungkan kembali. Hasil kini dapat diedit tanpa analisis ulang selama cache masih valid.",
    "The source was linked again. The result can now be edited without a new analysis while the cache is valid.",
  ],
];
