import { describe, expect, it } from "vitest";
import { buildDecisionModel } from "../../../common/queue/faceIdentity";

describe("face-identity decision model", () => {
  it.each([
    ["lite with only full offered", { from_mode: "lite", choices: ["full"] }, ["full"], "off"],
    ["full without choices, fallback off", { from_mode: "full", fallback: "off" }, ["full", "lite", "off"], "off"],
    ["lite without choices", { from_mode: "lite" }, ["lite", "off"], "off"],
    ["fallback outside the choices", { from_mode: "full", choices: ["full", "off", "bogus"], fallback: "lite" }, ["full", "off"], "lite"],
  ])("%s", (_name, event, choices, fallback) => {
    const model = buildDecisionModel({ type: "analysis_decision_required", ...event });
    expect(model.choices).toEqual(choices);
    expect(model.fallback).toBe(fallback);
  });

  it("reads reasons, metrics and the timeout", () => {
    const model = buildDecisionModel({
      type: "analysis_decision_required",
      reasons: [
        { code: "eta_excessive", eta_hours: null },
        { code: "ram_critical", ram_available_mb: "812.6" },
        { code: "mystery" },
        { code: "stalled", minutes: "x" },
      ],
      metrics: {
        eta_unbounded: true,
        queue_depth: 4.4,
        minutes_without_progress: 12.34,
        last_error_kind: "EmbeddingTimeout",
        ram_available_mb: "",
      },
      timeout_seconds: 0,
    });
    expect(model.reasons.map((r) => r.key)).toEqual([
      "faceId.reason.etaUnbounded",
      "faceId.reason.ram_critical",
      "faceId.reason.unknown",
      "faceId.reason.stalled",
    ]);
    expect(model.reasons[1].values.ram_available_mb).toBe(813);
    expect(model.reasons[3].values.minutes).toBe(0);
    expect(model.metrics).toEqual([
      { key: "faceId.metric.noProgress", values: { value: "12.3" } },
      { key: "faceId.metric.queue", values: { value: 4 } },
      { key: "faceId.metric.etaUnknown", values: { value: "-" } },
      { key: "faceId.metric.lastErrorTimeout", values: { value: "-" } },
    ]);
    expect(model.timeoutSeconds).toBe(1);
    expect(buildDecisionModel({ type: "analysis_decision_required" }).timeoutSeconds).toBe(300);
  });
});
