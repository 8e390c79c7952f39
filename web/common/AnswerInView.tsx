// An answer shown beside the control that asked for it (a failed check, a refusal): brought into
// view when it appears or changes, so an answer that lands below the window's edge is still seen.
import { useEffect, useRef, type ReactNode } from "react";

export function AnswerInView({ className, text, children }: { className: string; text: string; children: ReactNode }) {
  const element = useRef<HTMLDivElement>(null);
  useEffect(() => {
    element.current?.scrollIntoView?.({ block: "nearest" });
  }, [text]);
  return (
    <div ref={element} className={className} role="alert">
      {children}
    </div>
  );
}
