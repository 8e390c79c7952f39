// The configuration page: every user setting, applied the moment it changes. A category tab
// shows only the sections of that category (sections without one show under every tab). The
// category list and the sections are the page's two columns on a wide window.
import { useState } from "react";
import { useLanguage, type Language } from "../common/language";
import { CorrectionsCard } from "./CorrectionsCard";
import { CONFIGURATION_CATEGORIES, type ConfigurationTab } from "../common/pageIds";
import { useShell } from "../common/shellContext";
import { AiServiceCard } from "./AiServiceCard";
import { GpuPanel } from "./GpuPanel";
import { DiagnosticsSummary } from "./GpuCards";
import { IdentitySection, OutputSection } from "./SettingsSections";
import { FramingSection, NarrationSection, SubtitleSection } from "./MediaSections";
import {
  BrowserIntegrationSection,
  OutputFoldersSection,
  RetentionSection,
  SavedConfigurationsSection,
  useConfigurationStore,
} from "./StorageSections";
import { TikTokLiveCard, UpdatesSection } from "../common/pageSlots";
import "./configuration.css";

function LanguageCard() {
  const { language, setLanguage, t } = useLanguage();
  return (
    <section className="panel language-card" data-categories="general">
      <p className="section-label">{t("language.label")}</p>
      <h2>{t("language.title")}</h2>
      <p>{t("language.description")}</p>
      <label className="field-label" htmlFor="interface-language">
        {t("language.label")}
      </label>
      <select
        id="interface-language"
        className="setting-select"
        value={language}
        onChange={(event) => setLanguage(event.target.value === "en" ? "en" : "id")}
      >
        {(["id", "en"] as Language[]).map((value) => (
          <option key={value} value={value}>
            {t(`language.${value}`)}
          </option>
        ))}
      </select>
    </section>
  );
}

function CategoryBar({ tab }: { tab: ConfigurationTab }) {
  const { openConfigurationTab } = useShell();
  const tabs: ReadonlyArray<{ id: ConfigurationTab; label: string; detail: string }> = [
    { id: "all", label: "Semua", detail: "Seluruh pengaturan" },
    ...CONFIGURATION_CATEGORIES,
  ];
  return (
    <div className="configuration-tabs" role="tablist" aria-label="Kategori konfigurasi">
      {tabs.map((entry) => (
        <button
          key={entry.id}
          type="button"
          role="tab"
          aria-selected={entry.id === tab}
          title={entry.detail}
          className="configuration-tab"
          data-category={entry.id}
          onClick={() => openConfigurationTab(entry.id)}
        >
          <span className="configuration-tab-icon" aria-hidden="true" />
          <span className="configuration-tab-label">{entry.label}</span>
          <span className="configuration-tab-detail">{entry.detail}</span>
        </button>
      ))}
    </div>
  );
}

export function ConfigurationPage({ tab }: { tab: ConfigurationTab }) {
  const store = useConfigurationStore();
  const [advancedOpen, setAdvancedOpen] = useState(false);
  const shows = (...categories: ConfigurationTab[]) => tab === "all" || categories.includes(tab);
  const advanced = shows("video", "storage", "gpu");
  return (
    <div className={`configuration-page configuration-filter-${tab}`}>
      <CategoryBar tab={tab} />
      <div className="configuration-content">
        {shows("general") && <LanguageCard />}
        {shows("corrections") && <AiServiceCard />}
        {shows("corrections") && <CorrectionsCard />}
        {shows("general") && <IdentitySection />}
        {shows("video") && <OutputSection />}
        {shows("subtitle") && <SubtitleSection />}
        {shows("subtitle") && <NarrationSection />}
        {shows("storage") && <OutputFoldersSection store={store} />}
        <SavedConfigurationsSection store={store} />
        {advanced && (
          <details
            className="configuration-advanced"
            data-categories="video storage gpu"
            open={tab !== "all" || advancedOpen}
            onToggle={(event) => {
              if (tab === "all") setAdvancedOpen(event.currentTarget.open);
            }}
          >
            <summary>
              <strong>Pengaturan lanjutan</strong>{" "}
              <span>
                Framing, penyimpanan, ekstensi browser, dan akselerasi perangkat. Semuanya sudah berada di Auto, dan Auto adalah pilihan
                yang benar untuk hampir semua orang.
              </span>
            </summary>
            {shows("video") && <FramingSection />}
            {shows("storage") && <RetentionSection store={store} />}
            {shows("gpu") && <DiagnosticsSummary />}
            {shows("storage") && <BrowserIntegrationSection />}
            {shows("storage") && <TikTokLiveCard />}
            {shows("gpu") && <GpuPanel />}
          </details>
        )}
        {shows("updates") && <UpdatesSection />}
      </div>
    </div>
  );
}
