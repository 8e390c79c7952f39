// Actions on the selected rows of one platform column, and moving items to another account.
import { errorText } from "../common/format";
import { isPlainObject } from "../common/storage";
import { isolatedName } from "../common/textParts";
import { invoke } from "../host";
import { publishTargets } from "./connections";
import { creatorFields, tikTokDeclaration } from "./publishItem";
import { brandContentEffective } from "./readiness";
import { gapOf, scheduleNewItem, timeField } from "./schedule";
import type { Platform, PublishTarget, TikTokCreatorInfo, UploadQueueItem } from "./types";
import type { UploadStore } from "./uploadStore";

export type Patch = Partial<UploadQueueItem> | ((item: UploadQueueItem) => Partial<UploadQueueItem>);

export interface BulkResult {
  items: UploadQueueItem[];
  changed: number;
}

const isWaiting = (item: UploadQueueItem) => item.status === "waiting";

/** The queue with the patch merged into every selected item of the platform that accepts it. */
export function bulkPatch(
  items: readonly UploadQueueItem[],
  platform: Platform,
  selected: ReadonlySet<string>,
  patch: Patch,
  accepts: (item: UploadQueueItem) => boolean = isWaiting,
): BulkResult {
  let changed = 0;
  const next = items.map((item) => {
    if (item.platform !== platform || !selected.has(item.id) || !accepts(item)) return item;
    changed += 1;
    return { ...item, ...(typeof patch === "function" ? patch(item) : patch) };
  });
  return { items: next, changed };
}

/** The notice of a bulk action. */
export function bulkOutcomeText(action: string, selected: number, changed: number): string {
  if (changed === 0) return `Tidak ada klip terpilih yang cocok untuk aksi ini. ${selected} klip dilewati.`;
  const skipped = selected - changed;
  return `${changed} klip ${action}.${skipped > 0 ? ` ${skipped} klip dilewati.` : ""}`;
}

/** Stores the result of a bulk action and reports it. */
export function runBulkAction(store: UploadStore, action: string, selected: number, result: BulkResult): void {
  if (result.changed > 0) store.set({ items: result.items });
  store.ui.showNotice(bulkOutcomeText(action, selected, result.changed));
}

/** New times for the selected waiting items, each against the queue as it stood before. */
export function rescheduledPatch(store: UploadStore, before: readonly UploadQueueItem[]): Patch {
  return (item) => ({
    [timeField(item.platform)]: scheduleNewItem(
      before.filter((entry) => entry.id !== item.id),
      item.platform,
      gapOf(store.snapshot.schedule, item.platform),
      store.now(),
      undefined,
      item.accountId,
    ),
    missed: false,
  });
}

/** The privacy levels every selected waiting TikTok item offers, in the first item's order. */
export function commonPrivacyLevels(items: readonly UploadQueueItem[]): string[] {
  if (items.length === 0) return [];
  let levels = [...(items[0].tiktokPrivacyOptions ?? [])];
  for (const item of items.slice(1)) levels = levels.filter((level) => (item.tiktokPrivacyOptions ?? []).includes(level));
  if (items.some(brandContentEffective)) levels = levels.filter((level) => level !== "SELF_ONLY");
  return levels;
}

/** Selected waiting TikTok items that may accept the policy declaration. */
export function policyEligible(items: readonly UploadQueueItem[]): UploadQueueItem[] {
  return items.filter(
    (item) =>
      item.platform === "tiktok" &&
      item.status === "waiting" &&
      !(item.tiktokCommercial && !item.tiktokBrandOrganic && !item.tiktokBrandContent) &&
      !(brandContentEffective(item) && item.tiktokPrivacy === "SELF_ONLY"),
  );
}

/** The question of the bulk policy acceptance: the count and every distinct declaration. */
export function policyQuestion(items: readonly UploadQueueItem[]): string {
  const texts = [...new Set(items.map((item) => tikTokDeclaration(item).text))];
  return [`Setujui pernyataan kebijakan TikTok untuk ${items.length} video terpilih?`, ...texts].join("\n\n");
}

/**
 * Removes the selected items of a column. Each item's status is read again at this moment: an
 * item that started uploading or processing since the question was asked stays.
 */
export function removeSelected(store: UploadStore, platform: Platform, selected: ReadonlySet<string>): number {
  let removed = 0;
  store.setItems((items) =>
    items.filter((item) => {
      const remove = item.platform === platform && selected.has(item.id) && item.status !== "uploading" && item.status !== "processing";
      if (remove) removed += 1;
      return !remove;
    }),
  );
  return removed;
}

const TIKTOK_RULES_CLEARED: Partial<UploadQueueItem> = {
  tiktokPrivacy: undefined,
  tiktokPrivacyOptions: undefined,
  tiktokMaxDurationSec: undefined,
  tiktokCommentLocked: undefined,
  tiktokDuetLocked: undefined,
  tiktokStitchLocked: undefined,
  tiktokConsentGiven: false,
};
const HELD = "Job ditahan karena aturan akun TikTok tujuan gagal dibaca.";
const RULES_TAKEN = "Akun tujuan berubah. Pilih ulang privasi sebelum memulai.";

function targetOf(store: UploadStore, platform: Platform, accountId: string): PublishTarget | undefined {
  return publishTargets(store.snapshot.connections, platform).find((target) => target.accountId === accountId);
}

async function readCreatorInfo(accountId: string): Promise<TikTokCreatorInfo> {
  const answer = await invoke("get_tiktok_creator_info", { accountId });
  return (isPlainObject(answer) ? answer : {}) as TikTokCreatorInfo;
}

/** Moves one item to another account of its platform (from the row's detail editor). */
export async function moveItemToAccount(store: UploadStore, item: UploadQueueItem, accountId: string): Promise<void> {
  const target = targetOf(store, item.platform, accountId);
  if (!target) return;
  if (item.platform !== "tiktok") {
    store.updateUploadItem(item.id, {
      accountId,
      accountLabel: target.label,
      ...(item.platform === "youtube" ? { publishAt: undefined } : {}),
      message: "Akun tujuan berubah. Periksa kembali detail sebelum memulai.",
    });
    return;
  }
  store.updateUploadItem(item.id, {
    accountId,
    accountLabel: target.label,
    ...TIKTOK_RULES_CLEARED,
    message: "Membaca aturan akun TikTok tujuan...",
  });
  try {
    const info = await readCreatorInfo(accountId);
    store.updateUploadItem(item.id, (current) =>
      current.accountId === accountId ? { ...creatorFields(current, info), tiktokPrivacy: undefined, message: RULES_TAKEN } : {},
    );
  } catch (failure) {
    store.ui.showError(`Pengaturan ${isolatedName(target.label)} gagal dibaca: ${errorText(failure)}`);
    store.updateUploadItem(item.id, (current) => (current.accountId === accountId ? { message: HELD } : {}));
  }
}

/** Moves the selected waiting TikTok items to one account; one creator-info read serves them all. */
export async function moveTikTokItems(store: UploadStore, selected: ReadonlySet<string>, accountId: string): Promise<void> {
  const target = targetOf(store, "tiktok", accountId);
  if (!target) return;
  const moved = new Set(
    store.snapshot.items.filter((item) => item.platform === "tiktok" && selected.has(item.id) && isWaiting(item)).map((item) => item.id),
  );
  if (moved.size === 0) {
    store.ui.showNotice(bulkOutcomeText("dipindah ke akun baru", selected.size, 0));
    return;
  }
  const patchMoved = (patch: (item: UploadQueueItem) => Partial<UploadQueueItem>) =>
    store.setItems((items) =>
      items.map((item) => {
        if (!moved.has(item.id) || item.accountId !== accountId) return item;
        const next = { ...item, ...patch(item) } as Record<string, unknown>;
        for (const [key, value] of Object.entries(next)) if (value === undefined) delete next[key];
        return next as unknown as UploadQueueItem;
      }),
    );
  store.setItems((items) =>
    items.map((item) =>
      moved.has(item.id)
        ? ({
            ...item,
            accountId,
            accountLabel: target.label,
            ...TIKTOK_RULES_CLEARED,
            tiktokCreatorNickname: undefined,
            message: "Membaca aturan akun TikTok tujuan...",
          } as UploadQueueItem)
        : item,
    ),
  );
  try {
    const info = await readCreatorInfo(accountId);
    patchMoved((item) => ({ ...creatorFields(item, info), tiktokPrivacy: undefined, message: RULES_TAKEN }));
    store.ui.showNotice(`${moved.size} kartu dipindah ke akun baru.`);
  } catch (failure) {
    store.ui.showError(`Pengaturan ${isolatedName(target.label)} gagal dibaca: ${errorText(failure)}`);
    patchMoved(() => ({ message: HELD }));
    // The items did move; only the new account's rules are missing.
    store.ui.showNotice(`${moved.size} kartu dipindah ke akun baru, tetapi ditahan sampai aturan akun TikTok tujuan terbaca.`);
  }
}
