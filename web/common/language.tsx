// The interface language ("id" by default, or "en"), its locale and the key lookup.
import { createContext, useContext, useEffect, useMemo, type ReactNode } from "react";
import { ENGLISH, INDONESIAN } from "./dictionaries";
import { readStored } from "./storage";

export type Language = "id" | "en";

export const LANGUAGE_KEY = "zedodavivir.language";

/** The stored language; anything other than "en" (or no readable storage) gives "id". */
export function readLanguage(): Language {
  return readStored<unknown>(LANGUAGE_KEY, "id", () => true) === "en" ? "en" : "id";
}

/**
 * Follows the stored language when another window of the program changes it (the main window's
 * language picker while an Edit Workspace window is open): local storage is shared by every
 * window, and the browser tells the others of each change.
 */
export function useStoredLanguageFollower(setLanguage: (language: Language) => void): void {
  useEffect(() => {
    const onStorage = (event: StorageEvent) => {
      if (event.key === LANGUAGE_KEY || event.key === null) setLanguage(readLanguage());
    };
    window.addEventListener("storage", onStorage);
    return () => window.removeEventListener("storage", onStorage);
  }, [setLanguage]);
}

export function localeOf(language: Language): string {
  return language === "en" ? "en-US" : "id-ID";
}

export type TranslateParams = Readonly<Record<string, string | number>>;

/** The key's text in the language with every "{name}" replaced; a missing key gives "". */
export function lookup(language: Language, key: string, params: TranslateParams = {}): string {
  const text = (language === "en" ? ENGLISH : INDONESIAN)[key] ?? "";
  return text.replace(/\{(\w+)\}/g, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(params, name) ? String(params[name]) : whole,
  );
}

export interface LanguageContextValue {
  language: Language;
  locale: string;
  setLanguage: (language: Language) => void;
  t: (key: string, params?: TranslateParams) => string;
}

const LanguageContext = createContext<LanguageContextValue | null>(null);

export function LanguageProvider(props: { language: Language; setLanguage: (language: Language) => void; children?: ReactNode }) {
  const { language, setLanguage, children } = props;
  useEffect(() => {
    document.documentElement.lang = language;
  }, [language]);
  const value = useMemo<LanguageContextValue>(
    () => ({
      language,
      locale: localeOf(language),
      setLanguage,
      t: (key, params) => lookup(language, key, params),
    }),
    [language, setLanguage],
  );
  return <LanguageContext.Provider value={value}>{children}</LanguageContext.Provider>;
}

/** The page's language, or Indonesian (the language the interface is written in) outside a provider. */
export function useLanguageOrIndonesian(): Language {
  return useContext(LanguageContext)?.language ?? "id";
}

export function useLanguage(): LanguageContextValue {
  const value = useContext(LanguageContext);
  if (!value) throw new Error("LanguageProvider belum tersedia.");
  return value;
}
