// The dashboard queue's two lanes: the download running now and the render running now, side
// by side, each with its item, speed or stage, time left and progress.
import type { ReactNode } from "react";
import { formatSpeed, remainingParts, stageLabel } from "../common/queue/formats";
import { joinParts } from "../common/textParts";
import type { DisplayFigures } from "./dashboardView";
import type { ProgressState } from "../common/queue/progressModel";
import type { PrefetchEntry, QueueItem } from "../common/queue/types";

export interface QueueLanesProps {
  download: PrefetchEntry | undefined;
  downloadItem: QueueItem | undefined;
  runningItem: QueueItem | undefined;
  progress: ProgressState;
  figures: DisplayFigures;
  cpu: number | null;
  gpuUtilization: number | null;
  localSource: boolean;
  thumb: (item: QueueItem | undefined, fallback: string) => ReactNode;
  onOpenDetails: () => void;
}

export function QueueLanes(props: QueueLanesProps) {
  const { download, downloadItem, runningItem, progress, figures, thumb, onOpenDetails } = props;
  const renderDetail = runningItem
    ? joinParts(
        [
          [stageLabel(figures.download ? "downloading" : progress.stage, props.localSource)],
          figures.jobEstimate !== null ? remainingParts(figures.jobEstimate) : [],
          props.cpu !== null ? [`CPU ${Math.round(props.cpu)}%`] : [],
          props.gpuUtilization !== null ? [`GPU ${Math.round(props.gpuUtilization)}%`] : [],
        ],
        " · ",
      )
    : [];
  return (
    <div className="dashboard-lanes" aria-live="polite">
      <div className={download ? "dashboard-lane dashboard-lane-active" : "dashboard-lane"}>
        <div className="dashboard-lane-head">
          <p className="section-label">Download sekarang</p>
          <span className="dashboard-lane-percent">{download ? `${Math.round(download.progress)}%` : "Menunggu"}</span>
        </div>
        {download ? (
          <div className="dashboard-lane-item">
            <div className="dashboard-thumb dashboard-lane-thumb">{thumb(downloadItem, "URL")}</div>
            <div className="dashboard-lane-text">
              <p className="dashboard-lane-label" title={download.label}>
                {download.label}
              </p>
              <p className="dashboard-lane-detail">
                {joinParts(
                  [
                    [download.speed > 0 ? formatSpeed(download.speed) : "Menghubungkan"],
                    download.eta > 0 ? remainingParts(download.eta) : [],
                    ["minimal 1080p"],
                  ],
                  " · ",
                )}
              </p>
            </div>
          </div>
        ) : (
          <p className="dashboard-lane-empty">Tidak ada download aktif.</p>
        )}
        <progress
          className={download ? "progress-track progress-live" : "progress-track"}
          max={100}
          value={download?.progress ?? 0}
          aria-label="Progress download"
        />
      </div>
      <div className={runningItem ? "dashboard-lane dashboard-lane-active" : "dashboard-lane"}>
        <div className="dashboard-lane-head">
          <p className="section-label">Render sekarang</p>
          <span className="dashboard-lane-percent">{runningItem ? `${Math.round(figures.progress)}%` : "Menunggu"}</span>
        </div>
        {runningItem ? (
          <div className="dashboard-lane-item">
            <div className="dashboard-thumb dashboard-lane-thumb">{thumb(runningItem, "MP4")}</div>
            <div className="dashboard-lane-text">
              <p className="dashboard-lane-label" title={runningItem.label}>
                {runningItem.label}
              </p>
              <p className="dashboard-lane-detail">{renderDetail}</p>
            </div>
          </div>
        ) : (
          <p className="dashboard-lane-empty">Source berikutnya belum siap dirender.</p>
        )}
        <div className="dashboard-lane-foot">
          <progress
            className={runningItem ? "progress-track progress-live" : "progress-track"}
            max={100}
            value={runningItem ? figures.progress : 0}
            aria-label="Progress render"
          />
          <button type="button" className="button-small" onClick={onOpenDetails}>
            Detail proses
          </button>
        </div>
      </div>
    </div>
  );
}
