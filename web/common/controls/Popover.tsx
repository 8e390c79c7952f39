// A popover anchored to an element, drawn over the page, and the menus built on it.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import { createPortal, flushSync } from "react-dom";
import { useMenuKeys } from "./menuKeys";

export const POPOVER_MARGIN = 8;
export const POPOVER_DEFAULT_WIDTH = 224;

export type PopoverPlacement = "auto" | "up";

export interface PopoverPosition {
  left: number;
  top: number;
}

/** Where the popover goes: right-aligned under the anchor, above it when there is no room. */
export function placePopover(
  anchor: { top: number; bottom: number; right: number },
  size: { width: number; height: number },
  viewport: { width: number; height: number },
  placement: PopoverPlacement,
): PopoverPosition {
  const left = Math.max(POPOVER_MARGIN, Math.min(anchor.right - size.width, viewport.width - size.width - POPOVER_MARGIN));
  const roomBelow = viewport.height - anchor.bottom;
  const above = placement === "up" || roomBelow < size.height + POPOVER_MARGIN;
  const top = above ? Math.max(POPOVER_MARGIN, anchor.top - size.height - POPOVER_MARGIN) : anchor.bottom + POPOVER_MARGIN;
  return { left, top };
}

export interface PopoverProps {
  anchor: RefObject<HTMLElement | null>;
  open: boolean;
  onClose(): void;
  children?: ReactNode;
  className?: string;
  placement?: PopoverPlacement;
  /** What Escape does; without it Escape closes the popover as a click outside does. */
  onEscape?(): void;
}

export function Popover({ anchor, open, onClose, onEscape, children, className, placement = "auto" }: PopoverProps) {
  const box = useRef<HTMLDivElement>(null);
  const [position, setPosition] = useState<PopoverPosition | null>(null);
  const close = useRef(onClose);
  close.current = onClose;
  const escape = useRef(onEscape);
  escape.current = onEscape;

  const place = useCallback(() => {
    const anchorElement = anchor.current;
    const element = box.current;
    if (!anchorElement || !element) return;
    const measured = element.getBoundingClientRect();
    const size = {
      width: measured.width > 0 ? measured.width : POPOVER_DEFAULT_WIDTH,
      height: measured.height,
    };
    setPosition(
      placePopover(anchorElement.getBoundingClientRect(), size, { width: window.innerWidth, height: window.innerHeight }, placement),
    );
  }, [anchor, placement]);

  useLayoutEffect(() => {
    if (!open) {
      setPosition(null);
      return;
    }
    place();
    const frame = window.requestAnimationFrame(place);
    window.addEventListener("resize", place);
    window.addEventListener("scroll", place, true);
    return () => {
      window.cancelAnimationFrame(frame);
      window.removeEventListener("resize", place);
      window.removeEventListener("scroll", place, true);
    };
  }, [open, place]);

  useEffect(() => {
    if (!open) return;
    function onPointerDown(event: PointerEvent): void {
      const target = event.target as Node | null;
      if (target && (box.current?.contains(target) || anchor.current?.contains(target))) return;
      close.current();
    }
    // Caught before the modal layer, so Escape closes the popover and not the dialog under it.
    function onKeyDown(event: KeyboardEvent): void {
      if (event.key !== "Escape") return;
      event.stopPropagation();
      event.preventDefault();
      (escape.current ?? close.current)();
    }
    document.addEventListener("pointerdown", onPointerDown, true);
    document.addEventListener("keydown", onKeyDown, true);
    return () => {
      document.removeEventListener("pointerdown", onPointerDown, true);
      document.removeEventListener("keydown", onKeyDown, true);
    };
  }, [open, anchor]);

  if (!open) return null;
  return createPortal(
    <div
      ref={box}
      className={className ? `popover ${className}` : "popover"}
      style={{
        position: "fixed",
        left: position?.left ?? 0,
        top: position?.top ?? 0,
        visibility: position ? "visible" : "hidden",
        zIndex: 60,
      }}
    >
      {children}
    </div>,
    document.body,
  );
}

export interface MenuItem {
  label: string;
  disabled?: boolean;
  /** Why the item is disabled, shown as its tooltip. */
  reason?: string;
  action(): void;
}

function MenuButton({ buttonLabel, buttonClass, items }: { buttonLabel: string; buttonClass: string; items: readonly MenuItem[] }) {
  const anchor = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const keys = useMenuKeys<HTMLDivElement>({ open, button: anchor, onOpen: () => setOpen(true), onClose: () => setOpen(false) });
  return (
    <>
      <button
        ref={anchor}
        type="button"
        className={buttonClass}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((value) => !value)}
        onKeyDown={keys.onButtonKeyDown}
      >
        {buttonLabel}
      </button>
      <Popover
        anchor={anchor}
        open={open}
        onClose={() => setOpen(false)}
        onEscape={() => {
          setOpen(false);
          anchor.current?.focus({ preventScroll: true });
        }}
        placement="up"
        className="menu-popover"
      >
        <div role="menu" className="menu-list" ref={keys.menu} onKeyDown={keys.onMenuKeyDown}>
          {items.map((item) => (
            <button
              key={item.label}
              type="button"
              role="menuitem"
              className="menu-item"
              disabled={item.disabled}
              title={item.disabled ? item.reason : undefined}
              onClick={() => {
                flushSync(() => setOpen(false));
                item.action();
              }}
            >
              {item.label}
            </button>
          ))}
        </div>
      </Popover>
    </>
  );
}

/** The remove menu ("Hapus ▾") of a list entry. */
export function DeleteMenu({ items }: { items: readonly MenuItem[] }) {
  return <MenuButton buttonLabel="Hapus ▾" buttonClass="button-small button-remove" items={items} />;
}

/** A labelled menu of further actions. */
export function ActionMenu({ label, items }: { label: string; items: readonly MenuItem[] }) {
  return <MenuButton buttonLabel={`${label} ▾`} buttonClass="button-small" items={items} />;
}
