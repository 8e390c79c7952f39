// A message as the user reads it: its words by parts in the interface language, the names it
// carries (isolatedName) as written.
import { Fragment } from "react";
import { messagePieces, numberedParts, partsText } from "./textParts";

export function MessageText({ text }: { text: string }) {
  return (
    <>
      {messagePieces(text).map((piece, index) =>
        piece.name ? (
          <bdi key={index} translate="no">
            {piece.text}
          </bdi>
        ) : (
          <Fragment key={index}>{numberedParts(piece.text)}</Fragment>
        ),
      )}
    </>
  );
}

/** The message's text in the interface language (`say` translates a text): for a tooltip. */
export function messageInLanguage(text: string, say: (text: string) => string): string {
  return messagePieces(text)
    .map((piece) => (piece.name ? piece.text : partsText(numberedParts(piece.text).map(say))))
    .join("");
}
