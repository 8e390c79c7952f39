// The English of the edit-render texts: the editor's "Render Ulang" with its blockers and send
// failures, and the main window's edit-render queue on the clip cards.
type Pair = readonly [indonesian: string, english: string];

export const EDIT_RENDER_PHRASES: readonly Pair[] = [
  ["Render Ulang", "Render Again"],
  ["Mengirim...", "Sending..."],
  ["Siap merender", "Ready to render"],
  ["Kirim render ulang ke aplikasi utama", "Send the re-render to the main application"],
  ["Render Ulang belum aktif", "Render Again is not active yet"],
  ["Render Ulang belum aktif:", "Render Again is not active yet:"],
  ["Belum bisa dicoba lagi:", "Cannot be retried yet:"],
  ["Tutup dan simpan draft", "Close and keep the draft"],
  ["Permintaan render gagal terkirim", "The render request could not be sent"],
  ["Konteks klip gagal dimuat. Tekan Coba Lagi dulu.", "The clip context failed to load. Press Try Again first."],
  ["Konteks klip belum selesai dimuat.", "The clip context has not finished loading."],
  [
    "File sumber video tidak tersedia, jadi render ulang tidak mungkin dilakukan.",
    "The source video file is not available, so a re-render is not possible.",
  ],
  [
    "Metadata clip belum siap, jadi aplikasi utama tidak tahu clip mana yang dirender.",
    "The clip metadata is not ready, so the main application does not know which clip to render.",
  ],
  ["Teks subtitle maksimal 400 karakter.", "Subtitle text is limited to 400 characters."],
  [
    "Intro butuh judul atau teks narasi. Isi salah satunya atau matikan intro.",
    "The intro needs a title or narration text. Fill in one of them or turn the intro off.",
  ],
  ["Render sudah dikirim dan sedang diproses.", "The render was sent and is being processed."],
  ["Waktu tidak valid.", "Invalid time."],
  ["Start tidak boleh kurang dari 0 detik.", "Start cannot be less than 0 seconds."],
  ["End tidak boleh melebihi durasi sumber.", "End cannot exceed the source duration."],
  ["End harus lebih besar dari start.", "End must be greater than start."],
  ["Durasi klip minimum", "Minimum clip duration"],
  ["Durasi klip maksimum", "Maximum clip duration"],
  ["Menyiapkan", "Preparing"],
  ["Dalam antrean", "Queued"],
  ["Batalkan Render", "Cancel Render"],
  ["Render Ulang gagal.", "Render Again failed."],
  ["Render Ulang dibatalkan. Hasil lama utuh.", "Render Again was cancelled. The old result is intact."],
  ["Dibatalkan sebelum mulai. Hasil klip sebelumnya tetap utuh.", "Cancelled before it started. The earlier clip result is intact."],
  ["Render ulang masuk antrean. Progres tampil di kartu klip.", "The re-render is queued. Its progress shows on the clip card."],
  ["Render gagal dibatalkan:", "The render could not be cancelled:"],
  ["Render Ulang hasil Multi-Stream gagal:", "Render Again of the Multi-Stream result failed:"],
];
