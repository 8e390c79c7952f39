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
  // Words of the interface's own texts, found where the phrase tables' Indonesian has them and
  // their English never does.
  "akun", "sesi", "konfigurasi", "dibaca", "dibuka", "satu", "dibuat", "coba", "anda", "batas", "dimulai",
  "aplikasi", "disimpan", "dihapus", "analisis", "sebagai", "hubungkan", "koneksi", "konten", "publikasi", "jadwal",
  "periksa", "lebih", "izin", "nama", "deteksi", "proses", "ekstensi", "langsung", "masuk", "atas", "penuh", "utama",
  "ulangi", "perlu", "langkah", "lain", "beberapa", "berubah", "siaran", "tekan", "didukung", "bawah", "menerima",
  "maks", "kirim", "setiap", "bagian", "cocok", "sekarang", "gambar", "terbit", "pembaruan", "maksimal", "peta",
  "aksi", "penyimpanan", "kandidat", "digunakan", "konfirmasi", "memberikan", "rasio", "lanjutkan", "boleh", "anak",
  "dikirim", "bila", "unduhan", "jadi", "sendiri", "dirender", "diterapkan", "paling", "panjang", "batalkan",
  "terapkan", "melebihi", "memiliki", "mengunggah", "menyimpan", "pendek", "terkirim", "jumlah", "pembicara",
  "verifikasi", "saja", "jawaban", "pemrosesan", "sosial", "sama", "kapasitas", "terdeteksi", "terbaru", "topik",
  "maksimum", "terpasang", "mengikuti", "tiap", "opsional", "lewat", "seret", "memproses", "atur", "berada", "punya",
  "permintaan", "pemeriksaan", "donasi", "cepat", "tampil", "dihentikan", "diperiksa", "tunggu", "mengirim", "kata",
  "diubah", "tetapi", "membuka", "tindakan", "kompilasi", "tahap", "disalin", "ditulis", "tengah", "masukkan",
  "kualitas", "gunakan", "tombol", "menghapus", "selesaikan", "besar", "sini", "kebijakan", "fiturnya", "hadir",
  "mencoba", "diam", "menghubungkan", "lokasi", "asli", "pencarian", "ditambahkan", "terbaca", "berhenti", "sistem",
  "karakter", "berbeda", "tinggi", "muat", "pernah", "terpisah", "bersama", "melanjutkan", "pasang", "perbarui",
  "layanan", "ruang", "dilanjutkan", "penonton", "sementara", "titik", "banyak", "urutan", "bersihkan",
  "mengembalikan", "luar", "skor", "pemasangan", "alat", "ikut", "menghasilkan", "diketahui", "ucapan",
  "terverifikasi", "diunduh", "mengubah", "salah", "benar", "menjadi", "biasa", "vertikal", "lewati", "permanen",
  "diperbarui", "pribadi", "catatan", "antara", "diberikan", "pratinjau", "konteks", "muncul", "rekomendasi",
  "reaksi", "dipublikasikan", "diputuskan", "integrasi", "butuh", "pelajari", "sesuai", "saya", "pertama",
  "ditandai", "pergantian", "adalah", "terbaik", "juga", "kosongkan", "diunggah", "tamu", "ekspresi", "singkat",
  "berat", "buat", "diverifikasi", "dipindahkan", "ditahan", "dulu", "tambahan", "meminta", "dikenal", "memerlukan",
  "berlaku", "publikasikan", "tandai", "contoh", "jalankan", "artikel", "sekaligus", "letak", "publik", "jarak",
  "pernyataan", "massal", "antre", "kredit", "pastikan", "aturan", "nanti", "izinkan", "memberi", "situs",
  "sebagian", "jenis", "dahulu", "cukup", "utuh", "jelas", "sangat", "aktivitas", "giliran", "habis", "dicoba",
  "menghentikan", "resolusi", "mendukung", "berisi", "angka", "sampel", "dijalankan", "berupa", "dianalisis",
  "diizinkan", "mungkin", "dibersihkan", "dilepas", "melewati", "menerapkan", "ditinjau", "dipindah", "milik",
  "menampilkan", "centang", "sintetis", "dijadwalkan", "audiens", "komentar", "matikan", "putuskan", "ditempel",
  "identitas", "diagnostik", "pekerjaan", "deklarasi", "baca", "direkam", "entri", "ekspor", "diambil", "tercapai",
  "kompatibel", "situsnya", "mencari", "orang", "objek", "statis", "stabil", "pakai", "beban", "subjek", "memotong",
  "opsi", "membatalkan", "belakang", "impor", "dilewati", "diedit", "secara", "apakah", "ditampilkan", "kunci",
  "diimpor", "keras", "tempatnya", "dipantau", "pesan", "transisi", "menggabungkan", "dipotong", "bawaan",
  "mengganti", "respons", "kurangi", "instalasi", "sinkron", "jangan", "unggahan", "sejak", "dimuat", "diputar",
  "kosa", "dikonfirmasi", "gabungkan", "syarat", "unggah", "diterima", "jadwalkan", "kolom", "dimatikan", "putus",
  "dibuang", "pembuka", "pisah", "menggeser", "gerakan", "kanan", "lagu", "lihat", "panduan", "jawab", "sekali",
  "disiapkan", "nilai", "pemilihan", "keluar", "jaminan", "menonjol", "tersebut", "atribusi", "menguji", "tertutup",
  "sepanjang", "jaringan", "terlebih", "susunan", "hampir", "menyesuaikan", "komposisi", "konser", "termasuk",
  "memenuhi", "akurat", "terukur", "ingin", "terlewat", "kasar", "diulang", "melihat", "turunkan", "turun",
  "pergerakan", "melaporkan", "ikuti", "menentukan", "dikunci", "berdasarkan", "terkunci", "dikenali", "tepat",
  "tindih", "menambahkan", "perintah", "digabung", "hitam", "pengguna", "telah", "memutus", "persegi", "menjeda",
  "mengantre", "terhenti", "dipulihkan", "pindahkan", "akselerasi", "enkripsi", "kalimat", "perbaiki", "belajar",
  "mana", "serta", "menganalisis", "merekam", "sinkronisasi", "mengatur", "jadwalnya", "tertahan", "membatasi",
  "ditutup", "komputer", "bersamaan", "batasnya", "dibatasi", "informasi", "terlihat", "diperlukan", "susun",
  "produk", "komersial", "menyetujui", "setujui", "persetujuan", "diaktifkan", "biasanya", "harian",
  "diprioritaskan", "puncak", "tangan", "pembatalan", "menyisakan", "spasi",
];

// One of the words as a whole word: no letter, figure or underscore on either side. Kept as a source
// string as well, for a check that runs inside a page and cannot import this module.
export const INDONESIAN_WORD_PATTERN = `(?<![\\p{L}\\p{N}_])(?:${INDONESIAN_WORDS.join("|")})(?![\\p{L}\\p{N}_])`;
export const INDONESIAN_WORD_FLAGS = "iu";

export function indonesianWordPattern(): RegExp {
  return new RegExp(INDONESIAN_WORD_PATTERN, INDONESIAN_WORD_FLAGS);
}
