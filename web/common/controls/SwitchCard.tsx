// The on/off switch of the dashboard's settings and dialogs.
import { useId } from "react";

/** A labelled on/off switch; the checkbox stays the control, the track only draws it. */
export function SwitchCard(props: {
  title: string;
  note?: string;
  checked: boolean;
  disabled?: boolean;
  onChange(checked: boolean): void;
}) {
  // Named by its visible title (and described by its note) outright: WebKitGTK names a checkbox
  // inside a label by its value, "on".
  const id = useId();
  return (
    <label className="switch-card dashboard-switch">
      <span>
        <span className="switch-card-title" id={`${id}-title`}>
          {props.title}
        </span>
        {props.note && (
          <>
            {" "}
            <span className="switch-card-note" id={`${id}-note`}>
              {props.note}
            </span>
          </>
        )}
      </span>
      <input
        type="checkbox"
        role="switch"
        className="sr-only"
        aria-labelledby={`${id}-title`}
        aria-describedby={props.note ? `${id}-note` : undefined}
        checked={props.checked}
        disabled={props.disabled}
        onChange={(e) => props.onChange(e.target.checked)}
      />
      <span className="switch-track" aria-hidden="true" />
    </label>
  );
}
