// Translating the cues through the host, 30 cues per request, one request at a time. A newer
// translation supersedes an older one: the older one's answers are dropped. When the host answers
// that no translation service is configured, its note is what the user sees, and the cues keep
// their texts (the answer only echoes them, which must not pass for a translation).
import { errorText } from "../../../common/format";
import type { Cue, TargetLanguage } from "../editTypes";

export const TRANSLATION_BATCH_SIZE = 30;
export const PROGRESS_LINGER_MS = 1200;

export function batchesOf<T>(list: readonly T[], size = TRANSLATION_BATCH_SIZE): T[][] {
  const result: T[][] = [];
  for (let index = 0; index < list.length; index += size) result.push(list.slice(index, index + size));
  return result;
}

export interface TranslationAnswer {
  translations?: unknown;
  translated?: unknown;
  note?: unknown;
}

export interface TranslationHooks {
  /** Sends one batch ({id, text} of each cue) and answers the host's reply. */
  request(batch: { id: string; text: string }[], target: TargetLanguage): Promise<unknown>;
  /** Changes the current cue list (the user may have edited it meanwhile). */
  update(change: (cues: Cue[]) => Cue[]): void;
  progress(percent: number | null): void;
  message(text: string): void;
}

/** The translation of each id in an answer (ids compared as text). */
export function translationsById(answer: unknown): Map<string, string> {
  const found = new Map<string, string>();
  const list = (answer as TranslationAnswer | null)?.translations;
  if (!Array.isArray(list)) return found;
  for (const entry of list) {
    if (!entry || typeof entry !== "object") continue;
    const { id, translation } = entry as { id?: unknown; translation?: unknown };
    if (id === undefined || id === null || typeof translation !== "string") continue;
    found.set(String(id), translation);
  }
  return found;
}

/** The host's note when its answer says nothing was translated, else null. */
export function untranslatedNote(answer: unknown): string | null {
  const reply = answer as TranslationAnswer | null;
  if (!reply || typeof reply !== "object") return null;
  if (reply.translated === false) return typeof reply.note === "string" && reply.note.trim() ? reply.note : "Subtitle tidak diterjemahkan.";
  return null;
}

export class SubtitleTranslator {
  private generation = 0;
  private lingerTimer: ReturnType<typeof setTimeout> | null = null;

  /** Stops using the answers of a running translation (the editor closed). */
  cancel(): void {
    this.generation += 1;
    if (this.lingerTimer) clearTimeout(this.lingerTimer);
    this.lingerTimer = null;
  }

  async translate(cues: readonly Cue[], target: TargetLanguage, hooks: TranslationHooks): Promise<void> {
    this.cancel();
    const generation = this.generation;
    const current = () => generation === this.generation;
    const batches = batchesOf(cues.map((cue) => ({ id: cue.id, text: cue.text })));
    hooks.message(`Menerjemahkan ${cues.length} cue...`);
    hooks.progress(0);
    let note: string | null = null;
    try {
      for (let index = 0; index < batches.length; index += 1) {
        const answer = await hooks.request(batches[index]!, target);
        if (!current()) return;
        note = untranslatedNote(answer);
        if (note) {
          // Without a service the other batches would only be echoed too.
          hooks.progress(100);
          break;
        }
        const found = translationsById(answer);
        hooks.update((list) => list.map((cue) => (found.has(cue.id) ? { ...cue, translation: found.get(cue.id)! } : cue)));
        hooks.progress(Math.round(((index + 1) / batches.length) * 100));
      }
      hooks.message(note ?? "Terjemahan siap dan langsung tampil di preview.");
    } catch (error) {
      if (!current()) return;
      hooks.message(`Terjemahan gagal: ${errorText(error)}`);
    }
    this.lingerTimer = setTimeout(() => {
      if (current()) hooks.progress(null);
    }, PROGRESS_LINGER_MS);
  }
}
