// The splash script, loaded by the splash window.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { SplashApp } from "./SplashApp";
import "./splash.css";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <SplashApp />
  </StrictMode>,
);
