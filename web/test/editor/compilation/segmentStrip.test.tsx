// The sequence strip's segment tooltip in each interface language: its fixed words follow the
// language, the file name stays as written.
import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import { LanguageProvider, type Language } from "../../../common/language";
import { registerPagePhrases } from "../../../app/pagePhrases";
import { SegmentStrip } from "../../../editor/compilation/SegmentStrip";

const SEGMENTS = [
  { source_id: "a", source_path: "/v/Rapat dari kantor.mp4", source_start: 10, source_end: 14, source_duration: 60 },
  { source_id: "b", source_path: "/v/b.mp4", source_start: 2, source_end: 7, source_duration: 30 },
];

function strip(language: Language) {
  registerPagePhrases();
  const noop = () => {};
  render(
    <LanguageProvider language={language} setLanguage={noop}>
      <SegmentStrip segments={SEGMENTS} active={0} onSelect={noop} onSplit={noop} onAdd={noop} onMove={noop} onRemove={noop} />
    </LanguageProvider>,
  );
  return screen
    .getAllByRole("button", { pressed: true })
    .concat(screen.getAllByRole("button", { pressed: false }))
    .map((b) => b.title);
}

afterEach(cleanup);

describe("the segment tooltip", () => {
  it.each([
    ["id", "Segmen 1: 0:10.0–0:14.0 dari Rapat dari kantor.mp4. Seret untuk mengubah urutan."],
    ["en", "Segment 1: 0:10.0–0:14.0 of Rapat dari kantor.mp4. Drag to change the order."],
  ] as const)("in %s names the segment, its range and its file", (language, expected) => {
    expect(strip(language)).toContain(expected);
  });
});
