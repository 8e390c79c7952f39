import { randomUuid } from "../uuid";

const ID_ALPHABET = "0123456789abcdefghijklmnopqrstuvwxyz";

/**
 * A fresh render job id: "edit-" and a version-4 UUID; where the page can make none, "edit-", the
 * milliseconds in base 36, "-" and ten random base-36 characters.
 */
export function newEditJobId(uuid: () => string = randomUuid, now: () => number = Date.now): string {
  try {
    return `edit-${uuid()}`;
  } catch {
    let tail = "";
    for (let i = 0; i < 10; i++) tail += ID_ALPHABET[Math.floor(Math.random() * 36)];
    return `edit-${now().toString(36)}-${tail}`;
  }
}
