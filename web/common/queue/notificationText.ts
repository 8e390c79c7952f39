// The host refuses a notification whose title exceeds 80 bytes or whose message exceeds 240
// bytes (UTF-8). A long failure text would then never reach the user, so texts are shortened
// on a character boundary, with an ellipsis, before they are sent.
export const NOTIFICATION_TITLE_BYTES = 80;
export const NOTIFICATION_MESSAGE_BYTES = 240;

const encoder = new TextEncoder();
const ELLIPSIS = "…";

export function utf8Length(text: string): number {
  return encoder.encode(text).length;
}

export function fitToBytes(text: string, limit: number): string {
  if (utf8Length(text) <= limit) return text;
  const budget = limit - utf8Length(ELLIPSIS);
  let used = 0;
  let kept = "";
  for (const char of text) {
    const size = utf8Length(char);
    if (used + size > budget) break;
    kept += char;
    used += size;
  }
  return kept.trimEnd() + ELLIPSIS;
}

export function notificationArgs(title: string, message: string): { title: string; message: string } {
  return { title: fitToBytes(title, NOTIFICATION_TITLE_BYTES), message: fitToBytes(message, NOTIFICATION_MESSAGE_BYTES) };
}
