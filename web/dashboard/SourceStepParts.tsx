// Headings shared by the steps and setting rows of the "Video Baru" panel.

/** The number and name of a step of the panel, with its hint. */
export function StepLabel(props: { number: string; title: string; hint?: string }) {
  return (
    <div className="dashboard-step-head">
      <p className="dashboard-step-label">
        <span className="dashboard-step-number">{props.number}</span> <span className="section-label">{props.title}</span>
      </p>
      {props.hint && <p className="dashboard-hint">{props.hint}</p>}
    </div>
  );
}

export function SettingRowText(props: { title: string; note: string }) {
  return (
    <span className="dashboard-setting-row-text">
      <span className="dashboard-setting-row-title">{props.title}</span> <span className="dashboard-setting-row-note">{props.note}</span>
    </span>
  );
}

export function BlockHead(props: { label: string; title: string; hint: string }) {
  return (
    <div className="dashboard-setting-block-head">
      <p className="section-label">{props.label}</p>
      <p className="dashboard-setting-block-title">{props.title}</p>
      <p className="dashboard-hint">{props.hint}</p>
    </div>
  );
}
