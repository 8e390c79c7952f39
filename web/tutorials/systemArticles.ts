// The help collection's system, troubleshooting and safety articles.
import { s, same, type TutorialArticle } from "./articleTypes";

export const SYSTEM_AND_SAFETY_ARTICLES: readonly TutorialArticle[] = [
  {
    id: "results_review",
    group: "SYSTEM",
    title: ["Review & Merge Hasil", "Review & Merge Results"],
    summary: ["Periksa, potong, dan gabungkan hasil Multi-Stream.", "Check, trim, and merge the Multi-Stream results."],
    minutes: 4,
    relatedFeatures: ["multistream", "publishing"],
    sections: [
      s(same("Quality Gate"), [
        "Quality Gate menandai klip yang perlu dilihat lagi.",
        "The Quality Gate marks clips that need another look.",
      ]),
      s(
        ["Langkah meninjau hasil", "Steps to review results"],
        ["Buka halaman Hasil Multi-Stream.", "Open the Multi-Stream Results page."],
        {
          steps: [
            ["Urutkan berdasarkan skor.", "Sort by score."],
            ["Putar setiap klip sebelum dipakai.", "Play every clip before using it."],
          ],
        },
      ),
      s(
        ["Langkah trim, split, dan merge", "Steps to trim, split, and merge"],
        ["Potong bagian yang tidak perlu, lalu gabungkan.", "Cut the parts you do not need, then merge."],
        {
          steps: [
            ["Pilih klip yang akan digabung.", "Choose the clips to merge."],
            ["Tekan Merge.", "Press Merge."],
          ],
        },
      ),
      s(["Batas penilaian", "Limits of the scoring"], ["Skor otomatis bisa keliru.", "Automatic scores can be wrong."], {
        level: "WARNING",
      }),
    ],
  },
  {
    id: "browser_extension",
    group: "SYSTEM",
    title: ["Ekstensi YouTube", "YouTube Extension"],
    summary: ["Kirim video dari YouTube ke Tarvoni dengan satu klik.", "Send a video from YouTube to Tarvoni with one click."],
    minutes: 3,
    relatedFeatures: ["external_source", "configuration"],
    sections: [
      s(
        ["Kegunaan", "What it is for"],
        ["Ekstensi menambahkan tombol kirim ke halaman YouTube.", "The extension adds a send button to YouTube pages."],
      ),
      s(
        ["Langkah instalasi", "Installation steps"],
        ["Pasang ekstensi di profil browser khusus.", "Install the extension in the dedicated browser profile."],
        {
          steps: [
            ["Buka Konfigurasi, bagian Integrasi Browser.", "Open Configuration, Browser Integration section."],
            ["Muat folder ekstensi di halaman ekstensi browser.", "Load the extension folder on the browser's extensions page."],
          ],
        },
      ),
      s(
        ["Status ekstensi", "Extension status"],
        ["Konfigurasi menunjukkan apakah ekstensi pernah terhubung.", "Configuration shows whether the extension has connected."],
      ),
      s(
        ["Download tetap punya batas", "Downloads still have limits"],
        ["Beberapa video tetap tidak dapat diunduh.", "Some videos still cannot be downloaded."],
        { level: "INFO" },
      ),
    ],
  },
  {
    id: "youtube_publishing",
    group: "SYSTEM",
    title: same("Upload YouTube Shorts"),
    summary: ["Unggah klip sebagai YouTube Shorts dari dalam aplikasi.", "Upload clips as YouTube Shorts from inside the app."],
    minutes: 3,
    relatedFeatures: ["publishing", "configuration"],
    sections: [
      s(
        ["Cara kerjanya", "How it works"],
        ["Upload berjalan lewat layanan akun dan dapat dilanjutkan.", "Uploads go through the account service and can resume."],
      ),
      s(
        ["Langkah menghubungkan channel", "Steps to connect a channel"],
        ["Hubungkan channel di halaman Upload.", "Connect the channel on the Upload page."],
        {
          steps: [
            ["Masuk ke akun Tarvoni.", "Sign in to your Tarvoni account."],
            ["Pilih Hubungkan YouTube.", "Choose Connect YouTube."],
          ],
        },
      ),
      s(
        ["Syarat file yang diterima", "Accepted files"],
        ["Klip vertikal, paling lama tiga menit.", "Vertical clips, three minutes at most."],
      ),
      s(["Langkah mengunggah", "Upload steps"], ["Pilih klip lalu isi judul.", "Choose a clip, then fill in its title."], {
        steps: [
          ["Pilih klip yang selesai.", "Choose a finished clip."],
          ["Isi judul dan deskripsi, lalu unggah.", "Fill in the title and description, then upload."],
        ],
      }),
      s(
        ["Dua deklarasi yang tidak boleh asal", "Two declarations not to guess"],
        [
          "Jawab deklarasi konten anak dan konten sintetis dengan benar.",
          "Answer the made-for-kids and synthetic content declarations truthfully.",
        ],
        { level: "WARNING" },
      ),
      s(
        ["Ke mana file videonya pergi", "Where the video file goes"],
        ["File dikirim langsung ke YouTube.", "The file goes straight to YouTube."],
      ),
      s(
        ["Privasi hasil upload", "Privacy of the upload"],
        ["Pilih publik, tidak publik, atau pribadi.", "Choose public, unlisted, or private."],
      ),
      s(
        ["Bila upload terputus", "When an upload is interrupted"],
        ["Upload dilanjutkan dari bagian terakhir.", "The upload continues from its last part."],
      ),
      s(
        ["Melepas channel", "Disconnecting a channel"],
        ["Lepas channel kapan saja di halaman Upload.", "Disconnect the channel any time on the Upload page."],
      ),
    ],
  },
  {
    id: "social_publishing",
    group: "SYSTEM",
    title: ["Facebook, Instagram, TikTok, dan X", "Facebook, Instagram, TikTok, and X"],
    summary: ["Terbitkan satu klip ke beberapa platform sekaligus.", "Publish one clip to several platforms at once."],
    minutes: 5,
    relatedFeatures: ["publishing", "configuration"],
    sections: [
      s(["Flow multi-platform", "Multi-platform flow"], ["Satu klip, beberapa tujuan.", "One clip, several destinations."], {
        visual: "CLIP → CHECK → PUBLISH",
      }),
      s(
        ["Syarat akun", "Account requirements"],
        ["Setiap platform perlu akun yang terhubung.", "Every platform needs a connected account."],
      ),
      s(["Langkah menghubungkan", "Steps to connect"], ["Hubungkan akun di halaman Upload.", "Connect the accounts on the Upload page."], {
        steps: [
          ["Pilih platform.", "Choose a platform."],
          ["Masuk dan izinkan akses.", "Sign in and allow access."],
        ],
      }),
      s(
        ["Langkah multi-publish", "Multi-publish steps"],
        ["Pilih beberapa platform untuk satu klip.", "Choose several platforms for one clip."],
        {
          steps: [
            ["Centang platform tujuan.", "Tick the target platforms."],
            ["Tekan Publikasikan.", "Press Publish."],
          ],
        },
      ),
      s(
        ["TikTok memakai Direct Post", "TikTok uses Direct Post"],
        ["Klip dikirim langsung ke akun TikTok Anda.", "The clip goes straight to your TikTok account."],
      ),
      s(["Tanpa R2/S3", "No R2/S3"], ["Tidak perlu penyimpanan cloud sendiri.", "No cloud storage of your own is needed."]),
    ],
  },
  {
    id: "upload_queue",
    group: "SYSTEM",
    title: ["Antrean Upload", "Upload Queue"],
    summary: ["Jadwalkan dan kirim banyak klip secara berurutan.", "Schedule and send many clips one after another."],
    minutes: 3,
    relatedFeatures: ["publishing"],
    sections: [
      s(
        ["Dua hal yang berbeda", "Two different things"],
        ["Antrean upload berbeda dari antrean render.", "The upload queue differs from the render queue."],
      ),
      s(["Alur", "Flow"], ["Klip masuk antrean lalu dikirim satu per satu.", "Clips join the queue and are sent one at a time."], {
        visual: "QUEUE → SCHEDULE → UPLOAD",
      }),
      s(
        ["Menangani banyak klip sekaligus", "Handling many clips at once"],
        ["Pilih banyak klip lalu antrekan bersama.", "Choose many clips and queue them together."],
      ),
      s(same("Upload Sekarang"), ["Kirim satu klip tanpa menunggu jadwal.", "Send one clip without waiting for the schedule."]),
      s(
        ["Langkah mengantre klip", "Steps to queue clips"],
        ["Tambahkan klip ke antrean dari hasil.", "Add clips to the queue from the results."],
        {
          steps: [
            ["Pilih klip.", "Choose the clips."],
            ["Tekan Tambah ke Antrean.", "Press Add to Queue."],
          ],
        },
      ),
      s(["Mengatur jarak terbit", "Setting the publishing gap"], ["Atur jarak jam antar klip.", "Set the hours between clips."]),
      s(
        ["Yang perlu diketahui tentang jadwal YouTube", "What to know about YouTube schedules"],
        ["YouTube menerbitkan sesuai jadwalnya sendiri.", "YouTube publishes on its own schedule."],
        { level: "WARNING" },
      ),
      s(
        ["TikTok tidak bisa dijadwalkan oleh API", "TikTok cannot be scheduled by the API"],
        ["Klip TikTok dikirim saat gilirannya tiba.", "TikTok clips are sent when their turn comes."],
      ),
      s(
        ["Yang tertahan dan kenapa", "What is held and why"],
        ["Klip tertahan sampai akun terhubung lagi.", "Clips wait until the account is connected again."],
      ),
      s(["Bila satu klip gagal", "When one clip fails"], ["Klip lain tetap berjalan.", "The other clips go on."]),
      s(
        ["Batas Direct Post TikTok", "TikTok Direct Post limits"],
        ["TikTok membatasi jumlah posting per hari.", "TikTok limits the number of posts per day."],
        { level: "WARNING" },
      ),
      s(
        ["Antrean bertahan setelah aplikasi ditutup", "The queue survives closing the app"],
        ["Antrean disimpan di perangkat ini.", "The queue is kept on this device."],
      ),
    ],
  },
  {
    id: "clip_branding",
    group: "SYSTEM",
    title: ["Identitas Klip", "Clip Identity"],
    summary: ["Pasang logo dan nama channel Anda di setiap klip.", "Put your logo and channel name on every clip."],
    minutes: 2,
    relatedFeatures: ["configuration", "publishing"],
    sections: [
      s(["Dua badge", "Two badges"], ["Badge Anda dan atribusi channel sumber.", "Your badge and the source channel credit."], {
        visual: "YOUR CHANNEL | SOURCE CREDIT",
      }),
      s(
        ["Langkah memasang identitas Anda", "Steps to set your identity"],
        ["Isi nama dan logo di Konfigurasi.", "Fill in the name and logo in Configuration."],
        {
          steps: [
            ["Tulis nama channel Anda.", "Type your channel name."],
            ["Pilih logo.", "Choose a logo."],
          ],
        },
      ),
      s(
        ["Logo disalin, bukan dirujuk", "The logo is copied, not referenced"],
        ["Logo disalin ke folder aplikasi.", "The logo is copied into the app's folder."],
      ),
      s(
        ["Atribusi channel sumber", "Source channel attribution"],
        ["Nama channel sumber tampil bila diketahui.", "The source channel's name shows when it is known."],
      ),
      s(
        ["Nama panjang dipendekkan", "Long names are shortened"],
        ["Nama lebih dari 25 karakter dipotong.", "Names over 25 characters are cut."],
      ),
    ],
  },
  {
    id: "performance",
    group: "SYSTEM",
    title: same("Performance & Storage"),
    summary: ["Jaga beban komputer dan ruang disk tetap aman.", "Keep the computer's load and disk space safe."],
    minutes: 3,
    relatedFeatures: ["configuration", "multistream"],
    sections: [
      s(["Beban sistem", "System load"], ["Sidebar menunjukkan beban CPU dan GPU.", "The sidebar shows the CPU and GPU load."], {
        level: "INFO",
      }),
      s(
        ["Membaca hasil Compatibility Test", "Reading the Compatibility Test"],
        ["Test menyarankan jumlah siaran yang aman.", "The test suggests a safe number of streams."],
      ),
      s(
        ["Langkah saat load tinggi", "Steps when the load is high"],
        ["Kurangi pekerjaan yang berjalan bersamaan.", "Reduce the work running at the same time."],
        {
          steps: [
            ["Hentikan siaran yang tidak perlu.", "Stop streams you do not need."],
            ["Turunkan kualitas render.", "Lower the render quality."],
          ],
        },
      ),
    ],
  },
  {
    id: "troubleshooting",
    group: "SYSTEM",
    title: same("Troubleshooting"),
    summary: ["Jalan keluar untuk masalah yang sering muncul.", "Ways out of common problems."],
    minutes: 5,
    relatedFeatures: ["dashboard", "multistream", "configuration"],
    sections: [
      s(
        ["URL tidak dapat diproses", "The URL cannot be processed"],
        ["Periksa alamat dan sesi browser YouTube.", "Check the address and the YouTube browser session."],
      ),
      s(["Tidak ada highlight", "No highlights"], ["Video terlalu pendek atau terlalu sepi.", "The video is too short or too quiet."]),
      s(
        ["Clip mulai terlambat atau selesai terlalu cepat", "A clip starts late or ends too early"],
        ["Geser batasnya di Edit Workspace.", "Move its bounds in the Edit Workspace."],
      ),
      s(
        ["Smart Layout salah", "Smart Layout is wrong"],
        ["Pilih tata letak sendiri sebelum Generate.", "Choose the layout yourself before Generate."],
      ),
      s(["Subtitle kurang akurat", "Subtitles are not accurate"], ["Tambahkan kosa kata khusus.", "Add custom vocabulary."]),
      s(
        ["GPU unavailable atau load tinggi", "GPU unavailable or high load"],
        ["Jalankan Deteksi Perangkat di Konfigurasi.", "Run Detect Device in Configuration."],
      ),
    ],
  },
  {
    id: "content_rights",
    group: "SAFETY",
    title: same("Content Rights"),
    summary: ["Pastikan Anda berhak memakai video sumber.", "Make sure you may use the source video."],
    minutes: 3,
    relatedFeatures: ["external_source", "multistream"],
    sections: [
      s(
        ["Tarvoni adalah alat", "Tarvoni is a tool"],
        ["Tanggung jawab atas konten ada pada Anda.", "The responsibility for the content is yours."],
        { level: "WARNING" },
      ),
      s(
        ["Pastikan dasar penggunaan", "Know your basis for use"],
        ["Milik sendiri, izin, atau lisensi yang jelas.", "Your own, permission, or a clear licence."],
      ),
      s(
        ["Konten pihak ketiga", "Third-party content"],
        ["Minta izin pemilik sebelum memakai kontennya.", "Ask the owner before using their content."],
      ),
    ],
  },
  {
    id: "platform_risks",
    group: "SAFETY",
    title: same("Platform Risks"),
    summary: ["Platform dapat menolak atau menurunkan klip.", "Platforms can refuse or take down clips."],
    minutes: 3,
    relatedFeatures: ["publishing"],
    sections: [
      s(["Tidak ada jaminan platform", "No platform guarantee"], ["Aturan platform dapat berubah.", "Platform rules can change."], {
        level: "WARNING",
      }),
      s(
        ["Kemungkinan hasil", "Possible outcomes"],
        ["Klip dapat dibatasi, dihapus, atau didemonetisasi.", "Clips can be limited, removed, or demonetised."],
      ),
    ],
  },
  {
    id: "privacy",
    group: "SAFETY",
    title: same("Privacy"),
    summary: ["Lindungi informasi pribadi yang terekam.", "Protect the personal information on screen."],
    minutes: 2,
    relatedFeatures: ["external_source", "multistream"],
    sections: [
      s(
        ["Periksa informasi sensitif", "Check for sensitive information"],
        ["Nama, alamat, dan layar pribadi dapat terekam.", "Names, addresses, and private screens can be recorded."],
        { level: "WARNING" },
      ),
      s(
        ["Review frame penuh", "Review the full frame"],
        ["Lihat seluruh bingkai, bukan hanya bagian yang dipotong.", "Look at the whole frame, not only the cropped part."],
      ),
    ],
  },
  {
    id: "responsibility",
    group: "SAFETY",
    title: same("User Responsibilities"),
    summary: ["Anda yang memutuskan apa yang diterbitkan.", "You decide what gets published."],
    minutes: 2,
    relatedFeatures: ["publishing"],
    sections: [
      s(["Review sebelum publikasi", "Review before publishing"], ["Tonton setiap klip sampai habis.", "Watch every clip to the end."]),
      s(
        ["Kesalahan yang mungkin terjadi", "Mistakes that can happen"],
        ["Potongan, subtitle, dan framing bisa keliru.", "Cuts, subtitles, and framing can be wrong."],
      ),
    ],
  },
  {
    id: "before_publish",
    group: "SAFETY",
    title: same("Before You Publish"),
    summary: ["Daftar periksa singkat sebelum menekan unggah.", "A short checklist before you press upload."],
    minutes: 2,
    relatedFeatures: ["publishing"],
    sections: [
      {
        title: same("Checklist"),
        bullets: [
          ["Hak konten sudah jelas.", "The content rights are clear."],
          ["Subtitle sudah dibaca ulang.", "The subtitles have been read again."],
          ["Tidak ada informasi pribadi yang terlihat.", "No personal information is visible."],
          ["Judul dan deskripsi sudah benar.", "The title and description are right."],
        ],
      },
    ],
  },
];
