import { afterEach } from "vitest";
import { cleanup } from "@testing-library/react";
import { setLandedForTests } from "../host/commands";

afterEach(() => {
  setLandedForTests([]);
  if (typeof window === "undefined") return;
  cleanup();
  window.localStorage.clear();
  delete window.__TARVONI_SHELL__;
});
