/**
 * The caption faces the program ships (web/common/style/fonts.css), in the order the subtitle tool
 * offers them. The editor draws with these and the worker burns the same files, so a caption font
 * is always one of them.
 */
export const CAPTION_FONTS = [
  "Montserrat",
  "Poppins",
  "Inter",
  "Plus Jakarta Sans",
  "Bebas Neue",
  "Anton",
  "Oswald",
  "Archivo Black",
  "Roboto",
  "Lilita One",
] as const;
export type CaptionFontName = (typeof CAPTION_FONTS)[number];
export const DEFAULT_CAPTION_FONT = "Montserrat";

/**
 * The shipped face a font setting names (its case aside), else the default face: older settings
 * kept "Arial", which neither the editor nor the burned file has, and the two would draw different
 * letters for it.
 */
export function shippedCaptionFont(value: unknown): CaptionFontName {
  const name = typeof value === "string" ? value.trim().toLowerCase() : "";
  return CAPTION_FONTS.find((font) => font.toLowerCase() === name) ?? DEFAULT_CAPTION_FONT;
}
