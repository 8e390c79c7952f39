// The sidebar's work counts taken from the dashboard queue and the upload queue. Multi-stream
// monitoring reports its own active count once that page exists; until then it counts 0.
import type { EngineSnapshot } from "../../common/queue/queueEngine";
import { isMultistreamItem } from "../../common/queue/types";
import type { WorkStatus } from "./Sidebar";

// The item the runner works on counts as the active one only: while its source downloads it is
// still "waiting", and counting it twice made the badge say 15 for 14 videos.
export function workFromQueue(
  engine: Pick<EngineSnapshot, "queue" | "busy" | "currentItemId">,
  uploads: ReadonlyArray<{ status: string }> = [],
): WorkStatus {
  let waiting = 0;
  let multistreamRenders = 0;
  for (const item of engine.queue) {
    if (item.status === "waiting" && !(engine.busy && item.id === engine.currentItemId)) waiting += 1;
    if (isMultistreamItem(item) && (item.status === "waiting" || item.status === "running")) multistreamRenders += 1;
  }
  return {
    queue: { active: engine.busy ? 1 : 0, waiting, busy: engine.busy },
    upload: {
      active: uploads.filter((item) => item.status === "uploading" || item.status === "processing").length,
      waiting: uploads.filter((item) => item.status === "waiting").length,
    },
    multistream: { active: 0, waiting: multistreamRenders },
  };
}
