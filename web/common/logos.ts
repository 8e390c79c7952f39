// Addresses of the two logo pictures, shared by the main window and the splash window.
import logoMark from "../src/assets/tarvoni-logo-mark.png";
import logoWordmark from "../src/assets/tarvoni-logo-wordmark.png";

export const LOGO_MARK_URL: string = logoMark;
export const LOGO_WORDMARK_URL: string = logoWordmark;
