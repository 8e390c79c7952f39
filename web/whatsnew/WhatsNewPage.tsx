// The "What's New" page: the change history compiled into the interface, searchable, filterable
// by category and grouped by day, with the running version.
import { useMemo, useState } from "react";
import { localeOf, useLanguage } from "../common/language";
import { useShell } from "../common/shellContext";
import { useUpdaterContext } from "../common/updater";
import { CHANGE_HISTORY, type ChangeCategory, type ChangeEntry } from "./changeHistory";
import "./whatsnew.css";

type Filter = "Semua" | ChangeCategory;
// Each filter's English label, in the order the filters are offered. The Indonesian label is the
// category itself.
const ENGLISH: Record<Filter, string> = {
  Semua: "All",
  Baru: "New",
  Peningkatan: "Improvement",
  Perbaikan: "Fix",
  Keamanan: "Security",
  Breaking: "Breaking",
};
const FILTERS = Object.keys(ENGLISH) as Filter[];
export const CATEGORY_TONE: Record<Filter, string> = {
  Semua: "#e4e4e7",
  Baru: "#d9ff57",
  Peningkatan: "#7dd3fc",
  Perbaikan: "#fcd34d",
  Keamanan: "#fca5a5",
  Breaking: "#f9a8d4",
};
export const PAGE_STEP = 12;
export const SUMMARY_TOGGLE_LENGTH = 170;

/** The entries matching a category and a search text (trimmed, lower-cased in the locale). */
export function matchingEntries(
  entries: readonly ChangeEntry[],
  category: Filter,
  search: string,
  english: boolean,
  locale: string,
): ChangeEntry[] {
  const needle = search.trim().toLocaleLowerCase(locale);
  return entries.filter((entry) => {
    if (category !== "Semua" && entry.category !== category) return false;
    if (!needle) return true;
    const title = english ? (entry.title_en ?? entry.title) : entry.title;
    const summary = english ? (entry.summary_en ?? entry.summary) : entry.summary;
    return `${title} ${summary} ${entry.version ?? ""}`.toLocaleLowerCase(locale).includes(needle);
  });
}

function dayHeading(date: string, locale: string): string {
  const [y, m, d] = date.split("-").map(Number);
  const day = new Date(y, (m ?? 1) - 1, d ?? 1);
  if (!y || Number.isNaN(day.getTime())) return date;
  return day.toLocaleDateString(locale, { weekday: "long", day: "numeric", month: "long", year: "numeric" });
}

export function WhatsNewPage({ currentVersion, entries = CHANGE_HISTORY }: { currentVersion: string; entries?: readonly ChangeEntry[] }) {
  const { language } = useLanguage();
  const english = language === "en";
  const locale = localeOf(language);
  const [search, setSearch] = useState("");
  const [category, setCategory] = useState<Filter>("Semua");
  const [shown, setShown] = useState(PAGE_STEP);
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());
  const matches = useMemo(() => matchingEntries(entries, category, search, english, locale), [entries, category, search, english, locale]);
  const visible = matches.slice(0, shown);
  const groups: { date: string; entries: ChangeEntry[] }[] = [];
  for (const entry of visible) {
    const last = groups.at(-1);
    if (last && last.date === entry.date) last.entries.push(entry);
    else groups.push({ date: entry.date, entries: [entry] });
  }
  const label = (filter: Filter) => (english ? ENGLISH[filter] : filter);

  return (
    <div className="whatsnew-page">
      <header className="panel whatsnew-header">
        <p className="section-label">{english ? "Release Notes" : "Catatan Rilis"}</p>
        <h2>{english ? "Latest changes" : "Perubahan terbaru"}</h2>
        <p>
          {english
            ? "Desktop and mobile navigation changes from one source."
            : "Riwayat perubahan desktop dan navigasi mobile dari satu sumber."}
        </p>
        <p className="whatsnew-version">
          {english ? "Current version" : "Versi saat ini"} <strong>v{currentVersion}</strong>
        </p>
      </header>
      <label className="field-label" htmlFor="whatsnew-search">
        {english ? "Search updates" : "Cari pembaruan"}
      </label>
      <input
        id="whatsnew-search"
        className="text-input"
        value={search}
        placeholder={english ? "Feature, fix, or version" : "Fitur, perbaikan, atau versi"}
        onChange={(event) => {
          setSearch(event.target.value);
          setShown(PAGE_STEP);
        }}
      />
      <div role="radiogroup" aria-label={english ? "Category" : "Kategori"} className="whatsnew-filters">
        {FILTERS.map((filter) => (
          <button
            key={filter}
            type="button"
            role="radio"
            aria-checked={category === filter}
            className={category === filter ? "button-chip button-chip-active" : "button-chip"}
            style={{ color: CATEGORY_TONE[filter] }}
            onClick={() => {
              setCategory(filter);
              setShown(PAGE_STEP);
            }}
          >
            {label(filter)}
          </button>
        ))}
      </div>
      <p className="whatsnew-count">{english ? `${matches.length} updates found` : `${matches.length} pembaruan ditemukan`}</p>
      {matches.length === 0 ? (
        <div className="panel whatsnew-empty">
          <p>0</p>
          <p>{english ? "No matching updates" : "Pembaruan tidak ditemukan"}</p>
          <p>{english ? "Try a different search or category." : "Coba kata kunci atau kategori lain."}</p>
        </div>
      ) : (
        groups.map((group) => (
          <section key={group.date} className="whatsnew-day">
            <h3>
              {dayHeading(group.date, locale)} <span className="whatsnew-badge">{group.entries.length}</span>
            </h3>
            {group.entries.map((entry) => {
              const key = `${entry.date}${entry.title}`;
              const open = expanded.has(key);
              const summary = english ? (entry.summary_en ?? entry.summary) : entry.summary;
              return (
                <article key={key} className="whatsnew-entry" style={{ borderLeftColor: CATEGORY_TONE[entry.category] }}>
                  <p>
                    <span style={{ color: CATEGORY_TONE[entry.category] }}>{label(entry.category)}</span>
                    {entry.version && <span className="whatsnew-entry-version">v{entry.version}</span>}
                  </p>
                  <h4>{english ? (entry.title_en ?? entry.title) : entry.title}</h4>
                  <p className={open ? "whatsnew-summary" : "whatsnew-summary whatsnew-summary-clamped"}>{summary}</p>
                  {summary.length > SUMMARY_TOGGLE_LENGTH && (
                    <button
                      type="button"
                      className="button-small"
                      onClick={() =>
                        setExpanded((keys) => {
                          const next = new Set(keys);
                          if (next.has(key)) next.delete(key);
                          else next.add(key);
                          return next;
                        })
                      }
                    >
                      {open ? (english ? "Show less" : "Ringkas") : english ? "Read more" : "Selengkapnya"}
                    </button>
                  )}
                </article>
              );
            })}
          </section>
        ))
      )}
      {visible.length < matches.length && (
        <button type="button" className="button-quiet" onClick={() => setShown((n) => n + PAGE_STEP)}>
          {english ? "Show 12 more" : "Tampilkan 12 lagi"}
        </button>
      )}
    </div>
  );
}

/** The page in the main window, with the updater's current version. */
export function WhatsNewRoute() {
  const updater = useUpdaterContext();
  const { version } = useShell();
  return <WhatsNewPage currentVersion={updater?.currentVersion ?? version} />;
}
