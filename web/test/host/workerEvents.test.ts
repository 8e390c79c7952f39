// @vitest-environment node
// The worker events the page reads are the contract's (build/bin/tarvoni_command_list
// --worker-events, from src/contract/worker_events.cpp): every event of a clip job's streams is in
// the page's list, and the page lists no event the worker does not declare.
import { describe, expect, it } from "vitest";
import { JOB_WORKER_EVENT_STREAMS, JOB_WORKER_EVENT_TYPES } from "../../host/workerEvents";
import { hostList, nameDifferences } from "./hostLists";

interface DeclaredEvent {
  type: string;
  stream: string;
}

describe("worker events", () => {
  const declared = hostList<DeclaredEvent[]>("--worker-events");

  it("the page's list is the contract's events of a clip job's streams", () => {
    const streams: readonly string[] = JOB_WORKER_EVENT_STREAMS;
    const contract = declared.filter((event) => streams.includes(event.stream)).map((event) => event.type);
    expect(nameDifferences(contract, JOB_WORKER_EVENT_TYPES, "JOB_WORKER_EVENT_TYPES")).toEqual([]);
  });

  it("names each stream the contract has", () => {
    const known = new Set(declared.map((event) => event.stream));
    for (const stream of JOB_WORKER_EVENT_STREAMS) expect(known.has(stream), stream).toBe(true);
  });
});
