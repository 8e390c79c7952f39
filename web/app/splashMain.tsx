// The splash script, loaded by the splash window.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { SplashApp } from "../splash/SplashApp";
import "../splash/splash.css";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <SplashApp />
  </StrictMode>,
);
