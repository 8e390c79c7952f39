// What the host answers at the main window's start, as the shell tests script it: every tool
// ready, the output folders, no GPU tools (no worker), nothing cleaned, no AI service, no links.
import { Refusal, type Answer } from "../fakeHost";

export const DEPENDENCIES_READY = {
  worker: true,
  ffmpeg: true,
  ffprobe: true,
  speech_model: true,
  writable_directories: true,
  development_mode: false,
};

export const MAIN_WINDOW_ANSWERS: Record<string, Answer> = {
  check_dependencies: DEPENDENCIES_READY,
  get_output_directories: { download_dir: "/v/Downloads", render_dir: "/v" },
  get_gpu_tools: new Refusal("no worker"),
  cleanup_cache: 0,
  shutdown_multistream: null,
  get_ai_configuration: { base_url: "", has_api_key: false, audio: false, text_with_timestamp: false },
  "plugin:app|version": "2.0.3",
  "plugin:deep-link|get_current": null,
};
