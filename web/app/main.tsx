// The main script, loaded by the main window and by every Edit Workspace window.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { currentWindow } from "../host";
import { readLanguage } from "../common/language";
import { editorIdFor } from "../common/windowKind";
import "./pageStyles";
import { AppRoot } from "./AppRoot";
import { registerPagePhrases } from "./pagePhrases";
import { provideAppPageSlots } from "./pageSlots";
import "../common/style/main.css";
import "../common/style/shell.css";

registerPagePhrases();
provideAppPageSlots();
const language = readLanguage();
const editorId = editorIdFor(currentWindow().label, window.location.search);

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AppRoot initialLanguage={language} editorId={editorId} />
  </StrictMode>,
);
