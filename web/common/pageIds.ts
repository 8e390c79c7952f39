// The main window's pages and the configuration page's tabs: what a page names when it asks the
// shell to show another page (the page list itself, with its icons, belongs to the app).

export type PageId =
  "dashboard" | "multistream" | "multistream-results" | "upload" | "tutorial" | "history" | "configuration" | "account" | "whatsnew";

export type ConfigurationTab = "all" | "general" | "video" | "subtitle" | "corrections" | "gpu" | "storage" | "updates";

export const CONFIGURATION_CATEGORIES: ReadonlyArray<{ id: Exclude<ConfigurationTab, "all">; label: string; detail: string }> = [
  { id: "general", label: "Umum", detail: "Bahasa dan identitas" },
  { id: "video", label: "Video & Layout", detail: "Output, timing, framing" },
  { id: "subtitle", label: "Subtitle & Narasi", detail: "Teks, gaya, dan suara narasi" },
  { id: "corrections", label: "Koreksi AI", detail: "Koneksi LLM dan dataset koreksi" },
  { id: "gpu", label: "GPU & Performa", detail: "Encoder, model, diagnostik" },
  { id: "storage", label: "Storage & Integrasi", detail: "Folder, cache, browser" },
  { id: "updates", label: "Pembaruan", detail: "Versi dan update aplikasi" },
];
