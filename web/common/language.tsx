// The interface language ("id" by default, or "en"), its locale and the key lookup.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { ENGLISH, INDONESIAN } from "./dictionaries";
import { cancelStoreLater, readStored, storeLater } from "./storage";

export type Language = "id" | "en";

export const LANGUAGE_KEY = "zedodavivir.language";

/** The stored language; anything other than "en" (or no readable storage) gives "id". */
export function readLanguage(): Language {
  return readStored<unknown>(LANGUAGE_KEY, "id", () => true) === "en" ? "en" : "id";
}

/** How long after the last choice of this window its language is stored for the others. */
const LANGUAGE_WRITE_DELAY = 250;

/**
 * The window's language. What this window chooses is stored (the delay after the last choice of a
 * burst), and when another window of the program stores a language (the main window's picker while
 * an Edit Workspace window is open) this one follows it: local storage is shared by every window,
 * and the browser tells the others of each change. A language read from the storage is never
 * written back: a window echoing what it followed could undo a later change made meanwhile, its
 * echo landing after that change, and the windows would then follow the echo.
 */
export function useSharedLanguage(initial: Language): [Language, (language: Language) => void] {
  const [language, setLanguage] = useState<Language>(initial);
  // The language last taken from another window's write, while no choice of this window came
  // after it. The one the window starts with is stored (as read, or "id" for anything else).
  const followed = useRef<Language | null>(null);

  useEffect(() => {
    if (language === followed.current) return;
    storeLater(LANGUAGE_KEY, language, LANGUAGE_WRITE_DELAY);
    return () => cancelStoreLater(LANGUAGE_KEY);
  }, [language]);

  useEffect(() => {
    const onStorage = (event: StorageEvent) => {
      if (event.key !== LANGUAGE_KEY && event.key !== null) return;
      const stored = readLanguage();
      followed.current = stored;
      setLanguage(stored);
    };
    window.addEventListener("storage", onStorage);
    return () => window.removeEventListener("storage", onStorage);
  }, []);

  const choose = useCallback((chosen: Language) => {
    followed.current = null;
    setLanguage(chosen);
  }, []);
  return [language, choose];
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
