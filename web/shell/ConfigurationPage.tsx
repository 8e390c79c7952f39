// The configuration page as far as this build has it: the interface language and the
// corrections dataset. The other settings arrive with the full configuration page.
import { useLanguage, type Language } from "../common/language";
import { CorrectionsCard } from "./CorrectionsCard";
import { PendingPage } from "./PendingPage";
import { UpdatesSection } from "./updates/UpdateViews";
import type { ConfigurationTab } from "./pages";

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

export function ConfigurationPage({ tab }: { tab: ConfigurationTab }) {
  const shows = (category: ConfigurationTab) => tab === "all" || tab === category;
  return (
    <div className={`configuration-page configuration-filter-${tab}`}>
      {shows("general") && <LanguageCard />}
      {shows("corrections") && <CorrectionsCard />}
      {shows("updates") && <UpdatesSection />}
      <PendingPage name="Konfigurasi lengkap">
        <p>Pengaturan video, subtitle, GPU dan folder belum dapat diubah dari halaman ini.</p>
      </PendingPage>
    </div>
  );
}
