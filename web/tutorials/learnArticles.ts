// The help collection's workflow articles ("Pelajari workflow").
import { s, same, type TutorialArticle } from "./articleTypes";

export const LEARN_ARTICLES: readonly TutorialArticle[] = [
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
      s(
        ["Yang dilakukan otomatis", "What happens automatically"],
        [
          "Tarvoni mengunduh, menganalisis, memotong, membingkai, dan merender klip tanpa langkah tambahan.",
          "Tarvoni downloads, analyses, cuts, frames, and renders the clips without further steps.",
        ],
      ),
    ],
  },
  {
    id: "edit_workspace",
    group: "LEARN",
    title: same("Edit Workspace"),
    summary: [
      "Perbaiki timing, framing, dan subtitle satu klip sebelum render ulang.",
      "Fix the timing, framing, and subtitles of one clip before rendering it again.",
    ],
    minutes: 5,
    relatedFeatures: ["editor", "subtitle", "smart_layout"],
    sections: [
      s(
        ["Susunan editor", "Editor layout"],
        ["Pratinjau di tengah, alat di samping, timeline di bawah.", "Preview in the middle, tools at the side, timeline below."],
        {
          visual: "PREVIEW | TOOLS | TIMELINE",
        },
      ),
      s(
        ["Loading progresif", "Progressive loading"],
        ["Editor menampilkan klip lebih dulu, lalu data analisis menyusul.", "The editor shows the clip first; the analysis data follows."],
      ),
      s(
        ["Workflow koreksi", "Correction workflow"],
        ["Koreksi dicatat lokal dan dipakai saat render ulang.", "Corrections are recorded locally and used when rendering again."],
        {
          steps: [
            ["Buka klip dari daftar hasil.", "Open a clip from the results list."],
            ["Ubah batas, framing, atau subtitle.", "Change its bounds, framing, or subtitles."],
            ["Render ulang dan periksa hasilnya.", "Render again and check the result."],
          ],
        },
      ),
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
      s(
        ["Cara memakai", "How to use it"],
        ["Centang beberapa rasio di Dashboard sebelum Generate.", "Tick several ratios on the Dashboard before Generate."],
      ),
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
      s(
        ["Cara mengaktifkan", "How to switch it on"],
        ["Aktifkan Video Highlight tambahan di Konfigurasi.", "Switch on the extra Highlight video in Configuration."],
      ),
      s(
        ["Status dan retry", "Status and retry"],
        ["Highlight yang gagal dapat diulang dari antrean.", "A failed Highlight can be retried from the queue."],
      ),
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
      s(
        ["Tetap perlu review", "Still needs review"],
        ["Hasil otomatis tetap perlu Anda periksa.", "Automatic results still need your review."],
        { level: "INFO" },
      ),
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
      s(
        ["Langkah koreksi manual", "Manual correction steps"],
        ["Geser batas di Edit Workspace.", "Move the bounds in the Edit Workspace."],
        {
          steps: [
            ["Buka klip di Edit Workspace.", "Open the clip in the Edit Workspace."],
            ["Geser awal atau akhir klip.", "Move the start or end of the clip."],
          ],
        },
      ),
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
      s(
        ["Keputusan otomatis", "Automatic decision"],
        ["Wajah, kamera, dan gameplay menentukan tata letak.", "Faces, cameras, and gameplay decide the layout."],
        {
          visual: "FACES · CAMERA · GAMEPLAY",
        },
      ),
      s(
        ["Langkah memeriksa sebelum Generate", "Steps to check before Generate"],
        ["Periksa pratinjau tata letak.", "Check the layout preview."],
        {
          steps: [
            ["Buka pratinjau Smart Layout di Dashboard.", "Open the Smart Layout preview on the Dashboard."],
            ["Pilih tata letak lain bila perlu.", "Choose another layout when needed."],
          ],
        },
      ),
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
      s(
        ["Langkah menaikkan akurasi", "Steps to raise accuracy"],
        ["Isi kosa kata khusus di Konfigurasi.", "Fill in the custom vocabulary in Configuration."],
        {
          steps: [
            ["Tambahkan nama dan istilah ke kosa kata khusus.", "Add names and terms to the custom vocabulary."],
            ["Perbaiki kata yang salah di Edit Workspace.", "Fix wrong words in the Edit Workspace."],
          ],
        },
      ),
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
      s(
        same("Flow"),
        [
          "Momen menarik dipotong dari buffer dan masuk antrean hook.",
          "Interesting moments are cut from the buffer and join the hook queue.",
        ],
        {
          visual: "LIVE → BUFFER → HOOK → CLIP",
        },
      ),
      s(
        ["Langkah memulai monitoring", "Steps to start monitoring"],
        ["Tambahkan siaran di halaman Multi-Stream.", "Add streams on the Multi-Stream page."],
        {
          steps: [
            ["Tempel alamat siaran langsung.", "Paste the live stream addresses."],
            ["Mulai monitoring; rolling buffer mulai merekam.", "Start monitoring; the rolling buffer starts recording."],
          ],
        },
      ),
      s(same("Capacity"), [
        "Compatibility Test menentukan jumlah siaran yang aman.",
        "The Compatibility Test sets the safe number of streams.",
      ]),
      s(["Hak konten", "Content rights"], ["Pastikan Anda berhak memakai siaran tersebut.", "Make sure you may use those streams."], {
        level: "WARNING",
      }),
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
      s(
        ["Langkah membuat Party Group", "Steps to make a Party Group"],
        ["Kelompokkan siaran yang sinkron.", "Group the streams that are in sync."],
        {
          steps: [
            ["Pilih siaran yang bermain bersama.", "Choose the streams that play together."],
            ["Simpan sebagai Party Group.", "Save them as a Party Group."],
          ],
        },
      ),
      s(
        ["Langkah merender Party Clip", "Steps to render a Party Clip"],
        ["Pilih kandidat lalu render.", "Choose a candidate, then render."],
        {
          steps: [
            ["Buka kandidat Party Clip.", "Open a Party Clip candidate."],
            ["Tekan render.", "Press render."],
          ],
        },
      ),
      s(
        ["Jika sinkronisasi buruk", "When the sync is poor"],
        ["Geser offset tiap siaran di editor.", "Move each stream's offset in the editor."],
      ),
      s(
        ["Hak konten multi-POV", "Multi-POV content rights"],
        ["Setiap streamer memegang hak atas siarannya.", "Every streamer holds the rights to their stream."],
        { level: "WARNING" },
      ),
    ],
  },
];
