// The worker asks how to go on with face identity; a countdown shows when its own fallback
// applies. Not closed by Escape or by a click outside.
import { useEffect, useId, useState } from "react";
import { Modal } from "../common/modal";
import { useLanguage } from "../common/language";
import { formatCountdown } from "../common/queue/formats";
import { remainingSeconds, type IdentityMode, type PendingDecision } from "../common/queue/faceIdentity";

export function FaceIdentityDialog(props: {
  decision: PendingDecision;
  now?: () => number;
  onTick: () => void;
  onChoose: (choice: IdentityMode) => void;
}) {
  const { t } = useLanguage();
  const titleId = useId();
  const bodyId = useId();
  const now = props.now ?? Date.now;
  const { decision, onTick } = props;
  const [remaining, setRemaining] = useState(() => remainingSeconds(decision, now()));
  useEffect(() => {
    setRemaining(remainingSeconds(decision, now()));
    onTick();
    const timer = window.setInterval(() => {
      setRemaining(remainingSeconds(decision, now()));
      onTick();
    }, 1000);
    return () => window.clearInterval(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [decision, onTick]);

  const { model } = decision;
  const full = model.fromMode === "full";
  const offerLite = full && model.choices.includes("lite");
  const time = formatCountdown(remaining);
  return (
    <Modal kind="face-identity" labelledBy={titleId} className="dashboard-dialog face-identity-dialog">
      <p className="section-label">{t("faceId.dialog.eyebrow")}</p>
      <h2 id={titleId}>{t(full ? "faceId.dialog.titleFull" : "faceId.dialog.titleLite")}</h2>
      <p id={bodyId}>{t(full ? "faceId.dialog.introFull" : "faceId.dialog.introLite")}</p>
      {model.reasons.length > 0 && (
        <div className="face-identity-section">
          <h3 className="dashboard-dialog-subhead">{t("faceId.dialog.reasonsHeading")}</h3>
          <ul>
            {model.reasons.map((reason, index) => (
              <li key={index}>{t(reason.key, reason.values)}</li>
            ))}
          </ul>
        </div>
      )}
      {model.metrics.length > 0 && (
        <div className="face-identity-section">
          <h3 className="dashboard-dialog-subhead">{t("faceId.dialog.metricsHeading")}</h3>
          <ul className="face-identity-metrics">
            {model.metrics.map((metric) => (
              <li key={metric.key}>{t(metric.key, metric.values)}</li>
            ))}
          </ul>
        </div>
      )}
      <div className="face-identity-countdown">
        <div>
          <p className="face-identity-countdown-text">
            {t("faceId.dialog.countdown", { choice: t(`faceId.mode.${model.fallback}`), time })}
          </p>
          <p className="face-identity-afk">{t(full ? "faceId.dialog.afkFull" : "faceId.dialog.afkLite")}</p>
        </div>
        <p className="face-identity-time" aria-hidden="true">
          {time}
        </p>
      </div>
      <p className="dashboard-hint face-identity-hint">{t("faceId.dialog.detectionActive")}</p>
      <div className="modal-actions">
        {offerLite && (
          <button type="button" className="button-primary" data-autofocus="" onClick={() => props.onChoose("lite")}>
            {t("faceId.choice.useLite")}
          </button>
        )}
        <button
          type="button"
          className={full ? "button-quiet" : "button-primary"}
          data-autofocus={full ? undefined : ""}
          onClick={() => props.onChoose(model.fromMode)}
        >
          {t(full ? "faceId.choice.keepFull" : "faceId.choice.keepLite")}
        </button>
        {model.choices.includes("off") && (
          <button type="button" className="button-quiet" onClick={() => props.onChoose("off")}>
            {t("faceId.choice.off")}
          </button>
        )}
      </div>
    </Modal>
  );
}
