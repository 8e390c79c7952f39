// The page header's processing indicator: while the dashboard queue is busy it shows the job's
// progress and the queue's remaining time (or the stage). When the header scrolls out of view the
// same indicator shows in the sidebar as a button that leads back to the queue panel.
import { useEffect, useState, type RefObject } from "react";
import { displayFigures, type DisplayFigures } from "../../dashboard/dashboardView";
import { useDashboardSnapshot } from "../../common/queue/dashboardRuntime";
import { remainingParts, stageLabel } from "../../common/queue/formats";
import { partsText, type TextParts } from "../../common/textParts";

/** The indicator's second line, as separate parts for the page translator. */
export function processingDetailParts(figures: DisplayFigures, localSource: boolean): TextParts {
  if (figures.queueEstimate !== null && !figures.download) {
    const count = figures.waiting > 0 ? [` · ${figures.waiting + 1} video`] : [];
    return [...remainingParts(figures.queueEstimate), ...count];
  }
  return [stageLabel(figures.stage, localSource), " · ", "mesin tetap bekerja"];
}

/** The indicator's second line. */
export function processingDetail(figures: DisplayFigures, localSource: boolean): string {
  return partsText(processingDetailParts(figures, localSource));
}

/** Whether the element is at least 10 % visible; re-armed whenever `rearm` changes. */
function useInView(target: RefObject<HTMLElement | null>, rearm: unknown): boolean {
  const [inView, setInView] = useState(true);
  useEffect(() => {
    const element = target.current;
    if (!element || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver(
      (entries) => {
        const entry = entries[entries.length - 1];
        if (entry) setInView(entry.isIntersecting);
      },
      { threshold: 0.1 },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, [target, rearm]);
  return inView;
}

function IndicatorBody(props: { localSource: boolean }) {
  const { engine, view } = useDashboardSnapshot();
  const figures = displayFigures(engine, view.progress);
  return (
    <>
      <span className="processing-percent">{`${Math.round(figures.progress)}%`}</span>
      <span className="processing-detail">{processingDetailParts(figures, props.localSource)}</span>
    </>
  );
}

/** The indicator in the page header, while the queue is busy. */
export function ProcessingIndicator(props: { localSource: boolean }) {
  const { engine } = useDashboardSnapshot();
  if (!engine.busy) return null;
  return (
    <div className="processing-indicator">
      <IndicatorBody localSource={props.localSource} />
    </div>
  );
}

/**
 * The same indicator once the header has scrolled out of view: a button that leads back to the
 * queue panel. It sits in the sidebar's own column, so it never lies over a control of the page.
 */
export function FloatingProcessingIndicator(props: {
  header: RefObject<HTMLElement | null>;
  page: string;
  localSource: boolean;
  onShowQueue(): void;
}) {
  const { engine } = useDashboardSnapshot();
  const headerInView = useInView(props.header, props.page);
  if (!engine.busy || headerInView) return null;
  return (
    <button
      type="button"
      className="processing-indicator processing-indicator-floating"
      title="Lihat antrean aktif"
      onClick={props.onShowQueue}
    >
      <IndicatorBody localSource={props.localSource} />
    </button>
  );
}
