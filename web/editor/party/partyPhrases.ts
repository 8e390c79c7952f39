// The English of party mode's texts: its tools, the camera row, the segment strip, the sync
// nudges' lines and its messages.
type Pair = readonly [indonesian: string, english: string];

export const PARTY_MODE_PHRASES: readonly Pair[] = [
  ["Party Sync", "Party Sync"],
  ["Layout Party", "Party Layout"],
  ["Sinkronisasi", "Synchronisation"],
  [
    "Sumber utama, layout, dan audio per segmen. Klik tile kamera untuk menjadikannya sumber utama.",
    "Main source, layout and audio per segment. Click a camera tile to make it the main source.",
  ],
  [
    "Geser offset tiap stream sampai kejadian yang sama terlihat bersamaan di semua kamera.",
    "Shift each stream's offset until the same event shows at the same time on every camera.",
  ],
  ["Kamera Party (klik untuk menjadikan sumber utama segmen)", "Party cameras (click to make one the segment's main source)"],
  ["Membuka…", "Opening…"],
  ["referensi sync", "sync reference"],
  ["klik untuk jadikan sumber utama segmen", "click to make it the main source of segment"],
  ["tidak bisa dibuka:", "cannot be opened:"],
  ["Segmen layout Party", "Party layout segments"],
  ["Segmen Party", "Party segments"],
  ["Pisah segmen di playhead", "Split the segment at the playhead"],
  ["Akhiri di playhead", "End at the playhead"],
  ["Akhiri segmen terpilih di playhead", "End the selected segment at the playhead"],
  ["Letakkan playhead di dalam segmen, minimal 0,5 dtk dari tepinya", "Put the playhead inside a segment, at least 0.5 s from its edges"],
  ["Segmen dipisah di playhead", "Segment split at the playhead"],
  // Between the segment's number and the camera's name in "Segmen <n> memakai <camera>".
  ["memakai", "uses"],
  ["Gameplay saja", "Gameplay only"],
  ["Gameplay + pembicara", "Gameplay + speaker"],
  ["POV penuh", "Full POV"],
  ["Grid reaksi", "Reaction grid"],
  ["Reaksi PiP", "Reaction PiP"],
  ["Sumber utama", "Main source"],
  ["Audio dari", "Audio from"],
  ["Kamera di layout", "Cameras in the layout"],
  [
    "Klik tile kamera di bawah monitor untuk menjadikannya sumber utama segmen ini. Preview output menampilkan perkiraan layout; render mengikuti wajah di tiap kamera.",
    "Click a camera tile under the monitors to make it this segment's main source. The output preview shows an estimate of the layout; the render follows the faces in each camera.",
  ],
  ["Kandidat", "Candidate"],
  ["Buang kandidat", "Discard candidate"],
  ["Referensi", "Reference"],
  ["Stream acuan", "Reference stream"],
  [
    "Cari momen yang mudah dikenali (tepuk tangan, ledakan, teriakan), lalu geser offset tiap stream sampai momen itu tampil bersamaan di semua tile.",
    "Find an easily recognised moment (a clap, an explosion, a shout), then shift each stream's offset until that moment shows at the same time in every tile.",
  ],
  ["Sync otomatis", "Automatic sync"],
  ["buffer tidak cukup untuk digeser", "not enough buffer to shift"],
  ["Party Clip sedang dirender.", "The Party Clip is being rendered."],
  [
    ". Compositor Party berjalan di CPU; encode Auto dapat memakai GPU.",
    ". The Party compositor runs on the CPU; Auto encoding can use the GPU.",
  ],
  ["Render Party Sync", "Render Party Sync"],
  ["Buang Kandidat Party Sync", "Discard the Party Sync candidate"],
  [
    "Berkas POV Party Clip ini sudah dihapus sesudah render sebelumnya, jadi klip ini tidak bisa diedit ulang. Klip Party baru menyimpan berkas POV sampai kandidatnya dibuang.",
    "The POV files of this Party Clip were deleted after an earlier render, so this clip cannot be edited again. New Party Clips keep their POV files until the candidate is discarded.",
  ],
];
