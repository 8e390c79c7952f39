// One row of a platform column: thumbnail, title, schedule, status, actions and the detail
// editor of the item.
import { useState } from "react";
import { PLATFORM_LOGOS } from "../common/controls/platformLogos";
import { localeOf, useLanguage } from "../common/language";
import { localFileAddress, openUrl, revealInFileManager } from "../host";
import { errorText } from "../common/format";
import { numberedParts } from "../common/textParts";
import { useTranslated } from "../common/translator";
import { moveItemToAccount } from "./bulk";
import { connectionBlocker, publishTargets } from "./connections";
import { friendlyPublishError, tikTokDeclaration, tikTokDisclosureLabel } from "./publishItem";
import { brandContentEffective, itemBlocker } from "./readiness";
import { relativeScheduleParts } from "./schedule";
import { PLATFORM_LABELS, type UploadQueueItem } from "./types";
import { uploadStore } from "./uploadStore";
import { useUploadSnapshot } from "./uploadRuntime";

export const STATUS_LABELS: Readonly<Record<UploadQueueItem["status"], string>> = {
  waiting: "Menunggu",
  uploading: "Mengunggah",
  processing: "Diproses TikTok",
  completed: "Selesai",
  failed: "Gagal",
  cancelled: "Dibatalkan",
};

/** The row's picture: the thumbnail, else the clip's ".preview.jpg" beside it. */
export function previewImagePath(item: Pick<UploadQueueItem, "thumbnail" | "path">): string | null {
  if (item.thumbnail) return item.thumbnail;
  const match = /^(.*[\\/])?([^\\/]+)\.[^.\\/]+$/.exec(item.path);
  if (!match || !match[2]) return null;
  return `${match[1] ?? ""}${match[2]}.preview.jpg`;
}

export function titleOrLabel(item: Pick<UploadQueueItem, "title" | "label">): string {
  return item.title.trim() || item.label;
}

function durationText(seconds: number): string {
  const whole = Math.max(0, Math.round(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

function localInputValue(iso: string | undefined): string {
  if (!iso) return "";
  const time = new Date(iso);
  if (Number.isNaN(time.getTime())) return "";
  const offset = time.getTimezoneOffset() * 60000;
  return new Date(time.getTime() - offset).toISOString().slice(0, 16);
}

export function Thumbnail(props: { item: UploadQueueItem; failed: boolean; onFail(): void }) {
  const path = previewImagePath(props.item);
  const src = !props.failed && path ? localFileAddress(path) : PLATFORM_LOGOS[props.item.platform];
  return <img className="upload-thumb" src={src} alt="" onError={props.failed ? undefined : props.onFail} />;
}

const spaced = (level: string) => level.replace(/_/g, " ");

export function UploadRow(props: {
  item: UploadQueueItem;
  now: number;
  expanded: boolean;
  selected: boolean;
  thumbFailed: boolean;
  onThumbFail(): void;
  onToggle(): void;
  onSelect(on: boolean): void;
  onPreview(): void;
  onPublishNow(): void;
}) {
  const { item, now } = props;
  const snapshot = useUploadSnapshot();
  const { language } = useLanguage();
  const store = uploadStore();
  const say = useTranslated();
  const blocker = itemBlocker(item, now) ?? connectionBlocker(snapshot.connections, item.platform, item.accountId);
  const blocked = item.status === "waiting" && blocker !== null;
  const active = item.status === "uploading" || item.status === "processing";
  const name = titleOrLabel(item);
  const nowBlocker = itemBlocker(item, now, true);
  const sendingThis = snapshot.publishNowId === item.id;
  const message = item.status === "failed" ? friendlyPublishError(item.message) : item.message;
  const publishTime = item.publishAt ? new Date(item.publishAt) : null;
  return (
    <article className={`upload-row${blocked ? " upload-row-blocked" : ""}`} data-item-id={item.id} data-status={item.status}>
      <div className="upload-row-main">
        <input
          type="checkbox"
          aria-label={`${say("Pilih")} ${name}`}
          checked={props.selected}
          disabled={active}
          onChange={(event) => props.onSelect(event.target.checked)}
        />
        <button type="button" className="upload-thumb-button" aria-label={`Putar pratinjau ${name}`} onClick={props.onPreview}>
          <Thumbnail item={item} failed={props.thumbFailed} onFail={props.onThumbFail} />
          <span className="upload-play" aria-hidden="true">
            ▶
          </span>
        </button>
        <div className="upload-row-text">
          <p className="upload-row-title">
            {item.platform === "youtube" && (
              <span className="pill">
                {(item.compatibilityChecked ? !item.compatibilityError : item.asShort) ? "Shorts" : "Tidak Memenuhi Syarat"}
              </span>
            )}
            <strong translate="no">{name}</strong>
          </p>
          <p className="upload-row-meta">
            <span translate="no">{item.accountLabel}</span>
            {" · "}
            <span>
              {publishTime && !Number.isNaN(publishTime.getTime())
                ? [
                    "Terbit",
                    " ",
                    ...relativeScheduleParts(item.publishAt, now),
                    " ",
                    publishTime.toLocaleString(localeOf(language), { dateStyle: "medium", timeStyle: "short" }),
                  ]
                : "Terbit begitu terunggah"}
            </span>
            {" · "}
            <span>{durationText(item.durationSec)}</span>
          </p>
          {active && (
            <div
              className="upload-progress"
              role="progressbar"
              aria-label="Progress upload"
              aria-valuenow={item.progress}
              aria-valuemin={0}
              aria-valuemax={100}
            >
              <span style={{ width: `${Math.max(0, Math.min(100, item.progress))}%` }} />
            </div>
          )}
          <p className="upload-row-message">{blocked ? numberedParts(blocker) : message && numberedParts(message)}</p>
        </div>
        <span className={`pill upload-status upload-status-${item.status}`}>{STATUS_LABELS[item.status]}</span>
        <button type="button" className="button-quiet" onClick={props.onToggle}>
          {props.expanded ? "Tutup Detail" : "Detail"}
        </button>
      </div>
      <div className="upload-row-actions">
        {item.status === "waiting" && (
          <button
            type="button"
            className="button-primary"
            disabled={snapshot.busy || snapshot.publishNowId !== null || nowBlocker !== null}
            title={nowBlocker ?? undefined}
            onClick={props.onPublishNow}
          >
            {sendingThis ? "Mengunggah Sekarang..." : "Upload Sekarang"}
          </button>
        )}
        {item.platform === "youtube" && item.status === "uploading" && (
          <button type="button" className="button-quiet" onClick={() => store.stopYouTubeUpload(item.id)}>
            Hentikan
          </button>
        )}
        {(item.status === "failed" || item.status === "cancelled") && (
          <button
            type="button"
            className="button-quiet"
            onClick={() => store.updateUploadItem(item.id, { status: "waiting", message: "Dicoba lagi." })}
          >
            Coba Lagi
          </button>
        )}
        {item.url && (
          <button type="button" className="button-quiet" onClick={() => void openUrl(item.url!).catch(() => {})}>
            Buka Video
          </button>
        )}
        <button
          type="button"
          className="button-quiet"
          onClick={() =>
            void revealInFileManager(item.path).catch((failure) => store.ui.showError(`Lokasi tidak dapat dibuka: ${errorText(failure)}`))
          }
        >
          Folder
        </button>
        <button type="button" className="button-quiet" disabled={active} onClick={() => store.removeUploadItem(item.id)}>
          Hapus
        </button>
      </div>
      {props.expanded && <DetailEditor item={item} />}
    </article>
  );
}

function Check(props: { label: string; checked: boolean; disabled?: boolean; onChange(on: boolean): void }) {
  return (
    <label className="upload-check">
      <input type="checkbox" checked={props.checked} disabled={props.disabled} onChange={(event) => props.onChange(event.target.checked)} />
      <span>{props.label}</span>
    </label>
  );
}

export function Declaration({ item }: { item: UploadQueueItem }) {
  const declaration = tikTokDeclaration(item);
  return (
    <span className="tiktok-declaration">
      {declaration.text}{" "}
      {declaration.links.map((link) => (
        <a
          key={link.url}
          href={link.url}
          onClick={(event) => {
            event.preventDefault();
            void openUrl(link.url).catch(() => {});
          }}
        >
          {link.label}
        </a>
      ))}
    </span>
  );
}

function DetailEditor({ item }: { item: UploadQueueItem }) {
  const snapshot = useUploadSnapshot();
  const store = uploadStore();
  const locked = item.status === "uploading" || item.status === "processing" || item.status === "completed";
  const update = (fields: Partial<UploadQueueItem>) => store.updateUploadItem(item.id, fields);
  const targets = publishTargets(snapshot.connections, item.platform);
  const [draftTime, setDraftTime] = useState<string | null>(null);
  const connectionName =
    item.platform === "x" || item.platform === "facebook" || item.platform === "instagram"
      ? snapshot.connections.social[item.platform]?.display_name
      : null;
  const branded = brandContentEffective(item);
  const disclosure = tikTokDisclosureLabel(item);
  return (
    <fieldset className="upload-detail" disabled={locked}>
      <label className="field">
        <span>Akun tujuan</span>
        <select
          value={targets.some((target) => target.accountId === item.accountId) ? item.accountId : ""}
          onChange={(event) => void moveItemToAccount(store, item, event.target.value)}
        >
          <option value="">Pilih akun</option>
          {targets.map((target) => (
            <option key={target.key} value={target.accountId} translate="no">
              {target.label}
            </option>
          ))}
        </select>
        <small>Job, jadwal, percobaan ulang, dan batas upload hanya berlaku untuk akun ini.</small>
      </label>
      <label className="field">
        <span>Judul</span>
        <input type="text" maxLength={100} value={item.title} onChange={(event) => update({ title: event.target.value })} />
        <small>{`${item.title.length}/100`}</small>
      </label>
      <label className="field">
        <span>Deskripsi</span>
        <textarea maxLength={5000} rows={5} value={item.description} onChange={(event) => update({ description: event.target.value })} />
      </label>
      {item.platform === "youtube" && (
        <>
          <label className="field">
            <span>Dibuat untuk anak-anak?</span>
            <select
              value={item.audience}
              onChange={(event) => {
                const audience = event.target.value as UploadQueueItem["audience"];
                update(audience ? { audience, message: "Menunggu jadwal." } : { audience });
              }}
            >
              <option value="">Pilih audiens</option>
              <option value="no">Tidak dibuat untuk anak-anak</option>
              <option value="yes">Ya, dibuat untuk anak-anak</option>
            </select>
          </label>
          <label className="field">
            <span>Privasi</span>
            <select
              value={item.privacy}
              disabled={!!item.publishAt}
              onChange={(event) => update({ privacy: event.target.value as UploadQueueItem["privacy"] })}
            >
              <option value="private">Private</option>
              <option value="unlisted">Unlisted</option>
              <option value="public">Public</option>
            </select>
            {item.publishAt && <small>Terkunci Private sampai jadwalnya tiba; YouTube menerbitkannya publik saat itu.</small>}
          </label>
          <label className="field">
            <span>Jadwal terbit</span>
            <input
              type="datetime-local"
              value={draftTime ?? localInputValue(item.publishAt)}
              onChange={(event) => setDraftTime(event.target.value)}
              onBlur={() => {
                if (draftTime === null) return;
                const value = draftTime;
                setDraftTime(null);
                if (!value) update({ publishAt: undefined });
                else {
                  const time = new Date(value);
                  if (!Number.isNaN(time.getTime())) update({ publishAt: time.toISOString(), privacy: "private" });
                }
              }}
            />
            <button type="button" className="button-quiet" disabled={!item.publishAt} onClick={() => update({ publishAt: undefined })}>
              Terbit Sekarang
            </button>
            <small>
              Berkas tetap diunggah sekarang juga. Yang dijadwalkan hanya penerbitannya, dan YouTube yang menepatinya walaupun aplikasi
              ditutup.
            </small>
          </label>
        </>
      )}
      {item.platform === "tiktok" && (
        <div className="upload-tiktok">
          <p className="field-label">Mode TikTok</p>
          <p>
            <strong>Direct Post</strong> Video dipublikasikan langsung. Mode Inbox/draft tidak digunakan.
          </p>
          <label className="field">
            <span>Privasi TikTok</span>
            <select value={item.tiktokPrivacy ?? ""} onChange={(event) => update({ tiktokPrivacy: event.target.value || undefined })}>
              <option value="">Pilih privasi</option>
              {(item.tiktokPrivacyOptions ?? []).map((level) => (
                <option key={level} value={level} disabled={level === "SELF_ONLY" && branded}>
                  {spaced(level)}
                </option>
              ))}
            </select>
            {item.tiktokMaxDurationSec !== undefined && (
              <small>{numberedParts(`Batas durasi akun: ${item.tiktokMaxDurationSec} detik.`)}</small>
            )}
          </label>
          {item.tiktokCreatorNickname && (
            <p>
              Mengirim sebagai <span translate="no">{`@${item.tiktokCreatorNickname}`}</span>
            </p>
          )}
          <p className="field-label">Interaksi TikTok</p>
          {(
            [
              ["Izinkan komentar", "tiktokAllowComment", "tiktokCommentLocked"],
              ["Izinkan duet", "tiktokAllowDuet", "tiktokDuetLocked"],
              ["Izinkan stitch", "tiktokAllowStitch", "tiktokStitchLocked"],
            ] as const
          ).map(([label, allow, lock]) => (
            <Check
              key={allow}
              label={item[lock] ? `${label} — dikunci TikTok untuk akun ini` : label}
              checked={!item[lock] && item[allow]}
              disabled={item[lock] === true}
              onChange={(on) => update({ [allow]: on })}
            />
          ))}
          <Check
            label="Konten ini mempromosikan saya, brand, produk, atau layanan"
            checked={item.tiktokCommercial}
            onChange={(on) =>
              update(
                on
                  ? { tiktokCommercial: true, tiktokConsentGiven: false }
                  : { tiktokCommercial: false, tiktokBrandOrganic: false, tiktokBrandContent: false, tiktokConsentGiven: false },
              )
            }
          />
          {item.tiktokCommercial && (
            <div className="upload-commercial">
              <p className="field-label">Deklarasi konten komersial TikTok</p>
              <Check
                label={'Your Brand — mempromosikan diri/bisnis sendiri (TikTok memberi label "Promotional content")'}
                checked={item.tiktokBrandOrganic}
                onChange={(on) => update({ tiktokBrandOrganic: on, tiktokConsentGiven: false })}
              />
              <Check
                label={
                  'Branded Content — kerja sama berbayar dengan pihak ketiga (TikTok memberi label "Paid partnership"; tidak boleh privasi Only Me)'
                }
                checked={item.tiktokBrandContent}
                disabled={item.tiktokPrivacy === "SELF_ONLY"}
                onChange={(on) => update({ tiktokBrandContent: on, tiktokConsentGiven: false })}
              />
              {item.tiktokPrivacy === "SELF_ONLY" && (
                <p className="field-note">Branded Content tidak boleh privasi Only Me. Pilih privasi lain untuk mengaktifkannya.</p>
              )}
              {!item.tiktokBrandOrganic && !item.tiktokBrandContent && (
                <p className="field-note">Pilih Your Brand dan/atau Branded Content, atau matikan togglenya.</p>
              )}
              {disclosure && <p>{`TikTok akan melabeli video ini: ${disclosure}`}</p>}
            </div>
          )}
          <label className="upload-check">
            <input
              type="checkbox"
              checked={item.tiktokConsentGiven}
              onChange={(event) => update({ tiktokConsentGiven: event.target.checked })}
            />
            <Declaration item={item} />
          </label>
        </div>
      )}
      {(item.platform === "instagram" || item.platform === "facebook" || item.platform === "x") && (
        <p className="field">
          <span>Tujuan</span> <strong translate="no">{connectionName || PLATFORM_LABELS[item.platform]}</strong>
        </p>
      )}
      <Check
        label="Konten realistis yang diubah atau dibuat secara sintetis atau AI"
        checked={item.synthetic}
        onChange={(on) => update({ synthetic: on })}
      />
    </fieldset>
  );
}
