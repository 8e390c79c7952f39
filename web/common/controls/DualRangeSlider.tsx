// A two-handle range slider with number fields, an optional non-linear scale, markers and ticks.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { PLATFORM_LOGOS } from "./platformLogos";
import { fromPosition, percentOf, placeMarkers, shortDuration, toPosition, type Scale, type SliderMarker } from "./durations";
import { clamp } from "../numbers";
import { messageInLanguage } from "../MessageText";
import { numberedParts } from "../textParts";
import { useTranslated } from "../translator";

export interface DualRangeSliderProps {
  min: number;
  max: number;
  minGap?: number;
  step?: number;
  value: readonly [number, number];
  onChange(value: [number, number]): void;
  formatLabel?: (value: number) => string;
  markers?: readonly SliderMarker[];
  ticks?: readonly number[];
  scale?: Scale;
  floatingLabels?: boolean;
  disabled?: boolean;
  showInputs?: boolean;
  markersAsGuides?: boolean;
  label?: string;
}

function parseNumber(text: string): number | null {
  if (text.trim() === "") return null;
  const number = Number(text);
  return Number.isFinite(number) ? number : null;
}

function roundToStep(value: number, step: number): number {
  const rounded = Math.round(value / step) * step;
  // Keep decimal steps free of binary noise (0.30000000000000004).
  const decimals = (String(step).split(".")[1] ?? "").length;
  return Number(rounded.toFixed(decimals));
}

export function DualRangeSlider(props: DualRangeSliderProps) {
  // The page translator only handles whole attributes: their fixed words are translated here.
  const translated = useTranslated();
  const {
    min,
    max,
    minGap = 0,
    step = 1,
    value,
    onChange,
    formatLabel = shortDuration,
    markers = [],
    ticks = [],
    scale,
    floatingLabels = false,
    disabled = false,
    showInputs = true,
    markersAsGuides = false,
  } = props;
  const [low, high] = value;
  const [lowText, setLowText] = useState(String(low));
  const [highText, setHighText] = useState(String(high));
  const editing = useRef<"low" | "high" | null>(null);

  useEffect(() => {
    if (editing.current !== "low") setLowText(String(low));
    if (editing.current !== "high") setHighText(String(high));
  }, [low, high]);

  const applyLow = (next: number) => onChange([clamp(next, min, high - minGap), high]);
  const applyHigh = (next: number) => onChange([low, clamp(next, low + minGap, max)]);

  function commit(which: "low" | "high"): void {
    editing.current = null;
    const typed = parseNumber(which === "low" ? lowText : highText);
    if (typed === null) {
      if (which === "low") setLowText(String(low));
      else setHighText(String(high));
      return;
    }
    if (which === "low") {
      const applied = clamp(typed, min, high - minGap);
      setLowText(String(applied));
      applyLow(typed);
    } else {
      const applied = clamp(typed, low + minGap, max);
      setHighText(String(applied));
      applyHigh(typed);
    }
  }

  function onFieldKey(event: KeyboardEvent<HTMLInputElement>): void {
    if (event.key === "Enter") event.currentTarget.blur();
  }

  // While typing, the range shows the typed number within bounds, else the current value.
  const shownLow = (() => {
    const typed = editing.current === "low" ? parseNumber(lowText) : null;
    return typed === null ? low : clamp(typed, min, max);
  })();
  const shownHigh = (() => {
    const typed = editing.current === "high" ? parseNumber(highText) : null;
    return typed === null ? high : clamp(typed, min, max);
  })();

  const lowPercent = percentOf(low, min, max, scale);
  const highPercent = percentOf(high, min, max, scale);
  const positionMin = scale ? Math.round(toPosition(scale, min, min, max)) : min;
  const positionMax = scale ? Math.round(toPosition(scale, max, min, max)) : max;
  const handleValue = (v: number) => (scale ? Math.round(toPosition(scale, v, min, max)) : v);
  const valueAt = (raw: string) => {
    const number = Number(raw);
    return scale ? roundToStep(fromPosition(scale, number, min, max), step) : number;
  };

  const placed = placeMarkers(markers, min, max, scale);
  const shownTicks = ticks.filter((tick) => tick >= min && tick <= max);
  const label = props.label ?? "Rentang durasi";

  return (
    <div className={disabled ? "dual-range dual-range-disabled" : "dual-range"}>
      {showInputs && (
        <div className="dual-range-fields">
          <label className="dual-range-field">
            <span className="field-label">Durasi minimum</span>
            <input
              type="number"
              className="setting-input"
              value={lowText}
              disabled={disabled}
              step={step}
              onFocus={() => (editing.current = "low")}
              onChange={(event) => {
                editing.current = "low";
                setLowText(event.target.value);
              }}
              onBlur={() => commit("low")}
              onKeyDown={onFieldKey}
            />
          </label>
          <span className="dual-range-range">{`${formatLabel(shownLow)} – ${formatLabel(shownHigh)}`}</span>
          <label className="dual-range-field">
            <span className="field-label">Durasi maksimum</span>
            <input
              type="number"
              className="setting-input"
              value={highText}
              disabled={disabled}
              step={step}
              onFocus={() => (editing.current = "high")}
              onChange={(event) => {
                editing.current = "high";
                setHighText(event.target.value);
              }}
              onBlur={() => commit("high")}
              onKeyDown={onFieldKey}
            />
          </label>
        </div>
      )}
      {!showInputs && <span className="dual-range-range">{`${formatLabel(low)} – ${formatLabel(high)}`}</span>}
      <div className="dual-range-track-area">
        {placed.length > 0 && (
          <div className={markersAsGuides ? "dual-range-markers dual-range-markers-guides" : "dual-range-markers"}>
            {placed.map((marker) => (
              <div
                key={`${marker.value}-${marker.label}`}
                className={`dual-range-marker dual-range-marker-row-${marker.row} dual-range-marker-${marker.tones[0]}${
                  marker.alignEnd ? " dual-range-marker-end" : ""
                }`}
                style={marker.alignEnd ? { right: 0 } : { left: `${marker.percent}%` }}
                title={marker.sublabel ? `${marker.label} · ${messageInLanguage(marker.sublabel, translated)}` : marker.label}
              >
                <span className="dual-range-marker-dot" aria-hidden="true" />
                {!markersAsGuides && (
                  <span className="dual-range-marker-text">
                    {marker.platforms.map((platform) => (
                      <img key={platform} className="dual-range-marker-logo" src={PLATFORM_LOGOS[platform]} alt="" width={12} height={12} />
                    ))}
                    <span className="dual-range-marker-label">{marker.label}</span>
                    {marker.sublabel && <span className="dual-range-marker-sublabel">{numberedParts(marker.sublabel)}</span>}
                  </span>
                )}
              </div>
            ))}
          </div>
        )}
        <div className="dual-range-track">
          <div className="dual-range-band" style={{ left: `${lowPercent}%`, width: `${Math.max(0, highPercent - lowPercent)}%` }} />
          <input
            type="range"
            className="dual-range-handle"
            aria-label={`${label}: minimum`}
            min={positionMin}
            max={positionMax}
            step={scale ? 1 : step}
            value={handleValue(low)}
            disabled={disabled}
            onChange={(event) => applyLow(valueAt(event.target.value))}
          />
          <input
            type="range"
            className="dual-range-handle"
            aria-label={`${label}: maksimum`}
            min={positionMin}
            max={positionMax}
            step={scale ? 1 : step}
            value={handleValue(high)}
            disabled={disabled}
            onChange={(event) => applyHigh(valueAt(event.target.value))}
          />
          {floatingLabels && (
            <>
              <span className="dual-range-float" style={{ left: `${lowPercent}%` }}>
                {formatLabel(low)}
              </span>
              <span className="dual-range-float" style={{ left: `${highPercent}%` }}>
                {formatLabel(high)}
              </span>
            </>
          )}
        </div>
        {shownTicks.length > 0 && (
          <div className="dual-range-ticks" aria-hidden="true">
            {shownTicks.map((tick) => (
              <span key={tick} className="dual-range-tick" style={{ left: `${percentOf(tick, min, max, scale)}%` }}>
                {formatLabel(tick)}
              </span>
            ))}
          </div>
        )}
      </div>
    </div>
  );
}
