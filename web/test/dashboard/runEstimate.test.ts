import { describe, expect, it } from "vitest";
import { defaultSettings, type StoredJobOptions } from "../../common/jobOptions";
import { estimateRun } from "../../dashboard/runEstimate";

const settings = (overrides: Partial<StoredJobOptions> = {}) => ({ ...defaultSettings(), ...overrides }) as StoredJobOptions;
const withinTwice = (estimate: number, measured: number) => estimate >= measured / 2 && estimate <= measured * 2;

describe("the run estimate", () => {
  // The worker's clip job with the page's default options (and at 1080p) on Debian's real
  // recordings, measured by bench/run_estimate.mjs: the source's length, the quality, the seconds
  // an idle machine of 8 cores takes (worked out from the job's CPU time and the threads that wanted
  // a core, since the machine measured on was shared), the clips' bytes on disk.
  it.each([
    ["Megamind.avi (720×528; 1 clip, 8.5 s)", "auto", 11.26, 5.9, 2_142_822],
    ["Megamind.avi (720×528; 1 clip, 8.5 s)", "1080p", 11.26, 7.8, 4_147_097],
    ["vtest.avi (768×576, 10 fps, no sound; 1 clip, 60 s)", "auto", 79.5, 17.1, 7_366_246],
    ["vtest.avi (768×576, 10 fps, no sound; 1 clip, 60 s)", "1080p", 79.5, 19.0, 14_441_813],
    ["4 minutes of them at 1280×720 (3 clips, 22.3 s)", "auto", 240.22, 17.6, 4_057_667],
    ["4 minutes of them at 1280×720 (3 clips, 22.3 s)", "1080p", 240.22, 22.4, 7_554_485],
    ["16 minutes of them at 1280×720 (5 clips, 38.2 s)", "auto", 960.22, 36.3, 7_660_218],
    ["16 minutes of them at 1280×720 (5 clips, 38.2 s)", "1080p", 960.22, 44.5, 14_295_489],
  ] as const)("comes within a factor of 2 of the time and size measured for %s at %s", (_name, quality, duration, seconds, bytes) => {
    const estimate = estimateRun(settings({ render_quality: quality }), false, { duration });
    expect(estimate.seconds, `${estimate.seconds} s for ${seconds} s measured`).toSatisfy((s: number) => withinTwice(s, seconds));
    expect(estimate.bytes, `${estimate.bytes} bytes for ${bytes} measured`).toSatisfy((b: number) => withinTwice(b, bytes));
  });

  it("counts the clips a source can give, never more than asked, and their length", () => {
    const at = (duration: number, overrides: Partial<StoredJobOptions> = {}) =>
      estimateRun(settings({ clip_count: 20, ...overrides }), false, { duration });
    expect(at(64).clips).toBe(1);
    expect(at(3600).clips).toBe(7);
    expect(at(3600, { clip_count: 3 }).clips).toBe(3);
    expect(at(3600).seconds).toBeGreaterThan(at(64).seconds * 3);
    expect(at(3600).bytes).toBeGreaterThan(at(64).bytes * 5);
    // A clip of a short source is no longer than the source.
    expect(at(8).bytes).toBeLessThan(at(64).bytes / 2);
    const longer = at(3600, { timing_mode: "custom", custom_min_duration: 90, custom_max_duration: 150 });
    expect(longer.bytes).toBe(at(3600).bytes * 6);
  });

  it("grows with the chosen quality and the ratios, and shrinks with a hardware encoder", () => {
    const source = { duration: 600 };
    const at = (overrides: Partial<StoredJobOptions>, hardware = false) => estimateRun(settings(overrides), hardware, source);
    const auto = at({});
    expect(at({ render_quality: "720p" })).toEqual(auto);
    expect(at({ render_quality: "1080p" }).bytes).toBeGreaterThan(auto.bytes * 1.7);
    expect(at({ render_quality: "4k" }).seconds).toBeGreaterThan(at({ render_quality: "1080p" }).seconds);
    expect(at({ output_variants: ["tiktok", "square"] }).bytes).toBe(auto.bytes * 2);
    expect(at({}, true).seconds).toBeLessThan(auto.seconds);
    // Free space for the clips and the source's working copy.
    expect(auto.diskBytes).toBeGreaterThan(auto.bytes);
  });

  it('renders "auto" at the largest quality the probed source fills, at least 720p', () => {
    const at = (quality: string, size: { width?: number; height?: number }) =>
      estimateRun(settings({ render_quality: quality as StoredJobOptions["render_quality"] }), false, { duration: 600, ...size });
    expect(at("auto", { width: 1920, height: 1080 })).toEqual(at("1080p", {}));
    expect(at("auto", { width: 3840, height: 2160 })).toEqual(at("4k", {}));
    expect(at("auto", { width: 720, height: 528 })).toEqual(at("720p", {}));
    expect(at("auto", {})).toEqual(at("720p", {}));
    // A chosen quality is rendered whatever the source.
    expect(at("1080p", { width: 720, height: 528 })).toEqual(at("1080p", {}));
  });

  it("takes a source as long as a usual video until the probe tells its length", () => {
    const unknown = estimateRun(settings({ clip_count: 5 }), false, null);
    expect(unknown.clips).toBe(3);
    expect(unknown.minutes).toBeGreaterThanOrEqual(1);
  });
});
