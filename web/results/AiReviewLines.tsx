// How the AI steps went for one clip: the worker's "ai_review" (timing) and "narration_review"
// records, one line each when present; a fallback is announced to assistive technology.
import type { ClipRow } from "../common/clipRows";
import { MessageText } from "../common/MessageText";

const LINES: ReadonlyArray<readonly ["ai_review" | "narration_review", string]> = [
  ["ai_review", "Timing LLM"],
  ["narration_review", "Narasi LLM"],
];

const text = (value: unknown) => (typeof value === "string" ? value : value === undefined || value === null ? "" : String(value));

/** The line of one review record, or null when the record is missing. */
export function aiReviewLine(label: string, review: unknown): { text: string; fallback: boolean } | null {
  if (typeof review !== "object" || review === null || Array.isArray(review)) return null;
  const r = review as Record<string, unknown>;
  const status = text(r.status);
  let line = `${label}: ${status}`;
  if (text(r.model)) line += ` · ${text(r.model)}`;
  line += ` · ${text(r.message)}`;
  return { text: line, fallback: status === "fallback" };
}

export function AiReviewLines({ row }: { row: ClipRow }) {
  return (
    <>
      {LINES.map(([field, label]) => {
        const line = aiReviewLine(label, row[field]);
        if (!line) return null;
        return (
          // The label is a text of its own, so the page translator knows it; the worker's words follow,
          // the service's own words among them (marked as names) as written.
          <p key={field} className="clip-ai-review" role={line.fallback ? "status" : undefined}>
            {label}
            <MessageText text={line.text.slice(label.length)} />
          </p>
        );
      })}
    </>
  );
}
