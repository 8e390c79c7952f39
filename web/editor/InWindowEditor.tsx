// An editor shown inside the main window when no Edit Workspace window could be opened: the same
// editor as the window's, in a dialog, handing a clip's re-render straight to the edit-render
// queue instead of sending it as a decision event.
import { Modal } from "../common/modal";
import { useShell } from "../common/shellContext";
import { LoadedLaunch } from "./EditorRoot";
import type { EditorLaunch } from "../common/editorLaunch";
import { enqueueEditRender } from "../common/editRender/editRenderRuntime";

const OTHER_WORK_RUNNING = "Proses lain sedang berjalan.";

export function InWindowEditor({
  launch,
  busy,
  onClose,
  onEscape,
}: {
  launch: EditorLaunch;
  busy: boolean;
  onClose(): void;
  onEscape?: () => void;
}) {
  const shell = useShell();
  return (
    <Modal kind="edit-workspace" onEscape={onEscape} className="edit-workspace-dialog">
      <LoadedLaunch
        launch={launch}
        onClose={onClose}
        submitClip={async (key, args) => enqueueEditRender(key, args, shell.showNotice)}
        busyReason={busy ? OTHER_WORK_RUNNING : undefined}
      />
    </Modal>
  );
}
