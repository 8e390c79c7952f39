// The on/off switch of the dashboard's settings and dialogs.
/** A labelled on/off switch; the checkbox stays the control, the track only draws it. */
export function SwitchCard(props: {
  title: string;
  note?: string;
  checked: boolean;
  disabled?: boolean;
  onChange(checked: boolean): void;
}) {
  return (
    <label className="switch-card dashboard-switch">
      <span>
        <span className="switch-card-title">{props.title}</span>
        {props.note && (
          <>
            {" "}
            <span className="switch-card-note">{props.note}</span>
          </>
        )}
      </span>
      <input
        type="checkbox"
        className="sr-only"
        checked={props.checked}
        disabled={props.disabled}
        onChange={(e) => props.onChange(e.target.checked)}
      />
      <span className="switch-track" aria-hidden="true" />
    </label>
  );
}
