// The Edit Workspace's window-wide keyboard: each key press the mode knows becomes an action
// (typing in a field keeps its keys).
import { useEffect, useRef } from "react";
import type { EditMode } from "../edit/types";
import { isTypingTarget, keyAction, type KeyAction } from "./keyboard";

export function useWindowKeys(mode: EditMode, act: (action: KeyAction) => void): void {
  const actRef = useRef(act);
  actRef.current = act;
  const modeRef = useRef(mode);
  modeRef.current = mode;

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const action = keyAction(
        {
          key: event.key,
          ctrlKey: event.ctrlKey,
          metaKey: event.metaKey,
          altKey: event.altKey,
          shiftKey: event.shiftKey,
          defaultPrevented: event.defaultPrevented,
          typing: isTypingTarget(event.target),
        },
        modeRef.current,
        true,
      );
      if (!action) return;
      event.preventDefault();
      actRef.current(action);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}
