// The modal layer shared by every dialog of the main window: the last open dialog takes the
// keyboard focus and keeps Tab inside itself, Escape closes one dialog in a fixed order, and the
// focus goes back where it was when the last dialog closes.
import { createContext, useCallback, useContext, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";

/**
 * Dialog kinds in the order Escape closes them: the first open one of this list goes. Kinds not
 * listed (the face-identity decision) never close on Escape.
 */
export const ESCAPE_ORDER = [
  "confirm",
  "delete-results",
  "publish-now",
  "channel-question",
  "item-config",
  "edit-workspace",
  "process-details",
  "publish-picker",
  "extension-reminder",
  "compatibility",
  "content-rights",
  "first-run-tutorial",
  "update",
  "sign-in-method",
  "upload-preview",
  "stream-map",
] as const;

export type DialogKind = (typeof ESCAPE_ORDER)[number] | "face-identity";

interface OpenDialog {
  kind: DialogKind;
  escape: { current: (() => void) | undefined };
}

interface ModalLayerValue {
  register(dialog: OpenDialog): () => void;
}

const ModalLayerContext = createContext<ModalLayerValue | null>(null);

const FOCUSABLE = [
  "button:not([disabled])",
  "a[href]",
  "input:not([disabled])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "[tabindex]:not([tabindex='-1'])",
].join(", ");

export function focusableIn(root: Element): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE));
}

function lastDialog(): HTMLElement | null {
  const dialogs = document.querySelectorAll<HTMLElement>("[data-modal-dialog]");
  return dialogs.length > 0 ? dialogs[dialogs.length - 1] : null;
}

function focusInto(dialog: HTMLElement): void {
  const target = dialog.querySelector<HTMLElement>("[data-autofocus]") ?? focusableIn(dialog)[0] ?? dialog;
  target.focus({ preventScroll: true });
}

// Where the focus goes when the last dialog closes and what opened it is gone, disabled or was
// nothing (a dialog the page opened by itself): the page's first control that can take it, in the
// page's main area first, so the keyboard never starts again from the top of the document.
function focusFirstControl(): void {
  for (const root of [document.querySelector("main"), document.body]) {
    if (!root) continue;
    const usable = focusableIn(root).filter((element) => !element.closest("[hidden], [inert], [aria-hidden='true'], [data-modal-dialog]"));
    for (const element of usable) {
      element.focus({ preventScroll: true });
      if (document.activeElement === element) return;
    }
  }
}

function giveFocusBack(target: HTMLElement | null): void {
  if (target && target.isConnected) {
    target.focus({ preventScroll: true });
    if (document.activeElement === target) return;
  }
  // A control the dialog's answer focused on purpose keeps it.
  const active = document.activeElement;
  if (active instanceof HTMLElement && active !== document.body && active.isConnected) return;
  focusFirstControl();
}

export function ModalLayerProvider({ children }: { children?: ReactNode }) {
  const open = useRef<OpenDialog[]>([]);
  const [version, setVersion] = useState(0);
  const returnFocus = useRef<HTMLElement | null>(null);

  const register = useCallback((dialog: OpenDialog) => {
    if (open.current.length === 0) {
      const active = document.activeElement;
      returnFocus.current = active instanceof HTMLElement && active !== document.body ? active : null;
    }
    open.current = [...open.current, dialog];
    setVersion((v) => v + 1);
    return () => {
      open.current = open.current.filter((entry) => entry !== dialog);
      setVersion((v) => v + 1);
    };
  }, []);

  // Whenever the set of open dialogs changes: focus the last one, or give the focus back.
  useEffect(() => {
    if (version === 0) return;
    if (open.current.length === 0) {
      const target = returnFocus.current;
      returnFocus.current = null;
      giveFocusBack(target);
      return;
    }
    const dialog = lastDialog();
    if (!dialog) return;
    if (!dialog.hasAttribute("tabindex")) dialog.tabIndex = -1;
    const frame = window.requestAnimationFrame(() => {
      if (dialog.isConnected) focusInto(dialog);
    });
    return () => window.cancelAnimationFrame(frame);
  }, [version]);

  useEffect(() => {
    function onKeyDown(event: KeyboardEvent): void {
      if (open.current.length === 0) return;
      if (event.key === "Escape") {
        for (const kind of ESCAPE_ORDER) {
          const dialog = open.current.find((entry) => entry.kind === kind && entry.escape.current);
          if (dialog) {
            event.preventDefault();
            dialog.escape.current!();
            return;
          }
        }
        return;
      }
      if (event.key !== "Tab") return;
      const dialog = lastDialog();
      if (!dialog) return;
      const focusable = focusableIn(dialog);
      const active = document.activeElement;
      if (focusable.length === 0) {
        event.preventDefault();
        dialog.focus({ preventScroll: true });
        return;
      }
      const first = focusable[0];
      const last = focusable[focusable.length - 1];
      const inside = active instanceof Node && dialog.contains(active);
      if (event.shiftKey && (active === first || active === dialog || !inside)) {
        event.preventDefault();
        last.focus({ preventScroll: true });
      } else if (!event.shiftKey && (active === last || !inside)) {
        event.preventDefault();
        first.focus({ preventScroll: true });
      }
    }
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, []);

  const value = useMemo(() => ({ register }), [register]);
  return <ModalLayerContext.Provider value={value}>{children}</ModalLayerContext.Provider>;
}

export interface ModalProps {
  kind: DialogKind;
  /** What Escape does; absent (or while the dialog is busy) Escape leaves it open. */
  onEscape?: () => void;
  labelledBy?: string;
  className?: string;
  children?: ReactNode;
}

/** One dialog: an overlay with a modal dialog section, known to the modal layer while shown. */
export function Modal({ kind, onEscape, labelledBy, className, children }: ModalProps) {
  const layer = useContext(ModalLayerContext);
  const escape = useRef(onEscape);
  escape.current = onEscape;
  useLayoutEffect(() => layer?.register({ kind, escape }), [layer, kind]);
  return (
    <div className="modal-overlay">
      <section
        className={className ? `modal-dialog ${className}` : "modal-dialog"}
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        data-modal-dialog=""
      >
        {children}
      </section>
    </div>
  );
}
