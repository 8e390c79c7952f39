import { describe, expect, it, vi } from "vitest";
import { render, screen } from "@testing-library/react";
import { RecoveryBoundary } from "../../common/RecoveryBoundary";

function Thrower({ error }: { error: unknown }): never {
  throw error;
}

function renderCrash(error: unknown) {
  const log = vi.spyOn(console, "error").mockImplementation(() => {});
  render(
    <RecoveryBoundary>
      <p>Dashboard</p>
      <Thrower error={error} />
    </RecoveryBoundary>,
  );
  return log;
}

describe("RecoveryBoundary", () => {
  it("replaces the whole page with the recovery page and logs the crash", () => {
    const error = new Error("Cannot read properties of undefined (reading 'clips')");
    const log = renderCrash(error);

    expect(screen.queryByText("Dashboard")).toBeNull();
    const page = document.querySelector(".fatal-error")!;
    const texts = [...page.querySelectorAll("p, h1, pre, button")].map((node) => node.textContent);
    expect(texts).toEqual([
      "Recovery UI",
      "Tarvoni gagal membuka tampilan",
      "Data lokal tetap aman. Muat ulang aplikasi; konfigurasi rusak akan memakai nilai default.",
      "Cannot read properties of undefined (reading 'clips')",
      "Muat Ulang",
    ]);
    expect(page.querySelector("pre")!.textContent).toBe(error.message);
    expect(screen.getByRole("button", { name: "Muat Ulang" }).className).toContain("button-primary");
    expect(log).toHaveBeenCalledWith("Tarvoni UI crash", error, expect.stringContaining("Thrower"));
  });

  it.each([
    ["an error with an empty message", new Error("")],
    ["a thrown string", "boom"],
    ["a thrown object without message", { code: 7 }],
    ["a thrown null", null],
  ])("shows Unknown UI error for %s", (_name, error) => {
    renderCrash(error);
    expect(document.querySelector(".fatal-error pre")!.textContent).toBe("Unknown UI error");
  });

  it("shows its children while nothing throws", () => {
    render(
      <RecoveryBoundary>
        <p>Dashboard</p>
      </RecoveryBoundary>,
    );
    expect(screen.getByText("Dashboard")).toBeTruthy();
    expect(document.querySelector(".fatal-error")).toBeNull();
  });
});
