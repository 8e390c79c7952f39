// Which root a page shows: an Edit Workspace window has an editor id, the main window none.

const EDITOR_LABEL = /^editor-([0-9a-f]{32})$/i;

/**
 * The editor id of a page: from a window label "editor-" + 32 hexadecimal digits, regrouped
 * 8-4-4-4-12 with the label's letter case kept; otherwise the page address's "editor" query
 * parameter; "" when there is neither (the main window).
 */
export function editorIdFor(windowLabel: string, search: string): string {
  const match = EDITOR_LABEL.exec(windowLabel);
  if (match) {
    const hex = match[1];
    return [hex.slice(0, 8), hex.slice(8, 12), hex.slice(12, 16), hex.slice(16, 20), hex.slice(20)].join("-");
  }
  return new URLSearchParams(search).get("editor") ?? "";
}
