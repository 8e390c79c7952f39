// Corrections recorded in this window: a failed write is kept, counted and offered for a retry.
import { useCallback, useState } from "react";
import { CORRECTION_UNSAVED, correctionsStore, type CorrectionFields } from "../../common/corrections";

export function usePendingCorrections(lines: { showNotice(text: string): void; showError(text: string | null): void }) {
  const { showNotice, showError } = lines;
  // Corrections recorded in this window.
  const [pendingCorrections, setPendingCorrections] = useState(() => correctionsStore().pendingCount());
  const [correctionsBanner, setCorrectionsBanner] = useState<string | null>(null);

  const recordCorrection = useCallback((fields: CorrectionFields) => {
    const saved = correctionsStore().record(fields);
    if (!saved) {
      setPendingCorrections(correctionsStore().pendingCount());
      setCorrectionsBanner(CORRECTION_UNSAVED);
    }
    return saved;
  }, []);

  const retryPendingCorrections = useCallback(() => {
    const left = correctionsStore().retryPending();
    setPendingCorrections(left);
    if (left === 0) {
      setCorrectionsBanner(null);
      showError(null);
      showNotice("Semua koreksi tertunda tersimpan ke dataset lokal.");
    }
  }, [showNotice, showError]);

  const clearPendingCorrections = useCallback(() => {
    correctionsStore().clear();
    setPendingCorrections(0);
    setCorrectionsBanner(null);
  }, []);

  return {
    pendingCorrections,
    correctionsBanner,
    setCorrectionsBanner,
    recordCorrection,
    retryPendingCorrections,
    clearPendingCorrections,
  };
}
