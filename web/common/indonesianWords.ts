// Common Indonesian words that no English text of the interface holds: a visible text with one of
// them (as a whole word, in any case) is Indonesian even when the phrase tables do not know it.
export const INDONESIAN_WORDS: readonly string[] = [
  // Function words.
  "tidak", "dengan", "untuk", "yang", "sedang", "belum", "dapat", "gagal", "akan", "sudah", "atau", "dan", "dari",
  "pada", "dalam", "ini", "itu", "bisa", "harus", "jika", "lagi", "saat", "masih", "tanpa", "karena", "agar", "oleh",
  "setelah", "sebelum", "hanya", "seluruh", "semua", "ke", "di", "tentang",
  // Words of the interface's labels and messages that English never uses.
  "tersedia", "tersimpan", "berhasil", "menit", "detik", "lalu", "kembali", "pilih", "simpan", "hapus", "tutup",
  "buka", "ulang", "memuat", "ditemukan", "dipilih", "klik", "rentang", "awal", "akhir", "sembunyikan", "tampilkan",
  "durasi", "potong", "tempel", "menyiapkan", "geser", "jeda", "putar", "rincian", "kembalikan", "sumber",
  "hasil", "klip", "pengaturan", "tambah", "ubah", "lanjutan", "gaya", "judul", "teks", "suara", "musik", "latar",
  "layar", "kosong", "baru", "versi", "riwayat", "unduh", "terjemahan", "waktu", "posisi", "ukuran", "lebar",
  "kotak", "wajah", "kamera", "segmen", "koreksi", "mulai", "selesai", "batal", "aktif", "nonaktif", "otomatis",
  "cari", "pilihan", "kartu", "narasi", "antrean", "menunggu", "diproses", "dibatalkan", "perangkat", "tautan",
  "alamat", "jendela", "halaman", "berkas", "kemarin", "rekam", "salin", "terakhir", "tersimpan", "berjalan",
  "mengunduh", "terpilih", "momen", "buang", "tetap", "perubahan", "tambahkan", "daftar", "warna", "animasi", "bahasa",
  "bingkai", "baris", "gabung", "ganti", "sebelumnya", "berikutnya", "tujuan", "deskripsi", "privasi", "hentikan",
  "transkripsi", "kerja", "transformasi", "pulihkan", "dijeda", "lama", "kontrol",
  // Words of the worker's and the host's messages.
  "bukan", "siap", "terlalu", "rusak", "hilang", "rekaman", "membaca", "memeriksa", "memilih", "membuat", "memakai",
  "terhubung", "memadai", "percobaan", "diminta", "membutuhkan", "menghubungi", "memulai", "ditolak", "menolak",
  "wajib", "diisi", "komponen", "potongan", "berukuran", "terputus", "seharusnya", "duplikat", "dipakai", "lokal",
  "merender", "transkrip", "tumpang", "terbatas", "khusus", "sampai",
];

// One of the words as a whole word: no letter, figure or underscore on either side. Kept as a source
// string as well, for a check that runs inside a page and cannot import this module.
export const INDONESIAN_WORD_PATTERN = `(?<![\\p{L}\\p{N}_])(?:${INDONESIAN_WORDS.join("|")})(?![\\p{L}\\p{N}_])`;
export const INDONESIAN_WORD_FLAGS = "iu";

export function indonesianWordPattern(): RegExp {
  return new RegExp(INDONESIAN_WORD_PATTERN, INDONESIAN_WORD_FLAGS);
}
