// Hands finished clips of the results panel to the publish picker.
import { candidateFromClipRow } from "../common/publishCandidate";
import { openPublishPicker } from "../common/pageSlots";
import type { ClipRow } from "../common/clipRows";

/** Opens the publish picker with the rows' clips (rows without a publishable file are left out). */
export function publishRows(rows: ClipRow[], currentTitle: string): void {
  openPublishPicker(rows.flatMap((row) => candidateFromClipRow(row, currentTitle) ?? []));
}
