// The highlight compilation that follows a completed clip job when the item asks for one, and
// its re-runs ("Ulangi Highlight", the editor's re-run).
import { errorText } from "../format";
import { isHostError } from "../../host";
import { isMultistreamItem, itemSourcePath, type QueueItem } from "./types";
import type { QueueState } from "./queueState";
import { HIGHLIGHT_RETRY_DELAYS, type HighlightEdit } from "./queueTypes";

export class HighlightRunner {
  constructor(private readonly state: QueueState) {}

  /** A clip job completed: compiles its highlight when the item asks for one. */
  async afterCompleted(itemId: string, jobId: string): Promise<void> {
    const s = this.state;
    const item = s.item(itemId);
    if (!item || s.stopAll || s.isCancelled(itemId)) return;
    if (!item.options.highlight_reel_enabled || isMultistreamItem(item)) return;
    const sourcePath = s.reportedSourcePaths.get(jobId) ?? (item.source === "local" ? item.value : undefined);
    if (!sourcePath) {
      s.updateItem(itemId, { highlightStatus: "failed", highlightError: "Source asli tidak tersedia untuk Highlight." });
      return;
    }
    await this.run(itemId, sourcePath, null, undefined);
  }

  /** Runs the item's highlight compilation again. */
  async startForItem(item: QueueItem, selection?: string | null, edit?: HighlightEdit): Promise<void> {
    const s = this.state;
    const current = s.item(item.id) ?? item;
    const sourcePath = itemSourcePath(current);
    if (!sourcePath || s.busy) return;
    s.cancelledItems.delete(current.id);
    s.stopAll = false;
    s.setFlags({ currentItemId: current.id, busy: true });
    try {
      await this.run(current.id, sourcePath, selection ?? null, edit);
    } finally {
      s.setFlags({ currentItemId: null, busy: false });
    }
  }

  async cancel(item: QueueItem): Promise<void> {
    const jobId = this.state.itemToHighlightJob.get(item.id);
    if (!jobId) return;
    try {
      await this.state.hooks.invoke("cancel_job", { jobId });
    } catch (error) {
      this.state.hooks.showError(`Highlight gagal dibatalkan: ${errorText(error)}`);
    }
  }

  private async run(itemId: string, sourcePath: string, selection: string | null, edit?: HighlightEdit) {
    const s = this.state;
    s.updateItem(itemId, { highlightStatus: "running", highlightProgress: 0, highlightError: undefined });
    const item = s.item(itemId);
    if (!item) return;
    const o = item.options;
    const folders = s.hooks.folders();
    let jobId: string | null = null;
    for (let failures = 0; ;) {
      if (s.stopAll || s.isCancelled(itemId)) {
        s.updateItem(itemId, { highlightStatus: "cancelled" });
        return;
      }
      try {
        jobId = await s.sendStart(
          () =>
            s.hooks.invoke("start_highlight_reel", {
              inputs: [sourcePath],
              shorts: o.highlight_shorts,
              music: null,
              selection: selection ?? null,
              renderOutputDir: folders.renderOutputDir || null,
              aspect: o.highlight_aspect,
              totalMinSeconds: o.highlight_total_min_seconds,
              totalMaxSeconds: o.highlight_total_max_seconds,
              clipMinSeconds: o.highlight_clip_min_seconds,
              clipMaxSeconds: o.highlight_clip_max_seconds,
              backgroundMusic: edit?.backgroundMusic ?? null,
              intro: edit?.intro ?? null,
            }),
          (started) => {
            s.highlightJobToItem.set(started, itemId);
            s.itemToHighlightJob.set(itemId, started);
          },
        );
        break;
      } catch (error) {
        const text = errorText(error);
        const transient = isHostError(error, "already_running") || isHostError(error, "capacity_full");
        if (transient && failures < HIGHLIGHT_RETRY_DELAYS.length) {
          await s.hooks.sleep(HIGHLIGHT_RETRY_DELAYS[failures]);
          failures += 1;
          continue;
        }
        s.updateItem(itemId, { highlightStatus: "failed", highlightError: text });
        return;
      }
    }
    s.setFlags({ currentJobId: jobId });
    try {
      if (s.stopAll || s.isCancelled(itemId)) {
        try {
          await s.hooks.invoke("cancel_job", { jobId });
        } catch (error) {
          s.hooks.showError(`Highlight belum berhasil dihentikan: ${errorText(error)}`);
        }
      }
      const event = await s.mailbox.wait(jobId);
      if (event.type !== "job_completed") {
        const fallback = event.type === "job_cancelled" ? "Highlight dibatalkan." : "Highlight gagal.";
        s.updateItem(itemId, {
          highlightStatus: event.type === "job_cancelled" ? "cancelled" : "failed",
          highlightError: errorText(event.message) || fallback,
        });
      }
    } finally {
      s.itemToHighlightJob.delete(itemId);
      if (s.currentJobId === jobId) s.setFlags({ currentJobId: null });
    }
  }
}
