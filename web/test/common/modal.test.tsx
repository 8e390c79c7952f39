import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { Modal, ModalLayerProvider, type DialogKind } from "../../common/modal";

interface Spec {
  kind: DialogKind;
  busy?: boolean;
  buttons?: string[];
}

function Harness({ dialogs, onEscape }: { dialogs: Spec[]; onEscape: (kind: DialogKind) => void }) {
  const [open, setOpen] = useState<Spec[]>([]);
  return (
    <ModalLayerProvider>
      <button onClick={() => setOpen(dialogs)}>opener</button>
      {open.map((spec) => (
        <Modal
          key={spec.kind}
          kind={spec.kind}
          onEscape={
            spec.kind === "face-identity" || spec.busy
              ? undefined
              : () => {
                  onEscape(spec.kind);
                  setOpen((list) => list.filter((entry) => entry !== spec));
                }
          }
        >
          <h2>{spec.kind}</h2>
          {(spec.buttons ?? []).map((label) => (
            <button key={label} data-autofocus={label.endsWith("*") ? "" : undefined}>
              {label}
            </button>
          ))}
        </Modal>
      ))}
    </ModalLayerProvider>
  );
}

const escape = () => fireEvent.keyDown(document, { key: "Escape" });
const tab = (shiftKey = false) => fireEvent.keyDown(document, { key: "Tab", shiftKey });

describe("modal layer", () => {
  it("closes one dialog per Escape in the fixed order, skipping a busy one and never the face-identity dialog", () => {
    const closed: DialogKind[] = [];
    render(
      <Harness
        dialogs={[
          { kind: "face-identity" },
          { kind: "upload-preview" },
          { kind: "content-rights" },
          { kind: "delete-results", busy: true },
          { kind: "confirm" },
        ]}
        onEscape={(kind) => closed.push(kind)}
      />,
    );
    fireEvent.click(screen.getByText("opener"));
    for (let i = 0; i < 5; i++) act(() => void escape());
    expect(closed).toEqual(["confirm", "content-rights", "upload-preview"]);
    expect(screen.getByText("face-identity")).toBeTruthy();
    expect(screen.getByText("delete-results")).toBeTruthy();
  });

  it("focuses the last dialog's autofocus element, keeps Tab inside it, and gives the focus back", async () => {
    render(<Harness dialogs={[{ kind: "confirm", buttons: ["Hapus", "Lagi", "Batal*"] }]} onEscape={vi.fn()} />);
    const opener = screen.getByText("opener");
    opener.focus();
    fireEvent.click(opener);
    await waitFor(() => expect(document.activeElement?.textContent).toBe("Batal*"));

    tab();
    expect(document.activeElement?.textContent).toBe("Hapus");
    tab(true);
    expect(document.activeElement?.textContent).toBe("Batal*");
    screen.getByText("Lagi").focus();
    tab();
    // Between the first and the last the browser moves on by itself.
    expect(document.activeElement?.textContent).toBe("Lagi");

    act(() => void escape());
    await waitFor(() => expect(document.activeElement).toBe(opener));
  });

  it("holds the focus on a dialog without focusable elements", async () => {
    render(<Harness dialogs={[{ kind: "update" }]} onEscape={vi.fn()} />);
    fireEvent.click(screen.getByText("opener"));
    const dialog = screen.getByRole("dialog");
    await waitFor(() => expect(document.activeElement).toBe(dialog));
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    tab();
    expect(document.activeElement).toBe(dialog);
  });
});

describe("focus after the last dialog closes", () => {
  // A page with a main area: the dialog opens with nothing focused (the page opened it by
  // itself, as the welcome dialog), or from an opener that is disabled or gone when it closes
  // (the file pick that leads to the channel question).
  function Page({ opener }: { opener: "none" | "disabled" | "removed" }) {
    const [open, setOpen] = useState(opener === "none");
    const [openerState, setOpenerState] = useState<"shown" | "disabled" | "removed">("shown");
    return (
      <ModalLayerProvider>
        <nav>
          <button>Menu</button>
        </nav>
        <main>
          <button hidden>Tersembunyi</button>
          <button disabled>Mati</button>
          <input aria-label="Tautan video" />
          {openerState !== "removed" && (
            <button disabled={openerState === "disabled"} onClick={() => setOpen(true)}>
              Pilih file
            </button>
          )}
        </main>
        {open && (
          <Modal
            kind="channel-question"
            onEscape={() => {
              if (opener !== "none") setOpenerState(opener);
              setOpen(false);
            }}
          >
            <button data-autofocus="">Ya</button>
          </Modal>
        )}
      </ModalLayerProvider>
    );
  }

  it.each([
    ["a dialog opened by the page itself", "none"],
    ["an opener disabled by then", "disabled"],
    ["an opener no longer on the page", "removed"],
  ] as const)("%s: Escape leaves the focus on the page's first usable control, not the body", async (_name, opener) => {
    render(<Page opener={opener} />);
    if (opener !== "none") {
      screen.getByText("Pilih file").focus();
      fireEvent.click(screen.getByText("Pilih file"));
    }
    await waitFor(() => expect(document.activeElement?.textContent).toBe("Ya"));
    act(() => void escape());
    await waitFor(() => expect(document.activeElement).toBe(screen.getByLabelText("Tautan video")));
  });
});
