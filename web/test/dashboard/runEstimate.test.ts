import { describe, expect, it } from "vitest";
import { defaultSettings, type StoredJobOptions } from "../../common/jobOptions";
import { estimateRun } from "../../dashboard/runEstimate";

const settings = (overrides: Partial<StoredJobOptions> = {}) => ({ ...defaultSettings(), ...overrides }) as StoredJobOptions;
const withinTwice = (estimate: number, measured: number) => estimate >= measured / 2 && estimate <= measured * 2;

describe("the run estimate", () => {
  // Jobs measured in the real program with the default settings on a machine without a hardware
  // encoder: the source's length, the clips asked for, the seconds the job took.
  it.each([
    ["a 40 s recording, 2 clips asked", 40, 2, 64],
    ["a 4-minute source, 5 clips asked", 240, 5, 288],
  ])("comes within a factor of 2 of the time measured for %s", (_name, duration, clips, measured) => {
    const estimate = estimateRun(settings({ clip_count: clips }), false, { duration });
    expect(estimate.seconds, `${estimate.seconds} s for ${measured} s measured`).toSatisfy((seconds: number) =>
      withinTwice(seconds, measured),
    );
  });

  // The worker's clip job with the default options on real footage (the source's length, the
  // clips' bytes on disk): Megamind.avi from opencv-doc gave one 8.4 s clip at 720×1280.
  it.each([["Megamind.avi (11.3 s, 720×528)", 11.26, 2_142_557]])(
    "comes within a factor of 2 of the size measured for %s",
    (_name, duration, measured) => {
      const estimate = estimateRun(settings(), false, { duration });
      expect(estimate.bytes, `${estimate.bytes} bytes for ${measured} measured`).toSatisfy((bytes: number) => withinTwice(bytes, measured));
    },
  );

  it("counts only the clips a short source can give, and their length", () => {
    const short = estimateRun(settings({ clip_count: 20 }), false, { duration: 64 });
    const long = estimateRun(settings({ clip_count: 20 }), false, { duration: 3600 });
    expect(short.clips).toBe(1);
    expect(long.clips).toBe(20);
    expect(long.seconds).toBeGreaterThan(short.seconds * 10);
    expect(long.bytes).toBeGreaterThan(short.bytes * 10);
    const longer = estimateRun(
      settings({ clip_count: 20, timing_mode: "custom", custom_min_duration: 90, custom_max_duration: 150 }),
      false,
      { duration: 3600 },
    );
    expect(longer.bytes).toBe(long.bytes * 4);
  });

  it("grows with the chosen quality and the ratios, and shrinks with a hardware encoder", () => {
    const source = { duration: 600 };
    const at = (overrides: Partial<StoredJobOptions>, hardware = false) => estimateRun(settings(overrides), hardware, source);
    const auto = at({});
    expect(at({ render_quality: "720p" })).toEqual(auto);
    expect(at({ render_quality: "1080p" }).bytes).toBeGreaterThan(auto.bytes * 2);
    expect(at({ render_quality: "4k" }).seconds).toBeGreaterThan(at({ render_quality: "1080p" }).seconds);
    expect(at({ output_variants: ["tiktok", "square"] }).bytes).toBe(auto.bytes * 2);
    expect(at({}, true).seconds).toBeLessThan(auto.seconds);
    // Free space for the clips and the source's working copy.
    expect(auto.diskBytes).toBeGreaterThan(auto.bytes);
  });

  it("assumes a source long enough for every clip until the probe tells its length", () => {
    const unknown = estimateRun(settings({ clip_count: 5 }), false, null);
    expect(unknown.clips).toBe(5);
    expect(unknown.minutes).toBeGreaterThanOrEqual(1);
  });
});
