// The bulk toolbar of a platform column: selection, and actions on the selected rows.
import { useState } from "react";
import { revealInFileManager } from "../host";
import { countParts, isolatedName } from "../common/textParts";
import {
  bulkPatch,
  commonPrivacyLevels,
  moveTikTokItems,
  policyEligible,
  policyQuestion,
  removeSelected,
  rescheduledPatch,
  runBulkAction,
  type Patch,
} from "./bulk";
import { publishTargets } from "./connections";
import { brandContentEffective, itemBlocker } from "./readiness";
import { PLATFORM_LABELS, type Platform, type UploadQueueItem } from "./types";
import { uploadStore } from "./uploadStore";
import { useUploadSnapshot } from "./uploadRuntime";

const selectable = (item: UploadQueueItem) => item.status !== "uploading" && item.status !== "processing";
const waiting = (item: UploadQueueItem) => item.status === "waiting";

function folderOf(path: string): string {
  const at = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return at > 0 ? path.slice(0, at) : path;
}

function YesNo(props: { label: string; onChoose(yes: boolean): void; disabled?: boolean }) {
  return (
    <label className="field bulk-field">
      <span>{props.label}</span>
      <select
        value=""
        disabled={props.disabled}
        onChange={(event) => {
          if (event.target.value) props.onChoose(event.target.value === "yes");
        }}
      >
        <option value="">Pilih aksi...</option>
        <option value="yes">Ya, semua terpilih</option>
        <option value="no">Tidak, semua terpilih</option>
      </select>
    </label>
  );
}

export function BulkToolbar(props: {
  platform: Platform;
  selected: ReadonlySet<string>;
  setSelected(ids: Set<string>): void;
  now: number;
}) {
  const { platform, selected } = props;
  const snapshot = useUploadSnapshot();
  const store = uploadStore();
  const [title, setTitle] = useState("");
  const [description, setDescription] = useState("");
  const label = PLATFORM_LABELS[platform];
  const column = snapshot.items.filter((item) => item.platform === platform);
  const choosable = column.filter(selectable);
  const chosen = column.filter((item) => selected.has(item.id));
  const failed = column.filter((item) => item.status === "failed");
  const allChosen = choosable.length > 0 && choosable.every((item) => selected.has(item.id));
  const someChosen = chosen.length > 0 && !allChosen;

  const apply = (action: string, patch: Patch, accepts?: (item: UploadQueueItem) => boolean) =>
    runBulkAction(store, action, selected.size, bulkPatch(store.snapshot.items, platform, selected, patch, accepts));
  const confirm = (title: string, body: string, onConfirm: () => void) =>
    store.ui.askConfirmation({ title, body, confirmLabel: "Ya", onConfirm });

  const chosenWaitingTikTok = chosen.filter((item) => item.platform === "tiktok" && waiting(item));
  const levels = commonPrivacyLevels(chosenWaitingTikTok);

  return (
    <div className="bulk-toolbar">
      <div className="bulk-toolbar-top">
        <input
          type="checkbox"
          aria-label={`Pilih semua kartu ${label}`}
          checked={allChosen}
          ref={(element) => {
            if (element) element.indeterminate = someChosen;
          }}
          disabled={choosable.length === 0}
          onChange={() => props.setSelected(allChosen ? new Set() : new Set(choosable.map((item) => item.id)))}
        />
        <span>{chosen.length > 0 ? countParts(chosen.length, "kartu dipilih") : `Pilih kartu ${label} untuk aksi massal`}</span>
        {chosen.length > 0 && (
          <button type="button" className="button-quiet" onClick={() => props.setSelected(new Set())}>
            Hapus pilihan
          </button>
        )}
        <button
          type="button"
          className="button-quiet"
          disabled={failed.length === 0}
          onClick={() =>
            runBulkAction(
              store,
              "yang gagal dicoba lagi",
              failed.length,
              bulkPatch(
                store.snapshot.items,
                platform,
                new Set(failed.map((item) => item.id)),
                { status: "waiting", progress: 0, message: "Dicoba lagi." },
                (item) => item.status === "failed",
              ),
            )
          }
        >
          {`Coba Lagi Yang Gagal (${failed.length})`}
        </button>
      </div>
      {chosen.length > 0 && (
        <div className="bulk-toolbar-actions">
          <label className="field bulk-field">
            <span>Akun tujuan</span>
            <select
              value=""
              onChange={(event) => {
                const target = publishTargets(snapshot.connections, platform).find((entry) => entry.accountId === event.target.value);
                if (!target) return;
                if (platform === "tiktok") void moveTikTokItems(store, selected, target.accountId);
                else
                  apply("dipindah ke akun baru", { accountId: target.accountId, accountLabel: target.label, message: "Menunggu giliran." });
              }}
            >
              <option value="">Pindahkan akun...</option>
              {publishTargets(snapshot.connections, platform).map((target) => (
                <option key={target.key} value={target.accountId} translate="no">
                  {target.label}
                </option>
              ))}
            </select>
          </label>
          {platform === "youtube" && (
            <label className="field bulk-field">
              <span>Audiens</span>
              <select
                value=""
                onChange={(event) => {
                  if (event.target.value)
                    apply("disetel audiensnya", { audience: event.target.value as "no" | "yes", message: "Menunggu giliran." });
                }}
              >
                <option value="">Setel audiens...</option>
                <option value="no">Tidak untuk anak-anak</option>
                <option value="yes">Untuk anak-anak</option>
              </select>
            </label>
          )}
          <YesNo
            label="Konten AI/Sintetis"
            onChoose={(yes) => apply(yes ? "ditandai konten AI/sintetis" : "label AI/sintetis dilepas", { synthetic: yes })}
          />
          {platform === "tiktok" && (
            <>
              <label className="field bulk-field">
                <span>Privasi semua video TikTok</span>
                <select
                  value=""
                  disabled={levels.length === 0}
                  onChange={(event) => {
                    const level = event.target.value;
                    if (!level) return;
                    apply(
                      "privasinya diubah",
                      { tiktokPrivacy: level, message: "Menunggu giliran." },
                      (item) =>
                        waiting(item) &&
                        (item.tiktokPrivacyOptions ?? []).includes(level) &&
                        !(level === "SELF_ONLY" && brandContentEffective(item)),
                    );
                  }}
                >
                  <option value="">{levels.length === 0 ? "Akun terpilih tak punya privasi yang sama" : "Terapkan sekaligus..."}</option>
                  {levels.map((level) => (
                    <option key={level} value={level}>
                      {level.replace(/_/g, " ")}
                    </option>
                  ))}
                </select>
              </label>
              {(
                [
                  ["Izinkan komentar", "tiktokAllowComment", "tiktokCommentLocked", "komentar"],
                  ["Izinkan duet", "tiktokAllowDuet", "tiktokDuetLocked", "duet"],
                  ["Izinkan stitch", "tiktokAllowStitch", "tiktokStitchLocked", "stitch"],
                ] as const
              ).map(([text, allow, lock, word]) => (
                <YesNo
                  key={allow}
                  label={text}
                  onChoose={(yes) =>
                    apply(
                      yes ? `izin ${word} diaktifkan` : `izin ${word} dimatikan`,
                      { [allow]: yes, message: "Menunggu giliran." },
                      (item) => waiting(item) && item[lock] !== true,
                    )
                  }
                />
              ))}
              <YesNo
                label="Konten ini mempromosikan saya, brand, produk, atau layanan"
                onChoose={(yes) =>
                  apply(
                    yes ? "ditandai konten komersial" : "konten komersialnya dimatikan",
                    yes
                      ? { tiktokCommercial: true, tiktokConsentGiven: false }
                      : { tiktokCommercial: false, tiktokBrandOrganic: false, tiktokBrandContent: false, tiktokConsentGiven: false },
                  )
                }
              />
              <YesNo
                label={'Your Brand — mempromosikan diri/bisnis sendiri (TikTok memberi label "Promotional content")'}
                onChoose={(yes) =>
                  apply(
                    yes ? "ditandai Your Brand" : "Your Brand dilepas",
                    { tiktokBrandOrganic: yes, tiktokConsentGiven: false },
                    (item) => waiting(item) && item.tiktokCommercial,
                  )
                }
              />
              <YesNo
                label={
                  'Branded Content — kerja sama berbayar dengan pihak ketiga (TikTok memberi label "Paid partnership"; tidak boleh privasi Only Me)'
                }
                onChoose={(yes) =>
                  apply(
                    yes ? "ditandai Branded Content" : "Branded Content dilepas",
                    { tiktokBrandContent: yes, tiktokConsentGiven: false },
                    (item) => waiting(item) && item.tiktokCommercial && !(yes && item.tiktokPrivacy === "SELF_ONLY"),
                  )
                }
              />
              <button
                type="button"
                className="button-quiet"
                onClick={() => {
                  const eligible = policyEligible(chosen);
                  if (eligible.length === 0) {
                    store.ui.showNotice("Tidak ada video terpilih yang siap menerima persetujuan kebijakan TikTok.");
                    return;
                  }
                  const ids = new Set(eligible.map((item) => item.id));
                  confirm(policyQuestion(eligible), "", () =>
                    runBulkAction(
                      store,
                      "menyetujui kebijakan TikTok",
                      selected.size,
                      bulkPatch(
                        store.snapshot.items,
                        platform,
                        selected,
                        { tiktokConsentGiven: true },
                        (item) => ids.has(item.id) && waiting(item),
                      ),
                    ),
                  );
                }}
              >
                Setujui kebijakan (pilihan)
              </button>
              <button
                type="button"
                className="button-quiet"
                onClick={() => apply("membatalkan persetujuan kebijakan TikTok", { tiktokConsentGiven: false })}
              >
                Batalkan persetujuan (pilihan)
              </button>
            </>
          )}
          <button
            type="button"
            className="button-quiet"
            onClick={() => apply("dijadwalkan ulang", rescheduledPatch(store, store.snapshot.items))}
          >
            Jadwalkan Ulang
          </button>
          <button
            type="button"
            className="button-primary"
            onClick={() => {
              const ready = chosen.filter((item) => waiting(item) && itemBlocker(item, store.now(), true) === null);
              if (ready.length === 0) {
                store.ui.showNotice("Tidak ada klip terpilih yang siap diunggah sekarang.");
                return;
              }
              confirm(
                `Upload ${ready.length} klip terpilih sekarang juga? Setiap klip langsung dipublikasikan, melompati jadwalnya.`,
                "",
                () => void store.uploadNow(ready.map((item) => item.id)),
              );
            }}
          >
            Upload Sekarang (pilihan)
          </button>
          <button
            type="button"
            className="button-quiet"
            disabled={!chosen.some((item) => item.status === "failed")}
            onClick={() =>
              apply(
                "yang gagal dicoba lagi",
                { status: "waiting", progress: 0, message: "Dicoba lagi." },
                (item) => item.status === "failed",
              )
            }
          >
            Coba Lagi (pilihan)
          </button>
          <button
            type="button"
            className="button-quiet"
            onClick={() => {
              const folders = [...new Set(chosen.map((item) => folderOf(item.path)))];
              if (folders.length > 3) {
                store.ui.showNotice(
                  `${folders.length} folder berbeda pada klip terpilih. Buka folder dari kartu satu per satu untuk menghindari banyak jendela sekaligus.`,
                );
                return;
              }
              const files = [...new Set(chosen.map((item) => item.path))].slice(0, 3);
              for (const file of files) void revealInFileManager(file).catch(() => {});
            }}
          >
            Buka Folder
          </button>
          <ApplyText
            label="Terapkan Judul"
            max={100}
            value={title}
            setValue={setTitle}
            onApply={(text) => {
              const count = chosen.filter(waiting).length;
              if (count === 0) return;
              confirm(`Terapkan judul ini ke ${count} klip terpilih?\n\n"${isolatedName(text)}"`, "", () =>
                apply("diterapkan judulnya", { title: text }),
              );
            }}
          />
          <ApplyText
            label="Terapkan Deskripsi"
            max={5000}
            value={description}
            setValue={setDescription}
            onApply={(text) => {
              const count = chosen.filter(waiting).length;
              if (count === 0) return;
              confirm(`Terapkan deskripsi ini ke ${count} klip terpilih?\n\n"${isolatedName(text)}"`, "", () =>
                apply("diterapkan deskripsinya", { description: text }),
              );
            }}
          />
          <button
            type="button"
            className="button-danger"
            onClick={() =>
              confirm(`Hapus ${chosen.length} kartu terpilih dari antrean? Berkas video di disk tidak terhapus.`, "", () => {
                const removed = removeSelected(store, platform, selected);
                props.setSelected(new Set());
                store.ui.showNotice(`${removed} kartu dihapus dari antrean.`);
              })
            }
          >
            {`Hapus Pilihan (${chosen.length})`}
          </button>
        </div>
      )}
    </div>
  );
}

function ApplyText(props: { label: string; max: number; value: string; setValue(text: string): void; onApply(text: string): void }) {
  return (
    <label className="field bulk-field">
      <span>{props.label}</span>
      <input
        type="text"
        maxLength={props.max}
        placeholder="Kosong = jangan ubah"
        value={props.value}
        onChange={(event) => props.setValue(event.target.value)}
      />
      <button
        type="button"
        className="button-quiet"
        disabled={props.value.trim() === ""}
        onClick={() => {
          props.onApply(props.value);
          props.setValue("");
        }}
      >
        Terapkan
      </button>
    </label>
  );
}
