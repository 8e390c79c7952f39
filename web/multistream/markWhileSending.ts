// A command whose outcome arrives as the manager's events, which can come before the command's
// own answer: the entry is marked as sent before the command goes out (so no late answer can
// overwrite what an event said), and put back only when the command itself is refused and
// nothing changed the entry meanwhile.

type ListUpdate<T> = (change: (list: T[]) => T[]) => void;

/** Marks the matching entry, sends; on a refusal restores it and rethrows the refusal. */
export async function markWhileSending<T>(
  update: ListUpdate<T>,
  isEntry: (entry: T) => boolean,
  mark: (entry: T) => T,
  send: () => Promise<unknown>,
): Promise<void> {
  let before: T | undefined;
  let marked: T | undefined;
  update((list) =>
    list.map((entry) => {
      if (!isEntry(entry)) return entry;
      before = entry;
      marked = mark(entry);
      return marked;
    }),
  );
  try {
    await send();
  } catch (failure) {
    update((list) => list.map((entry) => (entry === marked && before !== undefined ? before : entry)));
    throw failure;
  }
}
