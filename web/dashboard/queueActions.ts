// What the user can do from the dashboard's queue panel and its cards.
import type { QueueItem } from "../common/queue/types";

export interface QueueActions {
  togglePause(): void;
  stopActiveJob(): void;
  askStopAll(): void;
  resumeQueue(failedOnly: boolean): void;
  retryQueueItem(id: string): void;
  retryAttentionItems(): void;
  openYoutubeVerification(): void;
  moveQueueItem(id: string, direction: -1 | 1): void;
  removeQueueItem(item: QueueItem): void;
  clearCompletedItems(): void;
  startHighlightForItem(item: QueueItem): void;
  cancelHighlight(item: QueueItem): void;
  openConfig(item: QueueItem, retryMode: boolean): void;
  openDelete(item: QueueItem, mode: "output" | "output_and_source"): void;
  openDetails(): void;
  openResults(item: QueueItem): void;
  openPath(path: string, reveal: boolean): void;
}
