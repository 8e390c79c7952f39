// What a worker's processing back-end is called for the user: its name in words, not the inner
// identifier the worker reports ("none", "cpu_only").
const WORDS: Record<string, string> = {
  none: "Tidak tersedia",
  cpu: "CPU",
  cpu_only: "Hanya CPU",
  cuda: "GPU NVIDIA (CUDA)",
  auto: "Otomatis",
};

/** The back-end's name for the user; "..." while it is not known yet. */
export function backendWords(name: unknown): string {
  if (typeof name !== "string" || name.trim() === "") return "...";
  const known = WORDS[name.trim().toLowerCase()];
  return known ?? name.trim().replaceAll("_", " ").toUpperCase();
}
