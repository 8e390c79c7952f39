// An answer shown beside the control that asked for it (a failed check, a refusal): brought into
// view when it appears or changes, so an answer that lands below the window's edge is still seen.
// An answer to what the user just did is an alert; one nobody asked for (the program's own
// background check) is a status, which a screen reader reads without interrupting and which does
// not move the page away from where the user is.
import { useEffect, useRef, type ReactNode } from "react";

export function AnswerInView({
  className,
  text,
  children,
  role = "alert",
}: {
  className: string;
  text: string;
  children: ReactNode;
  role?: "alert" | "status";
}) {
  const element = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (role === "alert") element.current?.scrollIntoView?.({ block: "nearest" });
  }, [text, role]);
  return (
    <div ref={element} className={className} role={role}>
      {children}
    </div>
  );
}
