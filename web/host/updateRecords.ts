// The records the host's update commands answer with and the payload of
// "update-download-progress".

/** One component of a release, as the manifest wrote it. */
export interface UpdateFile {
  path: string;
  sha256: string;
  size: number;
  url: string;
  required_version: string | null;
  dependencies: string[];
}

/** The answer of check_for_updates. */
export interface UpdateCheckResult {
  current_version: string;
  latest_version: string;
  update_available: boolean;
  minimum_supported_version: string;
  mandatory: boolean;
  files: UpdateFile[];
  changed_files: string[];
  download_size_bytes: number;
  release_notes: string[];
  published_at: string | null;
}

/** The answer of download_update: the staged release. */
export interface StagedUpdate {
  version: string;
  staging_path: string;
  files: UpdateFile[];
  size_bytes: number;
}

/** The payload of "update-download-progress". */
export interface UpdateDownloadProgress {
  progress: number;
  downloaded_bytes: number;
  total_bytes: number;
  speed_bps: number;
  message: string;
}

export const UPDATE_PROGRESS_EVENT = "update-download-progress";
