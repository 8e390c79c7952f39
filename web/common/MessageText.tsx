// A message as the user reads it: its words by parts in the interface language, the names it
// carries (isolatedName) as written.
import { Fragment } from "react";
import { messagePieces, numberedParts } from "./textParts";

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
