// The main window's sidebar: brand, page navigation with the configuration submenu, the work
// status group and the system block.
import { backendWords } from "../../common/backendWords";
import { translateText } from "../../common/translator";
import { useId, useState, type FocusEvent, type MouseEvent, type ReactNode } from "react";
import { LOGO_MARK_URL, LOGO_WORDMARK_URL } from "../../common/logos";
import { useLanguage } from "../../common/language";
import { formatBytes } from "../../common/format";
import { countParts, joinParts, type TextParts } from "../../common/textParts";
import { PAGES } from "./pages";
import { CONFIGURATION_CATEGORIES, type ConfigurationTab, type PageId } from "../../common/pageIds";
import { PENDING_REASON, hostHas } from "../../host";
import { engineReady, type DependencyStatus, type GpuToolsAnswer } from "../../common/shellContext";

export interface WorkCounts {
  active: number;
  waiting: number;
}

export interface WorkStatus {
  queue: WorkCounts & { busy: boolean };
  upload: WorkCounts;
  multistream: WorkCounts;
}

/** The count badge of a work entry: none at 0, "99+" above 99. */
export function badgeText(count: number): string | null {
  if (count <= 0) return null;
  return count > 99 ? "99+" : String(count);
}

export interface SidebarProps {
  page: PageId;
  submenuOpen: boolean;
  setSubmenuOpen(open: boolean): void;
  onPage(page: PageId): void;
  onConfigurationTab(tab: ConfigurationTab): void;
  onQueue(): void;
  work: WorkStatus;
  dependencyStatus: DependencyStatus;
  gpuTools: GpuToolsAnswer | null;
  /** The processing indicator shown here while the page header is out of view. */
  floating?: ReactNode;
}

function WorkEntry(props: { label: string; detail: TextParts; counts: WorkCounts; onClick(): void }) {
  const { language } = useLanguage();
  const badge = badgeText(props.counts.active + props.counts.waiting);
  // An attribute is one text for the page translator, so its short words are translated here,
  // part by part, as the text nodes beside it are.
  const inLanguage = (parts: readonly string[]) => parts.map((part) => (language === "en" ? translateText(part, "en") : part)).join("");
  const label = inLanguage([props.label]);
  const detail = inLanguage(props.detail);
  return (
    <button
      type="button"
      className="app-work-entry"
      aria-label={`${label}: ${detail}`}
      title={`${label} · ${detail}`}
      onClick={props.onClick}
    >
      <span className="app-work-label">{props.label}</span>
      <span className="app-work-detail">{props.detail}</span>
      {badge && (
        <span className={props.counts.active > 0 ? "app-work-badge app-work-badge-active" : "app-work-badge app-work-badge-waiting"}>
          {badge}
        </span>
      )}
    </button>
  );
}

export function Sidebar(props: SidebarProps) {
  const { t } = useLanguage();
  const submenuId = useId();
  const { page, submenuOpen, setSubmenuOpen, work } = props;
  // Closed after a pointer click opened a page, until the pointer leaves the rail.
  const [resting, setResting] = useState(false);

  function onRailClick(event: MouseEvent<HTMLElement>): void {
    if (event.detail === 0 || !(event.target instanceof Element)) return; // keyboard presses keep it open
    const entry = event.target.closest(".app-nav-link, .app-work-entry, .app-submenu-entry");
    // Pressing "Konfigurasi" on its own page opens its submenu, which lives in the open rail.
    const opensSubmenu = entry?.getAttribute("data-page") === "configuration" && page === "configuration";
    if (entry && !opensSubmenu) setResting(true);
  }

  function pressPage(id: PageId): void {
    if (id === "configuration") {
      if (page === "configuration") {
        setSubmenuOpen(!submenuOpen);
      } else {
        setSubmenuOpen(false);
        props.onConfigurationTab("all");
      }
      return;
    }
    setSubmenuOpen(false);
    props.onPage(id);
  }

  // The submenu closes when the focus leaves the configuration button and the submenu together.
  function onConfigurationBlur(event: FocusEvent<HTMLDivElement>): void {
    const next = event.relatedTarget;
    if (!(next instanceof Node) || !event.currentTarget.contains(next)) setSubmenuOpen(false);
  }

  const diagnostics = props.gpuTools?.diagnostics ?? null;
  const gpu = diagnostics?.gpu;
  const queueDetail = [
    ...(work.queue.busy ? countParts(1, "aktif") : ["Tidak ada job aktif"]),
    " · ",
    ...countParts(work.queue.waiting, "menunggu"),
  ];

  return (
    <aside
      className={resting ? "app-sidebar app-sidebar-resting" : "app-sidebar"}
      aria-label={t("nav.sidebar")}
      onClick={onRailClick}
      onMouseLeave={() => setResting(false)}
    >
      <div className="app-brand">
        <img className="app-brand-mark" src={LOGO_MARK_URL} alt="" width={30} height={30} />
        <div className="app-brand-text">
          <img src={LOGO_WORDMARK_URL} alt="Tarvoni" width={130} height={20} />
          <p>Studio video lokal</p>
        </div>
      </div>

      <nav className="app-nav" aria-label={t("nav.main")}>
        {PAGES.map((info) => {
          const button = (
            <button
              key={info.id}
              type="button"
              data-page={info.id}
              className={page === info.id ? "app-nav-link app-nav-link-active" : "app-nav-link"}
              aria-current={page === info.id ? "page" : undefined}
              aria-expanded={info.id === "configuration" ? submenuOpen : undefined}
              aria-controls={info.id === "configuration" && submenuOpen ? submenuId : undefined}
              onClick={() => pressPage(info.id)}
            >
              <span className="app-nav-icon">{info.icon}</span>
              <span className="app-nav-label">{t(info.labelKey)}</span>
            </button>
          );
          if (info.id !== "configuration") return button;
          return (
            <div key={info.id} className="app-nav-group" onBlur={onConfigurationBlur}>
              {button}
              {submenuOpen && (
                <div id={submenuId} className="app-submenu" role="group" aria-label="Kategori konfigurasi">
                  <p className="app-submenu-heading">Konfigurasi</p>
                  <p className="app-submenu-hint">Pilih kelompok pengaturan</p>
                  <button type="button" className="app-submenu-entry" onClick={() => props.onConfigurationTab("all")}>
                    <span className="app-submenu-number">00</span>
                    <span className="app-submenu-label">Semua Pengaturan</span>
                    <span className="app-submenu-detail">Tampilkan seluruh kategori</span>
                  </button>
                  {CONFIGURATION_CATEGORIES.map((category, index) => (
                    <button
                      key={category.id}
                      type="button"
                      className="app-submenu-entry"
                      onClick={() => props.onConfigurationTab(category.id)}
                    >
                      <span className="app-submenu-number">{String(index + 1).padStart(2, "0")}</span>
                      <span className="app-submenu-label">{category.label}</span>
                      <span className="app-submenu-detail">{category.detail}</span>
                    </button>
                  ))}
                </div>
              )}
            </div>
          );
        })}
      </nav>

      <div className="app-work" role="group" aria-label="Status pekerjaan">
        <WorkEntry
          label="Antrean"
          detail={queueDetail}
          counts={{ active: work.queue.busy ? 1 : 0, waiting: work.queue.waiting }}
          onClick={props.onQueue}
        />
        <WorkEntry
          label="Upload"
          detail={joinParts([countParts(work.upload.active, "aktif"), countParts(work.upload.waiting, "menunggu")], " · ")}
          counts={work.upload}
          onClick={() => {
            setSubmenuOpen(false);
            props.onPage("upload");
          }}
        />
        <WorkEntry
          label="Multi-Stream"
          detail={joinParts([countParts(work.multistream.active, "aktif"), countParts(work.multistream.waiting, "render menunggu")], " · ")}
          counts={work.multistream}
          onClick={() => {
            setSubmenuOpen(false);
            props.onPage("multistream");
          }}
        />
      </div>

      {props.floating}

      <div className="app-system">
        {hostHas("check_dependencies") ? (
          <span className={engineReady(props.dependencyStatus) ? "status-pill status-ready" : "status-pill status-danger"}>
            <span className="status-dot" aria-hidden="true" />
            <span className="app-system-pill-text">{engineReady(props.dependencyStatus) ? t("engine.ready") : t("engine.problem")}</span>
          </span>
        ) : (
          <span className="status-pill" title={PENDING_REASON}>
            <span className="status-dot" aria-hidden="true" />
            <span className="app-system-pill-text">{t("engine.unchecked")}</span>
          </span>
        )}
        {hostHas("get_gpu_tools") ? (
          <>
            <p className="app-system-gpu">{gpu?.available && gpu.name ? gpu.name : t("gpu.none")}</p>
            <p className="app-system-detail">
              {diagnostics
                ? `${backendWords(diagnostics.speech_backend)} · ${t("disk.free", {
                    size: formatBytes(Number(diagnostics.disk_free_bytes ?? 0)),
                  })}`
                : t("system.reading")}
            </p>
          </>
        ) : (
          <p className="app-system-detail">{t("system.unavailable")}</p>
        )}
      </div>
    </aside>
  );
}
