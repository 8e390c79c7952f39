// The tree every "index.html" window mounts: the language, the error guard, and the root of the
// window's kind (an Edit Workspace window when there is an editor id, else the main window).
import { LanguageProvider, useSharedLanguage, type Language } from "../common/language";
import { RecoveryBoundary } from "../common/RecoveryBoundary";
import { CaptionPresetSheet, EditorRoot } from "./lazyPages";
import { MainApp } from "./shell/MainApp";

// "index.html?caption-preview": the caption renderer's preset sheet (photographed by the tests).
const captionPreview = () => new URLSearchParams(window.location.search).has("caption-preview");

export function AppRoot({ initialLanguage, editorId }: { initialLanguage: Language; editorId: string }) {
  const [language, setLanguage] = useSharedLanguage(initialLanguage);
  return (
    <LanguageProvider language={language} setLanguage={setLanguage}>
      <RecoveryBoundary>
        {editorId ? <EditorRoot editorId={editorId} /> : captionPreview() ? <CaptionPresetSheet /> : <MainApp />}
      </RecoveryBoundary>
    </LanguageProvider>
  );
}
