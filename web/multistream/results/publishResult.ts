// Publishing a multi-stream result through the publish picker: a trimmed result is cut to its
// kept part first (a new file; the record then points to it), so the upload sends what the user
// sees on the card.
import { errorText } from "../../common/format";
import { STORAGE_KEYS, readStored } from "../../common/storage";
import { invoke } from "../../host";
import { openPublishPicker } from "../../common/pageSlots";
import type { PublishCandidate } from "../../common/publishCandidate";
import { answerDuration, answerPath } from "./mergePlan";
import type { MultiStreamResult } from "./resultRecords";
import { resultsStore } from "./resultsStore";

export function candidateFromResult(result: MultiStreamResult): PublishCandidate | null {
  if (!result.path) return null;
  const duration = typeof result.duration === "number" && result.duration > 0 ? result.duration : Number(result.end) - Number(result.start);
  return {
    key: `multistream:${result.id}`,
    path: result.path,
    label: result.title,
    durationSec: Math.max(1, Math.round(Number.isFinite(duration) ? duration : 1)),
    ...(result.thumbnail_path ? { thumbnail: result.thumbnail_path } : {}),
    text: result.text ?? "",
    source: result.stream_title || result.title,
  };
}

export async function publishMultiStreamResult(
  result: MultiStreamResult,
  settings: unknown,
  ui: { showNotice(text: string): void; showError(text: string | null): void },
): Promise<void> {
  let chosen = result;
  const trimmed = (result.trim_start ?? 0) > 0 || (result.trim_end ?? 0) > 0;
  if (trimmed && typeof result.duration === "number" && result.path) {
    ui.showNotice("Menerapkan potongan sebelum publikasi...");
    const folder = readStored(STORAGE_KEYS.renderOutputDir, "");
    try {
      const answer = await invoke("merge_multistream_clips", {
        clips: [{ path: result.path, start: result.trim_start ?? 0, end: result.duration - (result.trim_end ?? 0) }],
        name: result.title,
        ...(folder ? { renderOutputDir: folder } : {}),
        options: settings,
        transition: "cut",
        audioNormalize: false,
      });
      chosen = resultsStore().replaceFile(result.id, answerPath(answer), answerDuration(answer)) ?? chosen;
    } catch (failure) {
      ui.showError(`Menerapkan potongan sebelum publikasi gagal: ${errorText(failure)}`);
      return;
    }
  }
  const candidate = candidateFromResult(chosen);
  openPublishPicker(candidate ? [candidate] : []);
}
