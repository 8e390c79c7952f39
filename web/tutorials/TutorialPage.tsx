// "Tutorial & Safety": the hub with learning progress, the core path, search and filters, and
// the article view with its contents, related articles and pager. Everything works offline.
import { useEffect, useId, useRef, useState } from "react";
import { LineIcon } from "../common/controls/LineIcon";
import { countParts } from "../common/textParts";
import { useShell } from "../common/shellContext";
import type { TutorialArticle, TutorialGroup, TutorialSection } from "./articleTypes";
import { TUTORIAL_CORE_PATH, TUTORIAL_GROUPS, TUTORIAL_VERSION } from "./tutorialArticles";
import {
  READING_ORDER,
  articleById,
  collectionUpdated,
  flowLabel,
  markTutorialVersionSeen,
  nextArticle,
  parseTutorialFlow,
  progressOf,
  readVersionSeen,
  readViewed,
  relatedArticles,
  searchArticles,
  stepCount,
  storeViewed,
} from "./tutorialRules";
import "./tutorial.css";

// Each article's line icon; an article without one shows a book.
const ICONS: Record<string, string> = {
  getting_started: "play",
  edit_workspace: "edit",
  multi_orientation: "layers",
  highlights: "sparkles",
  how_it_works: "settings",
  smart_timing: "clock",
  smart_layout: "layers",
  subtitle: "edit",
  multistream: "film",
  party_clip: "film",
  results_review: "search",
  browser_extension: "external",
  youtube_publishing: "upload",
  social_publishing: "upload",
  upload_queue: "upload",
  clip_branding: "sparkles",
  performance: "gpu",
  troubleshooting: "warning",
  content_rights: "info",
  platform_risks: "warning",
  privacy: "info",
  before_publish: "check",
};

function ArticleIcon({ id }: { id: string }) {
  const name = ICONS[id];
  return (
    <span className="tutorial-icon" aria-hidden="true">
      {name ? (
        <LineIcon name={name} size={18} />
      ) : (
        <svg width={18} height={18} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={1.8} strokeLinejoin="round">
          <path d="M12 6c-2-1.5-5-2-8-1.5v14c3-.5 6 0 8 1.5 2-1.5 5-2 8-1.5v-14c-3-.5-6 0-8 1.5zM12 6v14" />
        </svg>
      )}
    </span>
  );
}

const groupLabel = (group: TutorialGroup) => TUTORIAL_GROUPS.find((entry) => entry.id === group)?.label ?? group;

export function TutorialPage({ articleId }: { articleId: string | null }) {
  const { openTutorial } = useShell();
  const [viewed, setViewed] = useState<string[]>(readViewed);
  const [versionSeen, setVersionSeen] = useState(readVersionSeen);
  const article = articleById(articleId);

  // Opening an article records it at once.
  useEffect(() => {
    if (!article) return;
    setViewed((current) => {
      if (current.includes(article.id)) return current;
      const next = [...current, article.id];
      storeViewed(next);
      return next;
    });
  }, [article]);

  if (article) return <TutorialArticleView article={article} viewed={viewed} onOpen={openTutorial} />;
  return (
    <TutorialHub
      viewed={viewed}
      updated={collectionUpdated(viewed, versionSeen)}
      onOpen={openTutorial}
      onDismissUpdate={() => {
        markTutorialVersionSeen();
        setVersionSeen(TUTORIAL_VERSION);
      }}
    />
  );
}

function TutorialHub(props: { viewed: string[]; updated: boolean; onOpen(id: string): void; onDismissUpdate(): void }) {
  const { viewed, onOpen } = props;
  const [query, setQuery] = useState("");
  const [filter, setFilter] = useState<TutorialGroup | "ALL">("ALL");
  const progress = progressOf(viewed);
  const next = nextArticle(viewed);
  const matches = searchArticles(query, filter);
  const circumference = 2 * Math.PI * 34;
  const label = progress.opened === 0 ? "Mulai belajar" : next ? "Lanjutkan belajar" : "Semua artikel dibuka";
  return (
    <div className="tutorial-hub">
      <section className="panel tutorial-hero">
        <svg
          width={80}
          height={80}
          viewBox="0 0 80 80"
          role="progressbar"
          aria-label="Progress tutorial"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={progress.percent}
        >
          <circle cx={40} cy={40} r={34} fill="none" stroke="currentColor" strokeOpacity={0.15} strokeWidth={6} />
          <circle
            cx={40}
            cy={40}
            r={34}
            fill="none"
            stroke="currentColor"
            strokeWidth={6}
            strokeDasharray={circumference}
            strokeDashoffset={circumference * (1 - progress.percent / 100)}
            transform="rotate(-90 40 40)"
          />
          <text x={40} y={45} textAnchor="middle" fontSize={16} fill="currentColor">{`${progress.percent}%`}</text>
        </svg>
        <div>
          <p className="section-label">{label}</p>
          <h2>{next ? next.title[0] : "Anda sudah membuka seluruh tutorial"}</h2>
          <p>
            {next ? next.summary[0] : "Buka lagi artikel mana pun kapan saja. Semua tersimpan di aplikasi dan dapat dibaca tanpa internet."}
          </p>
          {next && (
            <button type="button" className="button-primary" onClick={() => onOpen(next.id)}>
              {[progress.opened === 0 ? "Mulai dari " : "Lanjutkan: ", next.title[0], " →"]}
            </button>
          )}
          <p className="tutorial-count">{[`${progress.opened}`, " dari ", `${progress.total}`, " artikel dibuka · tersedia offline"]}</p>
        </div>
      </section>
      <section className="panel tutorial-path">
        <h2>Jalur belajar inti</h2>
        <ol>
          {TUTORIAL_CORE_PATH.map((id, index) => {
            const article = articleById(id)!;
            const opened = viewed.includes(id);
            return (
              <li key={id}>
                <button
                  type="button"
                  className="tutorial-path-step"
                  aria-current={next?.id === id ? "step" : undefined}
                  onClick={() => onOpen(id)}
                >
                  <span className="tutorial-path-mark">{opened ? "✓" : `${index + 1}`}</span>
                  <span>{article.title[0]}</span>
                  <span className="tutorial-minutes">{[`${article.minutes}`, " mnt"]}</span>
                </button>
              </li>
            );
          })}
        </ol>
      </section>
      {props.updated && (
        <section className="panel tutorial-update" role="status">
          <p className="section-label">Tutorial Diperbarui</p>
          <h2>Konten tutorial berubah sejak terakhir Anda membacanya</h2>
          <p>
            {[
              "Versi",
              " ",
              TUTORIAL_VERSION,
              " ",
              "menambahkan Party Clip, Review & Merge Hasil, dan Ekstensi YouTube, serta memperbaiki langkah di beberapa artikel.",
            ]}
          </p>
          <button type="button" className="button-secondary" onClick={props.onDismissUpdate}>
            Tandai Sudah Dibaca
          </button>
        </section>
      )}
      <div className="tutorial-toolbar">
        <input
          type="search"
          className="text-input"
          placeholder="Cari tutorial…"
          aria-label="Cari tutorial…"
          value={query}
          onChange={(e) => setQuery(e.target.value)}
        />
        <div role="group" className="tutorial-filters">
          {[{ id: "ALL" as const, label: "Semua" }, ...TUTORIAL_GROUPS].map((group) => (
            <button
              key={group.id}
              type="button"
              className={filter === group.id ? "button-chip button-chip-active" : "button-chip"}
              aria-pressed={filter === group.id}
              onClick={() => setFilter(group.id)}
            >
              {[
                group.label,
                " ",
                `${group.id === "ALL" ? READING_ORDER.length : READING_ORDER.filter((a) => a.group === group.id).length}`,
              ]}
            </button>
          ))}
        </div>
      </div>
      {matches.length === 0 ? (
        <section className="panel tutorial-empty">
          <p>{["Tidak ada tutorial yang cocok dengan “", query.trim(), "”."]}</p>
          <button
            type="button"
            className="button-secondary"
            onClick={() => {
              setQuery("");
              setFilter("ALL");
            }}
          >
            Hapus pencarian
          </button>
        </section>
      ) : (
        TUTORIAL_GROUPS.map((group) => {
          const inGroup = matches.filter((article) => article.group === group.id);
          if (inGroup.length === 0) return null;
          const all = READING_ORDER.filter((article) => article.group === group.id);
          return (
            <section key={group.id} className={`tutorial-group tutorial-group-${group.tone}`}>
              <p className="section-label">{group.label}</p>
              <h2>{group.heading}</h2>
              <p className="tutorial-count">{[`${all.filter((a) => viewed.includes(a.id)).length}/${all.length}`, " dibuka"]}</p>
              <div className="tutorial-cards">
                {inGroup.map((article) => (
                  <button key={article.id} type="button" className="tutorial-card" onClick={() => onOpen(article.id)}>
                    <ArticleIcon id={article.id} />
                    <strong>{article.title[0]}</strong>
                    <span>{article.summary[0]}</span>
                    <span className="tutorial-minutes">
                      {[`${article.minutes}`, " menit"]}
                      {stepCount(article) > 0 ? [" · ", `${stepCount(article)}`, " langkah"] : null}
                    </span>
                    {viewed.includes(article.id) && <span className="tutorial-read">✓ Dibaca</span>}
                  </button>
                ))}
              </div>
            </section>
          );
        })
      )}
    </div>
  );
}

function FlowPicture({ visual }: { visual: string }) {
  return (
    <div className="tutorial-flow" role="img" aria-label={flowLabel(visual)}>
      {parseTutorialFlow(visual).map((lane, laneIndex) => (
        <div key={laneIndex} className="tutorial-flow-lane" aria-hidden="true">
          {lane.map((node, index) => (
            <span key={index} className="tutorial-flow-item">
              <span className={node.peak ? "tutorial-flow-node tutorial-flow-peak" : "tutorial-flow-node"}>
                {node.number !== undefined && <span className="tutorial-flow-number">{node.number}</span>}
                {node.text}
              </span>
              {node.link === "arrow" && <span className="tutorial-flow-arrow">→</span>}
              {node.link === "beside" && <span className="tutorial-flow-gap" />}
            </span>
          ))}
        </div>
      ))}
    </div>
  );
}

const LEVEL_BADGES = { CRITICAL: "Kritis", WARNING: "Perhatian", INFO: "Info" } as const;

function SectionView({ section, index, id }: { section: TutorialSection; index: number; id: string }) {
  const marker = !section.level || section.level === "INFO" ? String(index + 1).padStart(2, "0") : "!";
  return (
    <section
      className={`tutorial-section${section.level ? ` tutorial-level-${section.level.toLowerCase()}` : ""}`}
      id={id}
      data-section-index={index}
    >
      <h2>
        <span className="tutorial-section-index">{marker}</span> {section.title[0]}
        {section.level && <span className="pill">{LEVEL_BADGES[section.level]}</span>}
      </h2>
      {section.visual && <FlowPicture visual={section.visual} />}
      {section.body?.map((text, i) => (
        <p key={i}>{text[0]}</p>
      ))}
      {section.steps && (
        <ol>
          {section.steps.map((text, i) => (
            <li key={i}>{text[0]}</li>
          ))}
        </ol>
      )}
      {section.bullets && (
        <ul>
          {section.bullets.map((text, i) => (
            <li key={i}>{text[0]}</li>
          ))}
        </ul>
      )}
    </section>
  );
}

function TutorialArticleView({ article, viewed, onOpen }: { article: TutorialArticle; viewed: string[]; onOpen(id: string): void }) {
  const position = READING_ORDER.findIndex((entry) => entry.id === article.id);
  const previous = position > 0 ? READING_ORDER[position - 1] : null;
  const next = position < READING_ORDER.length - 1 ? READING_ORDER[position + 1] : null;
  const related = relatedArticles(article);
  const [active, setActive] = useState(0);
  const base = useId();
  const root = useRef<HTMLElement>(null);

  useEffect(() => {
    window.scrollTo({ top: 0 });
    setActive(0);
    if (typeof IntersectionObserver === "undefined" || !root.current) return;
    const visible = new Set<number>();
    const observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          const index = Number((entry.target as HTMLElement).dataset.sectionIndex);
          if (entry.isIntersecting) visible.add(index);
          else visible.delete(index);
        }
        if (visible.size > 0) setActive(Math.min(...visible));
      },
      { rootMargin: "-15% 0px -40% 0px" },
    );
    root.current.querySelectorAll("[data-section-index]").forEach((element) => observer.observe(element));
    return () => observer.disconnect();
  }, [article]);

  const sectionId = (index: number) => `${base}-section-${index}`;
  return (
    <article className="tutorial-article" ref={root}>
      <nav className="tutorial-crumbs" aria-label="Tutorial">
        <button type="button" className="button-quiet" onClick={() => onOpen("")}>
          ← Semua tutorial
        </button>
        <span>{groupLabel(article.group)}</span>
        <span>{[`${position + 1}`, " / ", `${READING_ORDER.length}`]}</span>
      </nav>
      <header className="panel tutorial-article-hero">
        <ArticleIcon id={article.id} />
        <p className="section-label">{groupLabel(article.group)}</p>
        <h2>{article.title[0]}</h2>
        <p>{article.summary[0]}</p>
        <p className="tutorial-minutes">
          {[`${article.minutes}`, " menit baca", " · ", ...countParts(article.sections.length, "bagian", "1 bagian")]}
          {viewed.includes(article.id) && [" · ", "✓ Sudah dibuka"]}
        </p>
      </header>
      <div className="tutorial-article-body">
        <div className="tutorial-sections">
          {article.sections.map((section, index) => (
            <SectionView key={index} section={section} index={index} id={sectionId(index)} />
          ))}
        </div>
        <aside className="tutorial-side">
          {article.sections.length > 1 && (
            <nav aria-label="Isi artikel">
              <p className="section-label">Isi artikel</p>
              {article.sections.map((section, index) => (
                <button
                  key={index}
                  type="button"
                  className="tutorial-toc-entry"
                  aria-current={active === index ? "location" : undefined}
                  onClick={() => document.getElementById(sectionId(index))?.scrollIntoView({ behavior: "smooth", block: "start" })}
                >
                  {section.title[0]}
                </button>
              ))}
            </nav>
          )}
          {related.length > 0 && (
            <div>
              <p className="section-label">Terkait</p>
              {related.map((other) => (
                <button key={other.id} type="button" className="tutorial-related" onClick={() => onOpen(other.id)}>
                  <ArticleIcon id={other.id} />
                  {other.title[0]}
                </button>
              ))}
            </div>
          )}
        </aside>
      </div>
      <nav className="tutorial-pager" aria-label="Artikel">
        {previous ? (
          <button type="button" className="button-secondary" onClick={() => onOpen(previous.id)}>
            <span>← Sebelumnya</span> <strong>{previous.title[0]}</strong>
          </button>
        ) : (
          <span />
        )}
        {next ? (
          <button type="button" className="button-secondary" onClick={() => onOpen(next.id)}>
            <span>Berikutnya →</span> <strong>{next.title[0]}</strong>
          </button>
        ) : (
          <button type="button" className="button-primary" onClick={() => onOpen("")}>
            <span>Selesai</span> <strong>Kembali ke semua tutorial</strong>
          </button>
        )}
      </nav>
      <p className="tutorial-footer">{["Tersedia offline · versi ", TUTORIAL_VERSION]}</p>
    </article>
  );
}
