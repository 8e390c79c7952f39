import { describe, expect, it } from "vitest";
import { workFromQueue } from "../../app/shell/workStatus";
import { makeItem } from "../dashboard/helpers";
import type { QueueItem } from "../../common/queue/types";

const queue = (...statuses: QueueItem["status"][]) => statuses.map((status, i) => makeItem(`i${i}`, { status }));

describe("sidebar work counts", () => {
  it.each([
    ["idle queue", queue("waiting", "waiting", "completed"), false, null, { active: 0, waiting: 2 }],
    ["a render runs", queue("running", "waiting", "waiting"), true, "i0", { active: 1, waiting: 2 }],
    // 14 videos, the first still downloading: 1 active and 13 waiting, never 15.
    ["the current item downloads", queue(...Array<QueueItem["status"]>(14).fill("waiting")), true, "i0", { active: 1, waiting: 13 }],
  ])("%s", (_name, items, busy, currentItemId, expected) => {
    const { queue: counts } = workFromQueue({ queue: items, busy, currentItemId });
    expect({ active: counts.active, waiting: counts.waiting }).toEqual(expected);
  });
});
