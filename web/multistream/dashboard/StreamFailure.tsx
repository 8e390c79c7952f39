// Why a watched stream could not be read: a known outside failure (no network, a private or
// removed video) as its plain sentence, and yt-dlp's own words folded under "Rincian teknis".
import { FailureDetails } from "../../common/OutsideFailureText";
import { outsideFailure } from "../../common/outsideFailure";

export function StreamFailure({ raw }: { raw: string }) {
  const failure = outsideFailure(raw);
  return (
    <div className="stream-card-error" data-stream-failure={failure?.kind ?? ""}>
      {failure && <p className="failure-sentence">{failure.sentence}</p>}
      <FailureDetails raw={raw} />
    </div>
  );
}
