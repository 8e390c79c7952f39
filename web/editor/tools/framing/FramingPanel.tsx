// The framing tool: zoom and pan for the whole clip, crop keyframes with an easing, and motion
// recording. The session (manual preview, recording) is shared with the output canvas and the crop
// guide, which apply framings through the same steps (framingSession.ts).
import { countParts } from "../../../common/textParts";
import { formatTimecode } from "../../edit/timecode";
import type { EditContext } from "../../edit/types";
import { Slider } from "../audio/AudioPanel";
import type { CropKeyframe, Easing, FramingOp, ToolEditPatch } from "../editTypes";
import { isMotionKeyframe } from "./framingMath";
import {
  addKeyframeHere,
  framingNow,
  keyframeApplies,
  moveSlider,
  resetFraming,
  sliderPans,
  startRecording,
  stopRecording,
  type FramingEnv,
  type FramingSession,
  type FramingStep,
} from "./framingSession";

export interface FramingPanelProps {
  context: EditContext;
  env: FramingEnv;
  session: FramingSession;
  setSession(session: FramingSession): void;
  onChange(patch: ToolEditPatch): void;
  seek(t: number): void;
  /** The primary crop panel of the framing frame at the playhead, when the track has one. */
  primary: FramingOp | null;
}

const EASINGS: [Easing, string][] = [
  ["smooth", "Smooth"],
  ["linear", "Linear"],
  ["hold", "Hold"],
];

export function FramingPanel(props: FramingPanelProps) {
  const { env, session } = props;
  const run = (step: FramingStep) => {
    props.setSession(step.session);
    if (Object.keys(step.patch).length) props.onChange(step.patch);
  };
  const keyframes = env.cropKeyframes as CropKeyframe[];
  const set = keyframes.filter((k) => !isMotionKeyframe(k));
  const recorded = keyframes.length - set.length;
  const pans = sliderPans(session, env);
  const zoom = session.motion || keyframeApplies(env) ? framingNow(session, env).scale : env.cropZoom;
  const recording = Boolean(session.motion);

  return (
    <div className="ew-tool-framing">
      {props.primary?.mok === false && (
        <p className="ew-note" role="note">
          Layout pada frame ini menampilkan frame penuh/slide, jadi Zoom, Pan, dan keyframe tidak mengubah hasil render di sini.
        </p>
      )}
      {props.primary?.lock && (
        <p className="ew-note" role="note">
          Mode framing Center mengunci pusat crop di tengah; hanya Zoom yang berlaku.
        </p>
      )}
      <fieldset className="ew-group">
        <legend>Transformasi</legend>
        <button type="button" className="ew-quiet" onClick={() => props.onChange(resetFraming(props.context))}>
          Reset Framing
        </button>
        <Slider
          label="Zoom"
          min={1}
          max={2}
          step={0.05}
          value={zoom}
          shown={`${zoom.toFixed(2)}×`}
          onChange={(value) => run(moveSlider(session, env, "zoom", value))}
        />
        <Slider
          label="Pan X"
          min={-1}
          max={1}
          step={0.05}
          value={pans.panX}
          shown={`${Math.round(pans.panX * 100)}%`}
          onChange={(value) => run(moveSlider(session, env, "panX", value))}
        />
        <Slider
          label="Pan Y"
          min={-1}
          max={1}
          step={0.05}
          value={pans.panY}
          shown={`${Math.round(pans.panY * 100)}%`}
          onChange={(value) => run(moveSlider(session, env, "panY", value))}
        />
        <p className="ew-note">Masuk ke Render Ulang. Pada Two Speaker Split, panel dua wajah tetap memakai compositor aman.</p>
      </fieldset>
      <fieldset className="ew-group">
        <legend>
          Keyframe <span className="ew-count">{set.length}</span>
        </legend>
        <div className="ew-segmented" role="radiogroup" aria-label="Easing">
          {EASINGS.map(([easing, label]) => (
            <button
              key={easing}
              type="button"
              role="radio"
              aria-checked={session.easing === easing}
              onClick={() => props.setSession({ ...session, easing })}
            >
              {label}
            </button>
          ))}
        </div>
        <button
          type="button"
          title="Simpan framing saat ini sebagai keyframe di posisi playhead"
          onClick={() => run(addKeyframeHere(session, env))}
        >
          Tambah/Perbarui Keyframe
        </button>
        {set.length === 0 ? (
          <p className="ew-note">Belum ada keyframe. Framing sama sepanjang klip.</p>
        ) : (
          <ul className="ew-list">
            {set.map((keyframe) => (
              <li key={keyframe.id}>
                <button type="button" className="ew-link" onClick={() => props.seek(keyframe.time)}>
                  {formatTimecode(keyframe.time)} · {keyframe.scale.toFixed(2)}x · {keyframe.easing}
                </button>
                <button type="button" onClick={() => props.onChange({ cropKeyframes: keyframes.filter((k) => k.id !== keyframe.id) })}>
                  Hapus
                </button>
              </li>
            ))}
          </ul>
        )}
      </fieldset>
      <fieldset className="ew-group">
        <legend>
          Rekam gerakan <span className="ew-count">{countParts(recorded, "titik", "1 titik")}</span>
        </legend>
        <button
          type="button"
          aria-pressed={recording}
          onClick={() => (recording ? run(stopRecording(session, env)) : props.setSession(startRecording(session, env)))}
        >
          {recording ? "Stop Rekam Pergerakan" : "Rekam Pergerakan Frame"}
        </button>
        <p className="ew-note">
          {recording
            ? `${session.motion!.count} titik direkam · putar video lalu geser frame`
            : "Merekam lintasan drag; berbeda dari keyframe tunggal."}
        </p>
        <label className="ew-switch">
          <input
            type="checkbox"
            checked={session.smoothing}
            onChange={(e) => props.setSession({ ...session, smoothing: e.target.checked })}
          />
          <span>Smooth gerakan tangan</span>
        </label>
        <p className="ew-note">Meredam gerakan kasar saat merekam tanpa menghentikan tracking wajah.</p>
        <button
          type="button"
          disabled={recorded === 0}
          onClick={() => props.onChange({ cropKeyframes: keyframes.filter((k) => !isMotionKeyframe(k)) })}
        >
          Hapus Rekaman
        </button>
      </fieldset>
    </div>
  );
}
