// Whether CapCut's draft folder exists on this computer: the CapCut export is offered only then.
// Asked each time the clip's edit menu opens, so a CapCut installed meanwhile counts.
import { useEffect, useState } from "react";
import { hostHas, invoke } from "../host";

export function useCapCutDraftFolder(asking: boolean): boolean {
  const [exists, setExists] = useState(false);
  useEffect(() => {
    setExists(false); // never an answer of an earlier opening
    if (!asking || !hostHas("has_capcut_draft_folder")) return;
    let current = true;
    invoke("has_capcut_draft_folder").then(
      (answer) => current && setExists(answer === true),
      () => current && setExists(false),
    );
    return () => {
      current = false;
    };
  }, [asking]);
  return exists;
}
