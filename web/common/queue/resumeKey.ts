// The cache key of a source. Every output variant of one source shares it, and with it one
// download and one analysis cache on the host. Local paths compare case-insensitively with
// either slash; addresses keep their case.

const FNV_OFFSET = 0x811c9dc5;
const FNV_PRIME = 0x01000193;

/** The source text the key is computed from. */
export function normaliseSource(value: string): string {
  let text = value.trim();
  if (text.startsWith("\\\\?\\UNC\\")) text = "\\\\" + text.slice("\\\\?\\UNC\\".length);
  else if (text.startsWith("\\\\?\\")) text = text.slice("\\\\?\\".length);
  if (/^[A-Za-z]:[\\/]/.test(text) || text.startsWith("\\\\")) {
    text = text.replace(/\//g, "\\").toLowerCase();
  }
  return text;
}

/** FNV-1a over the first UTF-16 unit of each code point, as an unsigned 32-bit number. */
export function fnv1a32(text: string): number {
  let hash = FNV_OFFSET;
  for (const char of text) {
    hash ^= char.charCodeAt(0);
    hash = Math.imul(hash, FNV_PRIME) >>> 0;
  }
  return hash >>> 0;
}

/** "src-" and the hash in base 36: at most 11 characters of [0-9a-z-], which the host accepts. */
export function resumeKeyFor(source: string): string {
  return `src-${fnv1a32(normaliseSource(source)).toString(36)}`;
}
