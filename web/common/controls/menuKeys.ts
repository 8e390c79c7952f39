// The keyboard of a menu opened from a button: when it opens the focus goes to its first item,
// the arrow keys (and Home, End) move between the items that can be used, Escape closes it and
// gives the focus back to its button, Tab closes it; on the button the down or up arrow opens it.
import { useCallback, useEffect, useRef, type KeyboardEvent, type RefObject } from "react";

function items(menu: HTMLElement | null): HTMLElement[] {
  if (!menu) return [];
  return Array.from(menu.querySelectorAll<HTMLElement>('[role="menuitem"]')).filter(
    (item) => !(item as HTMLButtonElement).disabled && item.getAttribute("aria-disabled") !== "true",
  );
}

export interface MenuKeys<T extends HTMLElement> {
  /** On the element with role="menu". */
  menu: RefObject<T>;
  onMenuKeyDown(event: KeyboardEvent): void;
  /** On the button that opens the menu. */
  onButtonKeyDown(event: KeyboardEvent): void;
}

export function useMenuKeys<T extends HTMLElement = HTMLElement>(options: {
  open: boolean;
  button: RefObject<HTMLElement | null>;
  onOpen(): void;
  onClose(): void;
}): MenuKeys<T> {
  const { open, button, onOpen, onClose } = options;
  const menu = useRef<T>(null);
  const focusLast = useRef(false);

  useEffect(() => {
    if (!open) return;
    const list = items(menu.current);
    const target = focusLast.current ? list[list.length - 1] : list[0];
    focusLast.current = false;
    target?.focus({ preventScroll: true });
  }, [open]);

  const onMenuKeyDown = useCallback(
    (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        event.stopPropagation();
        onClose();
        button.current?.focus({ preventScroll: true });
        return;
      }
      if (event.key === "Tab") {
        onClose();
        return;
      }
      const list = items(menu.current);
      if (list.length === 0) return;
      const at = list.indexOf(document.activeElement as HTMLElement);
      let next: number | null = null;
      if (event.key === "ArrowDown") next = (at + 1) % list.length;
      else if (event.key === "ArrowUp") next = at <= 0 ? list.length - 1 : at - 1;
      else if (event.key === "Home") next = 0;
      else if (event.key === "End") next = list.length - 1;
      if (next === null) return;
      event.preventDefault();
      list[next].focus({ preventScroll: true });
    },
    [button, onClose],
  );

  const onButtonKeyDown = useCallback(
    (event: KeyboardEvent) => {
      if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
      event.preventDefault();
      if (open) {
        const list = items(menu.current);
        (event.key === "ArrowUp" ? list[list.length - 1] : list[0])?.focus({ preventScroll: true });
        return;
      }
      focusLast.current = event.key === "ArrowUp";
      onOpen();
    },
    [open, onOpen],
  );

  return { menu, onMenuKeyDown, onButtonKeyDown };
}
