// An update check's answer as the host gives it: 2.1.0 offered over the installed 2.0.3.
import type { UpdateCheckResult } from "../../host/updateRecords";

export function updateCheckResult(overrides: Partial<UpdateCheckResult> = {}): UpdateCheckResult {
  return {
    current_version: "2.0.3",
    latest_version: "2.1.0",
    update_available: true,
    minimum_supported_version: "2.0.0",
    mandatory: false,
    files: [],
    changed_files: ["tarvoni"],
    download_size_bytes: 3_774_874,
    release_notes: [],
    published_at: null,
    ...overrides,
  };
}
