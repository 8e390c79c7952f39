// @vitest-environment node
// The interface's list of the host's events (web/host/events.ts) against the host's own list
// (build/bin/tarvoni_command_list --events), both ways. The host's tests hold its list to its
// emitters (tests/commands/host_event_list_test.cpp), so an event the host sends that the page
// does not list, or one the page waits for that the host never sends, fails here.
import { describe, expect, it } from "vitest";
import { listedEvents } from "../../host/events";
import { hostList, nameDifferences } from "./hostLists";

describe("the interface's list of host events", () => {
  it("matches the events the host sends", () => {
    expect(nameDifferences(hostList<string[]>("--events"), listedEvents(), "HOST_EVENTS")).toEqual([]);
  });

  it("names an event either side lacks", () => {
    expect(nameDifferences(["worker-event", "planted-event"], ["worker-event", "page-only"], "HOST_EVENTS")).toEqual([
      "HOST_EVENTS lists page-only, the host has no such name",
      "the host has planted-event, missing from HOST_EVENTS",
    ]);
  });
});
