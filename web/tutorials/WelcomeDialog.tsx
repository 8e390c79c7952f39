// The first-run welcome: offers the tutorial until it has been answered once.
import { useId, useState } from "react";
import { Modal } from "../common/modal";
import { STORAGE_KEYS, storeText } from "../common/storage";
import { markTutorialVersionSeen, welcomeAnswered } from "./tutorialRules";

export function TutorialWelcome({ onStart }: { onStart(): void }) {
  const [open, setOpen] = useState(() => !welcomeAnswered());
  const titleId = useId();
  if (!open) return null;
  const finish = (start: boolean) => {
    storeText(STORAGE_KEYS.tutorialCompleted, "true");
    markTutorialVersionSeen();
    setOpen(false);
    if (start) onStart();
  };
  return (
    <Modal kind="first-run-tutorial" onEscape={() => finish(false)} labelledBy={titleId} className="tutorial-welcome">
      <p className="section-label">Selamat Datang</p>
      <h2 id={titleId}>Mulai dengan workflow singkat</h2>
      <p>
        Pelajari source, Smart Timing, Smart Layout, subtitle, hasil, dan pemeriksaan sebelum publikasi. Tutorial dapat dibuka lagi dari
        sidebar.
      </p>
      <div className="modal-actions">
        <button type="button" className="button-primary" data-autofocus="" onClick={() => finish(true)}>
          Mulai Tutorial
        </button>
        <button type="button" className="button-quiet" onClick={() => finish(false)}>
          Lewati Dulu
        </button>
      </div>
    </Modal>
  );
}
