// A failure text as the user reads it: a known outside failure as its plain sentence with the
// tool's own text folded under "Rincian teknis"; anything else as it came.
import { outsideFailure } from "./outsideFailure";

/** The tool's own text, folded away; kept in its own words whatever the interface language. */
export function FailureDetails(props: { raw: string }) {
  return (
    <details className="failure-details">
      <summary>Rincian teknis</summary>
      <pre className="failure-raw" translate="no">
        {props.raw}
      </pre>
    </details>
  );
}

export function OutsideFailureText(props: { raw: string; className?: string }) {
  const failure = outsideFailure(props.raw);
  if (!failure) return <p className={props.className}>{props.raw}</p>;
  return (
    <div className={props.className} data-failure-kind={failure.kind}>
      <p className="failure-sentence">{failure.sentence}</p>
      <FailureDetails raw={props.raw} />
    </div>
  );
}
