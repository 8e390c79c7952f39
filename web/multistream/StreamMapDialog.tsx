// The stream-map dialog: the user marks the facecam, an optional guest camera and an optional
// donation area on the stream's live picture; the preview shows the 9:16 result; saving waits
// for the manager's confirmation. Escape cancels.
import { useEffect, useId, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { drawLayoutMapPreview, normalizeDrawnBox, type Box } from "../common/layoutMap";
import { Modal } from "../common/modal";
import { useLiveMonitor } from "./liveMonitorStore";
import { isEndedStatus } from "./sessions";
import { STEP_NAMES, boxWithField, buildStreamMap, fieldPercent, previewMap, type BoxField } from "./streamMap";

const GUIDANCE = [
  "Seret kotak pada gambar livestream untuk memilih seluruh frame kamera. Sesuaikan posisi dan ukuran lewat kolom persen.",
  "Tamu / Discord opsional. Seret kotak jika ada, atau lewati langkah ini untuk memakai Facecam saja.",
  "Donasi dideteksi otomatis. Lewati langkah ini atau pilih area Donation untuk mengganti crop saat donasi muncul.",
];
const FIELDS: ReadonlyArray<{ label: string; field: BoxField; min: number }> = [
  { label: "Kiri (%)", field: 0, min: 0 },
  { label: "Atas (%)", field: 1, min: 0 },
  { label: "Lebar (%)", field: 2, min: 3 },
  { label: "Tinggi (%)", field: 3, min: 3 },
];

export interface StreamMapDialogProps {
  streamId: string;
  manualLayoutMap: Record<string, unknown> | null | undefined;
  status: string;
  error?: string | null;
  onSave(map: unknown): Promise<void>;
  onCancel(): Promise<void>;
}

function boxOf(value: unknown): Box | null {
  return Array.isArray(value) && value.length === 4 && value.every((n) => typeof n === "number") ? (value as Box) : null;
}

export function StreamMapDialog(props: StreamMapDialogProps) {
  const titleId = useId();
  const map = props.manualLayoutMap ?? {};
  const [boxes, setBoxes] = useState<[Box | null, Box | null, Box | null]>(() => [
    boxOf((map.streamer as { box?: unknown } | undefined)?.box),
    boxOf((map.guests as { tiles?: { box?: unknown }[] } | undefined)?.tiles?.[0]?.box),
    boxOf(map.donation_box),
  ]);
  const [step, setStep] = useState(0);
  const [saving, setSaving] = useState(false);
  const [failure, setFailure] = useState("");
  const newest = useLiveMonitor((state) => state.previews[props.streamId]);
  const [shown, setShown] = useState(newest);
  const [loaded, setLoaded] = useState(false);
  const [broken, setBroken] = useState(false);
  const picture = useRef<HTMLImageElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const drag = useRef<{ x: number; y: number; before: Box | null; pointer: number } | null>(null);
  const ended = isEndedStatus(props.status);

  // The picture is taken once, when it first arrives.
  useEffect(() => {
    if (!shown && newest) setShown(newest);
  }, [newest, shown]);

  useEffect(() => {
    if (!loaded || !picture.current || !canvas.current) return;
    drawLayoutMapPreview(
      canvas.current,
      picture.current,
      previewMap(boxes[0], boxes[1]),
      { width: 1080, height: 1920 },
      0,
      boxes[2] ?? undefined,
    );
  }, [boxes, loaded]);

  const setBox = (index: number, box: Box | null) =>
    setBoxes((current) => {
      const next = [...current] as typeof current;
      next[index] = box;
      return next;
    });

  // Pointer positions as fractions of the drawn picture itself: its box in the dialog may be
  // taller or wider than the picture.
  const fraction = (event: ReactPointerEvent<HTMLDivElement>) => {
    const rect = (picture.current ?? event.currentTarget).getBoundingClientRect();
    const clamp = (v: number) => Math.min(1, Math.max(0, v));
    return { x: clamp((event.clientX - rect.left) / (rect.width || 1)), y: clamp((event.clientY - rect.top) / (rect.height || 1)) };
  };
  const canDraw = loaded && !ended && !saving;

  const save = async (skipDonation: boolean) => {
    const built = buildStreamMap(boxes[0], boxes[1], skipDonation ? null : boxes[2], skipDonation);
    if (typeof built === "string") {
      setFailure(built);
      return;
    }
    setSaving(true);
    setFailure("");
    try {
      await props.onSave(built);
    } catch (reason) {
      setFailure(String(reason));
    } finally {
      setSaving(false);
    }
  };

  const cancel = async () => {
    if (saving) return;
    try {
      await props.onCancel();
    } catch (reason) {
      setFailure(String(reason));
    }
  };

  const current = boxes[step];
  const confirmDisabled = saving || ended || !loaded || !current;
  return (
    <Modal kind="stream-map" onEscape={() => void cancel()} labelledBy={titleId} className="stream-map-dialog">
      <p className="section-label">Peta Stream</p>
      <div className="stream-map-steps">
        {STEP_NAMES.map((name, index) => (
          <button
            key={name}
            type="button"
            className={index === step ? "button-chip button-chip-active" : "button-chip"}
            disabled={index > step || saving}
            onClick={() => setStep(index)}
          >
            {`${index + 1}. `}
            {name}
            {index > 0 && " (opsional)"}
          </button>
        ))}
      </div>
      <h2 id={titleId}>
        Pilih frame <span>{STEP_NAMES[step]}</span>
      </h2>
      <p>{GUIDANCE[step]}</p>
      <div className="stream-map-body">
        <div
          className="stream-map-picture"
          data-stream-map-picture=""
          onPointerDown={(event) => {
            if (event.button !== 0 || !canDraw) return;
            const start = fraction(event);
            drag.current = { ...start, before: boxes[step], pointer: event.pointerId };
            event.currentTarget.setPointerCapture?.(event.pointerId);
          }}
          onPointerMove={(event) => {
            const active = drag.current;
            if (!active || active.pointer !== event.pointerId) return;
            const point = fraction(event);
            const box = normalizeDrawnBox(active.x, active.y, point.x, point.y);
            if (box) setBox(step, box);
          }}
          onPointerUp={(event) => {
            const active = drag.current;
            if (!active) return;
            drag.current = null;
            const point = fraction(event);
            setBox(step, normalizeDrawnBox(active.x, active.y, point.x, point.y) ?? active.before);
          }}
          onPointerCancel={() => {
            const active = drag.current;
            drag.current = null;
            if (active) setBox(step, active.before);
          }}
        >
          {shown ? (
            <div className="stream-map-frame" data-stream-map-frame="">
              <img
                ref={picture}
                src={shown.image}
                alt=""
                draggable={false}
                onLoad={() => {
                  setLoaded(true);
                  setBroken(false);
                }}
                onError={() => setBroken(true)}
              />
              {boxes.map(
                (box, index) =>
                  box && (
                    <span
                      key={STEP_NAMES[index]}
                      className={index === step ? "stream-map-box stream-map-box-current" : "stream-map-box"}
                      style={{ left: `${box[0] * 100}%`, top: `${box[1] * 100}%`, width: `${box[2] * 100}%`, height: `${box[3] * 100}%` }}
                    >
                      {STEP_NAMES[index]}
                    </span>
                  ),
              )}
              {broken && <p className="stream-map-note">Frame gagal dibuka. Ambil frame terbaru atau batalkan.</p>}
            </div>
          ) : ended ? (
            <p className="stream-map-note">Siaran tidak tersedia. Batalkan lalu coba livestream aktif.</p>
          ) : (
            <p className="stream-map-note">
              <strong>Menunggu frame livestream</strong> <span>Deteksi hook menunggu pemilihan selesai.</span>
            </p>
          )}
        </div>
        <div className="stream-map-preview">
          <p className="field-label">
            Preview hasil <span>9:16</span>
          </p>
          <canvas ref={canvas} width={360} height={640} hidden={!loaded} />
          {!loaded && <p>Memuat preview...</p>}
          <p>Preview mengikuti kotak dan kolom persen. Donation otomatis tampil pada hasil saat terdeteksi.</p>
        </div>
      </div>
      <button
        type="button"
        className="button-quiet"
        disabled={saving || ended || !newest || newest === shown}
        onClick={() => {
          setLoaded(false);
          setShown(newest);
        }}
      >
        Ambil frame terbaru
      </button>
      <div className="stream-map-fields">
        {FIELDS.map(({ label, field, min }) => (
          <label key={label}>
            <span className="field-label">{label}</span>
            <input
              type="number"
              step={0.1}
              min={min}
              max={100}
              value={fieldPercent(current, field)}
              disabled={saving}
              onChange={(event) => setBox(step, boxWithField(current, field, event.target.value))}
            />
          </label>
        ))}
      </div>
      <div className="modal-actions">
        {step > 0 && (
          <button type="button" className="button-quiet" disabled={saving} onClick={() => setStep(step - 1)}>
            Kembali
          </button>
        )}
        <button type="button" className="button-secondary" disabled={saving} onClick={() => void cancel()}>
          Batal
        </button>
        {step === 1 && (
          <button
            type="button"
            className="button-secondary"
            disabled={saving || ended}
            onClick={() => {
              setBox(1, null);
              setStep(2);
            }}
          >
            Lewati Tamu / Discord Cam
          </button>
        )}
        {step < 2 ? (
          <button type="button" className="button-primary" disabled={confirmDisabled} onClick={() => setStep(step + 1)}>
            {/* One inline box: as loose flex items of the button, the space between would be dropped. */}
            <span>
              Konfirmasi <span>{STEP_NAMES[step]}</span>
            </span>
          </button>
        ) : (
          <>
            <button type="button" className="button-secondary" disabled={saving || ended} onClick={() => void save(true)}>
              Lewati - Deteksi Donation Otomatis
            </button>
            <button type="button" className="button-primary" disabled={confirmDisabled} onClick={() => void save(false)}>
              {saving ? "Menyimpan..." : "Gunakan Donation Manual"}
            </button>
          </>
        )}
      </div>
      {failure && (
        <p className="stream-map-error" data-map-error="">
          {failure}
        </p>
      )}
      {props.error && <p className="stream-map-error">{props.error}</p>}
    </Modal>
  );
}
