// The channel of a local file, asked of the user once per file: a file whose answer is known (from
// its metadata, or the user's answer) is not asked about again on its next Generate, after a restart
// too, and a file the host cannot read as a video is not asked about at all (its job tells why it
// cannot run).
import { resumeKeyFor } from "../common/queue/resumeKey";
import { STORAGE_KEYS, isPlainObject, readStored, removeStored, storeNow } from "../common/storage";
import type { SourceChannel } from "./submission";

export interface ChannelQuestionDeps {
  /** The host's quality probe of the file: a video answers its picture size. */
  probe(path: string): Promise<unknown>;
  /** Detects the channel, asking the user when it must. */
  detect(path: string): Promise<SourceChannel | null>;
}

// The answers kept, by the file's cache key (null: the user skipped the question); the latest few
// hundred files only.
const KEPT_ANSWERS = 300;
type Answers = Record<string, SourceChannel | null>;

function isAnswer(value: unknown): boolean {
  return (
    value === null || (isPlainObject(value) && typeof value.name === "string" && (value.url === undefined || typeof value.url === "string"))
  );
}

function storedAnswers(): Answers {
  const stored = readStored<unknown>(STORAGE_KEYS.localChannelAnswers, {}, isPlainObject) as Record<string, unknown>;
  return Object.fromEntries(Object.entries(stored).filter(([, value]) => isAnswer(value))) as Answers;
}

function keepAnswer(key: string, channel: SourceChannel | null): void {
  const answers = storedAnswers();
  delete answers[key];
  answers[key] = channel;
  const entries = Object.entries(answers);
  storeNow(STORAGE_KEYS.localChannelAnswers, Object.fromEntries(entries.slice(Math.max(0, entries.length - KEPT_ANSWERS))));
}

async function isReadableVideo(deps: ChannelQuestionDeps, path: string): Promise<boolean> {
  try {
    const answer = (await deps.probe(path)) as Record<string, unknown> | null;
    return Number(answer?.height) > 0 && Number(answer?.width) > 0;
  } catch {
    return false;
  }
}

export async function channelOfLocalFile(deps: ChannelQuestionDeps, path: string): Promise<SourceChannel | null> {
  const key = resumeKeyFor(path);
  const known = storedAnswers();
  if (key in known) return known[key] ?? null;
  if (!(await isReadableVideo(deps, path))) return null;
  const channel = await deps.detect(path);
  keepAnswer(key, channel);
  return channel;
}

/** Forgets the answers (tests). */
export function forgetChannelAnswers(): void {
  removeStored(STORAGE_KEYS.localChannelAnswers);
}
