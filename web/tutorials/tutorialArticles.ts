// The built-in help collection: articles about the workflow, the system and safe publishing.
// Every text is a pair [Indonesian, English]; the page shows the Indonesian one and the page
// translator gives the English one (the pairs are part of the phrase table).
export type Text2 = readonly [indonesian: string, english: string];

export type TutorialGroup = "LEARN" | "SYSTEM" | "SAFETY";
export type TutorialLevel = "INFO" | "WARNING" | "CRITICAL";

export interface TutorialSection {
  title: Text2;
  level?: TutorialLevel;
  visual?: string;
  body?: Text2[];
  steps?: Text2[];
  bullets?: Text2[];
}

export interface TutorialArticle {
  id: string;
  group: TutorialGroup;
  title: Text2;
  summary: Text2;
  minutes: number;
  relatedFeatures: string[];
  sections: TutorialSection[];
}

export const TUTORIAL_VERSION = "2026.09.23";

export const TUTORIAL_CORE_PATH = ["getting_started", "smart_timing", "smart_layout", "subtitle", "edit_workspace", "before_publish"];

export const TUTORIAL_GROUPS: ReadonlyArray<{ id: TutorialGroup; label: string; heading: string; tone: string }> = [
  { id: "LEARN", label: "Workflow", heading: "Pelajari workflow", tone: "learn" },
  { id: "SYSTEM", label: "Sistem", heading: "Sistem dan troubleshooting", tone: "system" },
  { id: "SAFETY", label: "Keamanan", heading: "Safety sebelum publikasi", tone: "safety" },
];

const same = (text: string): Text2 => [text, text];
const s = (title: Text2, body: Text2, extra: Partial<TutorialSection> = {}): TutorialSection => ({ title, body: [body], ...extra });

export const TUTORIAL_ARTICLES: readonly TutorialArticle[] = [
  {
    id: "getting_started",
    group: "LEARN",
    title: same("Getting Started"),
    summary: ["Buat klip pertama dari satu video dalam beberapa menit.", "Make your first clips from one video in a few minutes."],
    minutes: 3,
    relatedFeatures: ["dashboard"],
    sections: [
      s(same("Workflow"), ["Alur dari sumber sampai klip jadi.", "The road from source to finished clip."], {
        visual: "SOURCE → ANALYSIS → HIGHLIGHT → SMART TIMING → SMART LAYOUT → SUBTITLE → RENDER → CLIP",
      }),
      s(["Langkah membuat klip pertama", "Steps to your first clip"], ["Mulai dari Dashboard.", "Start on the Dashboard."], {
        steps: [
          ["Tempel alamat video atau pilih file lokal.", "Paste a video address or choose a local file."],
          ["Periksa jumlah klip, durasi, dan rasio.", "Check the clip count, duration, and ratio."],
          ["Tekan Generate dan tunggu antrean selesai.", "Press Generate and wait for the queue to finish."],
        ],
      }),
      s(["Yang dilakukan otomatis", "What happens automatically"], [
        "Tarvoni mengunduh, menganalisis, memotong, membingkai, dan merender klip tanpa langkah tambahan.",
        "Tarvoni downloads, analyses, cuts, frames, and renders the clips without further steps.",
      ]),
    ],
  },
  {
    id: "edit_workspace",
    group: "LEARN",
    title: same("Edit Workspace"),
    summary: ["Perbaiki timing, framing, dan subtitle satu klip sebelum render ulang.", "Fix the timing, framing, and subtitles of one clip before rendering it again."],
    minutes: 5,
    relatedFeatures: ["editor", "subtitle", "smart_layout"],
    sections: [
      s(["Susunan editor", "Editor layout"], ["Pratinjau di tengah, alat di samping, timeline di bawah.", "Preview in the middle, tools at the side, timeline below."], {
        visual: "PREVIEW | TOOLS | TIMELINE",
      }),
      s(["Loading progresif", "Progressive loading"], [
        "Editor menampilkan klip lebih dulu, lalu data analisis menyusul.",
        "The editor shows the clip first; the analysis data follows.",
      ]),
      s(["Workflow koreksi", "Correction workflow"], ["Koreksi dicatat lokal dan dipakai saat render ulang.", "Corrections are recorded locally and used when rendering again."], {
        steps: [
          ["Buka klip dari daftar hasil.", "Open a clip from the results list."],
          ["Ubah batas, framing, atau subtitle.", "Change its bounds, framing, or subtitles."],
          ["Render ulang dan periksa hasilnya.", "Render again and check the result."],
        ],
      }),
    ],
  },
  {
    id: "multi_orientation",
    group: "LEARN",
    title: ["Batch Multi-Rasio", "Multi-Ratio Batch"],
    summary: ["Satu analisis menghasilkan klip dalam beberapa rasio sekaligus.", "One analysis gives clips in several ratios at once."],
    minutes: 2,
    relatedFeatures: ["dashboard", "render"],
    sections: [
      s(["Rasio tersedia", "Available ratios"], ["Pilih 9:16, 4:5, 1:1, atau 16:9.", "Choose 9:16, 4:5, 1:1, or 16:9."]),
      s(["Cara memakai", "How to use it"], ["Centang beberapa rasio di Dashboard sebelum Generate.", "Tick several ratios on the Dashboard before Generate."]),
    ],
  },
  {
    id: "highlights",
    group: "LEARN",
    title: same("Video Highlight"),
    summary: ["Satu video kompilasi dari momen terbaik sumber.", "One compilation video of the source's best moments."],
    minutes: 3,
    relatedFeatures: ["dashboard", "configuration"],
    sections: [
      s(same("Workflow"), ["Highlight dibuat setelah klip utama selesai.", "The Highlight is made after the main clips are done."], {
        visual: "CLIPS → HIGHLIGHT → RENDER",
      }),
      s(["Cara mengaktifkan", "How to switch it on"], ["Aktifkan Video Highlight tambahan di Konfigurasi.", "Switch on the extra Highlight video in Configuration."]),
      s(["Status dan retry", "Status and retry"], ["Highlight yang gagal dapat diulang dari antrean.", "A failed Highlight can be retried from the queue."]),
    ],
  },
  {
    id: "how_it_works",
    group: "LEARN",
    title: same("How Tarvoni Works"),
    summary: ["Gambaran pipeline dari analisis sampai render.", "An overview of the pipeline from analysis to render."],
    minutes: 2,
    relatedFeatures: ["dashboard"],
    sections: [
      s(same("Pipeline"), ["Setiap tahap memakai hasil tahap sebelumnya.", "Every stage uses the result of the one before."], {
        visual: "DOWNLOAD → TRANSCRIBE → SCORE → CUT → FRAME → RENDER",
      }),
      s(["Tetap perlu review", "Still needs review"], ["Hasil otomatis tetap perlu Anda periksa.", "Automatic results still need your review."], { level: "INFO" }),
    ],
  },
  {
    id: "smart_timing",
    group: "LEARN",
    title: same("Smart Timing"),
    summary: ["Klip dimulai dari konteks dan berakhir setelah reaksi.", "Clips start with context and end after the reaction."],
    minutes: 3,
    relatedFeatures: ["smart_timing"],
    sections: [
      s(["Bukan fixed cut", "Not a fixed cut"], ["Batas klip mengikuti jeda bicara.", "Clip bounds follow pauses in speech."], {
        visual: "CONTEXT ━━━━━━━ ▲ PEAK ━━━━━━━ REACTION ━ END",
      }),
      s(["Batas klip", "Clip bounds"], ["Durasi tetap di dalam rentang yang Anda pilih.", "The length stays within the range you chose."]),
      s(["Langkah koreksi manual", "Manual correction steps"], ["Geser batas di Edit Workspace.", "Move the bounds in the Edit Workspace."], {
        steps: [
          ["Buka klip di Edit Workspace.", "Open the clip in the Edit Workspace."],
          ["Geser awal atau akhir klip.", "Move the start or end of the clip."],
        ],
      }),
    ],
  },
  {
    id: "smart_layout",
    group: "LEARN",
    title: same("Smart Layout"),
    summary: ["Tata letak dipilih otomatis dari isi video.", "The layout is chosen automatically from the video's content."],
    minutes: 3,
    relatedFeatures: ["smart_layout"],
    sections: [
      s(["Keputusan otomatis", "Automatic decision"], ["Wajah, kamera, dan gameplay menentukan tata letak.", "Faces, cameras, and gameplay decide the layout."], {
        visual: "FACES · CAMERA · GAMEPLAY",
      }),
      s(["Langkah memeriksa sebelum Generate", "Steps to check before Generate"], ["Periksa pratinjau tata letak.", "Check the layout preview."], {
        steps: [
          ["Buka pratinjau Smart Layout di Dashboard.", "Open the Smart Layout preview on the Dashboard."],
          ["Pilih tata letak lain bila perlu.", "Choose another layout when needed."],
        ],
      }),
    ],
  },
  {
    id: "subtitle",
    group: "LEARN",
    title: ["Subtitle & Final Review", "Subtitles & Final Review"],
    summary: ["Subtitle otomatis dan pemeriksaan terakhir sebelum publikasi.", "Automatic subtitles and the last check before publishing."],
    minutes: 2,
    relatedFeatures: ["subtitle"],
    sections: [
      s(["Subtitle otomatis", "Automatic subtitles"], ["Subtitle dibuat dari transkrip.", "Subtitles are made from the transcript."]),
      s(["Langkah menaikkan akurasi", "Steps to raise accuracy"], ["Isi kosa kata khusus di Konfigurasi.", "Fill in the custom vocabulary in Configuration."], {
        steps: [
          ["Tambahkan nama dan istilah ke kosa kata khusus.", "Add names and terms to the custom vocabulary."],
          ["Perbaiki kata yang salah di Edit Workspace.", "Fix wrong words in the Edit Workspace."],
        ],
      }),
      s(["Sebelum publikasi", "Before publishing"], ["Baca ulang setiap subtitle.", "Read every subtitle again."], { level: "WARNING" }),
    ],
  },
  {
    id: "multistream",
    group: "LEARN",
    title: same("Multi-Stream Live"),
    summary: [
      "Pantau beberapa siaran langsung sekaligus; rolling buffer menyimpan menit terakhir setiap siaran.",
      "Watch several live streams at once; a rolling buffer keeps the last minutes of each stream.",
    ],
    minutes: 4,
    relatedFeatures: ["multistream"],
    sections: [
      s(same("Flow"), ["Momen menarik dipotong dari buffer dan masuk antrean hook.", "Interesting moments are cut from the buffer and join the hook queue."], {
        visual: "LIVE → BUFFER → HOOK → CLIP",
      }),
      s(["Langkah memulai monitoring", "Steps to start monitoring"], ["Tambahkan siaran di halaman Multi-Stream.", "Add streams on the Multi-Stream page."], {
        steps: [
          ["Tempel alamat siaran langsung.", "Paste the live stream addresses."],
          ["Mulai monitoring; rolling buffer mulai merekam.", "Start monitoring; the rolling buffer starts recording."],
        ],
      }),
      s(same("Capacity"), ["Compatibility Test menentukan jumlah siaran yang aman.", "The Compatibility Test sets the safe number of streams."]),
      s(["Hak konten", "Content rights"], ["Pastikan Anda berhak memakai siaran tersebut.", "Make sure you may use those streams."], { level: "WARNING" }),
    ],
  },
  {
    id: "party_clip",
    group: "LEARN",
    title: same("Party Clip"),
    summary: ["Gabungkan sudut pandang beberapa streamer dalam satu klip.", "Combine the views of several streamers in one clip."],
    minutes: 4,
    relatedFeatures: ["multistream", "party"],
    sections: [
      s(["Syarat", "Requirements"], ["Beberapa siaran dari acara yang sama.", "Several streams of the same event."]),
      s(["Langkah membuat Party Group", "Steps to make a Party Group"], ["Kelompokkan siaran yang sinkron.", "Group the streams that are in sync."], {
        steps: [["Pilih siaran yang bermain bersama.", "Choose the streams that play together."], ["Simpan sebagai Party Group.", "Save them as a Party Group."]],
      }),
      s(["Langkah merender Party Clip", "Steps to render a Party Clip"], ["Pilih kandidat lalu render.", "Choose a candidate, then render."], {
        steps: [["Buka kandidat Party Clip.", "Open a Party Clip candidate."], ["Tekan render.", "Press render."]],
      }),
      s(["Jika sinkronisasi buruk", "When the sync is poor"], ["Geser offset tiap siaran di editor.", "Move each stream's offset in the editor."]),
      s(["Hak konten multi-POV", "Multi-POV content rights"], ["Setiap streamer memegang hak atas siarannya.", "Every streamer holds the rights to their stream."], { level: "WARNING" }),
    ],
  },
  {
    id: "results_review",
    group: "SYSTEM",
    title: ["Review & Merge Hasil", "Review & Merge Results"],
    summary: ["Periksa, potong, dan gabungkan hasil Multi-Stream.", "Check, trim, and merge the Multi-Stream results."],
    minutes: 4,
    relatedFeatures: ["multistream", "publishing"],
    sections: [
      s(same("Quality Gate"), ["Quality Gate menandai klip yang perlu dilihat lagi.", "The Quality Gate marks clips that need another look."]),
      s(["Langkah meninjau hasil", "Steps to review results"], ["Buka halaman Hasil Multi-Stream.", "Open the Multi-Stream Results page."], {
        steps: [["Urutkan berdasarkan skor.", "Sort by score."], ["Putar setiap klip sebelum dipakai.", "Play every clip before using it."]],
      }),
      s(["Langkah trim, split, dan merge", "Steps to trim, split, and merge"], ["Potong bagian yang tidak perlu, lalu gabungkan.", "Cut the parts you do not need, then merge."], {
        steps: [["Pilih klip yang akan digabung.", "Choose the clips to merge."], ["Tekan Merge.", "Press Merge."]],
      }),
      s(["Batas penilaian", "Limits of the scoring"], ["Skor otomatis bisa keliru.", "Automatic scores can be wrong."], { level: "WARNING" }),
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
      s(["Kegunaan", "What it is for"], ["Ekstensi menambahkan tombol kirim ke halaman YouTube.", "The extension adds a send button to YouTube pages."]),
      s(["Langkah instalasi", "Installation steps"], ["Pasang ekstensi di profil browser khusus.", "Install the extension in the dedicated browser profile."], {
        steps: [
          ["Buka Konfigurasi, bagian Integrasi Browser.", "Open Configuration, Browser Integration section."],
          ["Muat folder ekstensi di halaman ekstensi browser.", "Load the extension folder on the browser's extensions page."],
        ],
      }),
      s(["Status ekstensi", "Extension status"], ["Konfigurasi menunjukkan apakah ekstensi pernah terhubung.", "Configuration shows whether the extension has connected."]),
      s(["Download tetap punya batas", "Downloads still have limits"], ["Beberapa video tetap tidak dapat diunduh.", "Some videos still cannot be downloaded."], { level: "INFO" }),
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
      s(["Cara kerjanya", "How it works"], ["Upload berjalan lewat layanan akun dan dapat dilanjutkan.", "Uploads go through the account service and can resume."]),
      s(["Langkah menghubungkan channel", "Steps to connect a channel"], ["Hubungkan channel di halaman Upload.", "Connect the channel on the Upload page."], {
        steps: [["Masuk ke akun Tarvoni.", "Sign in to your Tarvoni account."], ["Pilih Hubungkan YouTube.", "Choose Connect YouTube."]],
      }),
      s(["Syarat file yang diterima", "Accepted files"], ["Klip vertikal, paling lama tiga menit.", "Vertical clips, three minutes at most."]),
      s(["Langkah mengunggah", "Upload steps"], ["Pilih klip lalu isi judul.", "Choose a clip, then fill in its title."], {
        steps: [["Pilih klip yang selesai.", "Choose a finished clip."], ["Isi judul dan deskripsi, lalu unggah.", "Fill in the title and description, then upload."]],
      }),
      s(["Dua deklarasi yang tidak boleh asal", "Two declarations not to guess"], ["Jawab deklarasi konten anak dan konten sintetis dengan benar.", "Answer the made-for-kids and synthetic content declarations truthfully."], { level: "WARNING" }),
      s(["Ke mana file videonya pergi", "Where the video file goes"], ["File dikirim langsung ke YouTube.", "The file goes straight to YouTube."]),
      s(["Privasi hasil upload", "Privacy of the upload"], ["Pilih publik, tidak publik, atau pribadi.", "Choose public, unlisted, or private."]),
      s(["Bila upload terputus", "When an upload is interrupted"], ["Upload dilanjutkan dari bagian terakhir.", "The upload continues from its last part."]),
      s(["Melepas channel", "Disconnecting a channel"], ["Lepas channel kapan saja di halaman Upload.", "Disconnect the channel any time on the Upload page."]),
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
      s(["Flow multi-platform", "Multi-platform flow"], ["Satu klip, beberapa tujuan.", "One clip, several destinations."], { visual: "CLIP → CHECK → PUBLISH" }),
      s(["Syarat akun", "Account requirements"], ["Setiap platform perlu akun yang terhubung.", "Every platform needs a connected account."]),
      s(["Langkah menghubungkan", "Steps to connect"], ["Hubungkan akun di halaman Upload.", "Connect the accounts on the Upload page."], {
        steps: [["Pilih platform.", "Choose a platform."], ["Masuk dan izinkan akses.", "Sign in and allow access."]],
      }),
      s(["Langkah multi-publish", "Multi-publish steps"], ["Pilih beberapa platform untuk satu klip.", "Choose several platforms for one clip."], {
        steps: [["Centang platform tujuan.", "Tick the target platforms."], ["Tekan Publikasikan.", "Press Publish."]],
      }),
      s(["TikTok memakai Direct Post", "TikTok uses Direct Post"], ["Klip dikirim langsung ke akun TikTok Anda.", "The clip goes straight to your TikTok account."]),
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
      s(["Dua hal yang berbeda", "Two different things"], ["Antrean upload berbeda dari antrean render.", "The upload queue differs from the render queue."]),
      s(["Alur", "Flow"], ["Klip masuk antrean lalu dikirim satu per satu.", "Clips join the queue and are sent one at a time."], { visual: "QUEUE → SCHEDULE → UPLOAD" }),
      s(["Menangani banyak klip sekaligus", "Handling many clips at once"], ["Pilih banyak klip lalu antrekan bersama.", "Choose many clips and queue them together."]),
      s(same("Upload Sekarang"), ["Kirim satu klip tanpa menunggu jadwal.", "Send one clip without waiting for the schedule."]),
      s(["Langkah mengantre klip", "Steps to queue clips"], ["Tambahkan klip ke antrean dari hasil.", "Add clips to the queue from the results."], {
        steps: [["Pilih klip.", "Choose the clips."], ["Tekan Tambah ke Antrean.", "Press Add to Queue."]],
      }),
      s(["Mengatur jarak terbit", "Setting the publishing gap"], ["Atur jarak jam antar klip.", "Set the hours between clips."]),
      s(["Yang perlu diketahui tentang jadwal YouTube", "What to know about YouTube schedules"], ["YouTube menerbitkan sesuai jadwalnya sendiri.", "YouTube publishes on its own schedule."], { level: "WARNING" }),
      s(["TikTok tidak bisa dijadwalkan oleh API", "TikTok cannot be scheduled by the API"], ["Klip TikTok dikirim saat gilirannya tiba.", "TikTok clips are sent when their turn comes."]),
      s(["Yang tertahan dan kenapa", "What is held and why"], ["Klip tertahan sampai akun terhubung lagi.", "Clips wait until the account is connected again."]),
      s(["Bila satu klip gagal", "When one clip fails"], ["Klip lain tetap berjalan.", "The other clips go on."]),
      s(["Batas Direct Post TikTok", "TikTok Direct Post limits"], ["TikTok membatasi jumlah posting per hari.", "TikTok limits the number of posts per day."], { level: "WARNING" }),
      s(["Antrean bertahan setelah aplikasi ditutup", "The queue survives closing the app"], ["Antrean disimpan di perangkat ini.", "The queue is kept on this device."]),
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
      s(["Dua badge", "Two badges"], ["Badge Anda dan atribusi channel sumber.", "Your badge and the source channel credit."], { visual: "YOUR CHANNEL | SOURCE CREDIT" }),
      s(["Langkah memasang identitas Anda", "Steps to set your identity"], ["Isi nama dan logo di Konfigurasi.", "Fill in the name and logo in Configuration."], {
        steps: [["Tulis nama channel Anda.", "Type your channel name."], ["Pilih logo.", "Choose a logo."]],
      }),
      s(["Logo disalin, bukan dirujuk", "The logo is copied, not referenced"], ["Logo disalin ke folder aplikasi.", "The logo is copied into the app's folder."]),
      s(["Atribusi channel sumber", "Source channel attribution"], ["Nama channel sumber tampil bila diketahui.", "The source channel's name shows when it is known."]),
      s(["Nama panjang dipendekkan", "Long names are shortened"], ["Nama lebih dari 25 karakter dipotong.", "Names over 25 characters are cut."]),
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
      s(["Beban sistem", "System load"], ["Sidebar menunjukkan beban CPU dan GPU.", "The sidebar shows the CPU and GPU load."], { level: "INFO" }),
      s(["Membaca hasil Compatibility Test", "Reading the Compatibility Test"], ["Test menyarankan jumlah siaran yang aman.", "The test suggests a safe number of streams."]),
      s(["Langkah saat load tinggi", "Steps when the load is high"], ["Kurangi pekerjaan yang berjalan bersamaan.", "Reduce the work running at the same time."], {
        steps: [["Hentikan siaran yang tidak perlu.", "Stop streams you do not need."], ["Turunkan kualitas render.", "Lower the render quality."]],
      }),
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
      s(["URL tidak dapat diproses", "The URL cannot be processed"], ["Periksa alamat dan sesi browser YouTube.", "Check the address and the YouTube browser session."]),
      s(["Tidak ada highlight", "No highlights"], ["Video terlalu pendek atau terlalu sepi.", "The video is too short or too quiet."]),
      s(["Clip mulai terlambat atau selesai terlalu cepat", "A clip starts late or ends too early"], ["Geser batasnya di Edit Workspace.", "Move its bounds in the Edit Workspace."]),
      s(["Smart Layout salah", "Smart Layout is wrong"], ["Pilih tata letak sendiri sebelum Generate.", "Choose the layout yourself before Generate."]),
      s(["Subtitle kurang akurat", "Subtitles are not accurate"], ["Tambahkan kosa kata khusus.", "Add custom vocabulary."]),
      s(["GPU unavailable atau load tinggi", "GPU unavailable or high load"], ["Jalankan Deteksi Perangkat di Konfigurasi.", "Run Detect Device in Configuration."]),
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
      s(["Tarvoni adalah alat", "Tarvoni is a tool"], ["Tanggung jawab atas konten ada pada Anda.", "The responsibility for the content is yours."], { level: "WARNING" }),
      s(["Pastikan dasar penggunaan", "Know your basis for use"], ["Milik sendiri, izin, atau lisensi yang jelas.", "Your own, permission, or a clear licence."]),
      s(["Konten pihak ketiga", "Third-party content"], ["Minta izin pemilik sebelum memakai kontennya.", "Ask the owner before using their content."]),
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
      s(["Tidak ada jaminan platform", "No platform guarantee"], ["Aturan platform dapat berubah.", "Platform rules can change."], { level: "WARNING" }),
      s(["Kemungkinan hasil", "Possible outcomes"], ["Klip dapat dibatasi, dihapus, atau didemonetisasi.", "Clips can be limited, removed, or demonetised."]),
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
      s(["Periksa informasi sensitif", "Check for sensitive information"], ["Nama, alamat, dan layar pribadi dapat terekam.", "Names, addresses, and private screens can be recorded."], { level: "WARNING" }),
      s(["Review frame penuh", "Review the full frame"], ["Lihat seluruh bingkai, bukan hanya bagian yang dipotong.", "Look at the whole frame, not only the cropped part."]),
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
      s(["Kesalahan yang mungkin terjadi", "Mistakes that can happen"], ["Potongan, subtitle, dan framing bisa keliru.", "Cuts, subtitles, and framing can be wrong."]),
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

/** Every text pair of the collection, for the phrase table. */
export function tutorialTextPairs(): Text2[] {
  const pairs: Text2[] = [];
  for (const article of TUTORIAL_ARTICLES) {
    pairs.push(article.title, article.summary);
    for (const section of article.sections) {
      pairs.push(section.title, ...(section.body ?? []), ...(section.steps ?? []), ...(section.bullets ?? []));
    }
  }
  return pairs.filter(([id, en]) => id !== en);
}
