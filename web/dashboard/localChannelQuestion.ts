// The channel of a local file, asked of the user once per file: a file whose answer is known (from
// its metadata, or the user's answer) is not asked about again on its next Generate, and a file the
// host cannot read as a video is not asked about at all (its job tells why it cannot run).
import { resumeKeyFor } from "../common/queue/resumeKey";
import type { SourceChannel } from "./submission";

export interface ChannelQuestionDeps {
  /** The host's quality probe of the file: a video answers its picture size. */
  probe(path: string): Promise<unknown>;
  /** Detects the channel, asking the user when it must. */
  detect(path: string): Promise<SourceChannel | null>;
}

// Answers of this window's life, by the file's cache key.
const answered = new Map<string, SourceChannel | null>();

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
  if (answered.has(key)) return answered.get(key) ?? null;
  if (!(await isReadableVideo(deps, path))) return null;
  const channel = await deps.detect(path);
  answered.set(key, channel);
  return channel;
}

/** Forgets the answers (tests). */
export function forgetChannelAnswers(): void {
  answered.clear();
}
