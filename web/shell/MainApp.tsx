// The main window's application frame: the sidebar with the brand and the content column. The
// pages arrive in later builds; until then the content says so and offers nothing that would
// pretend to work.
import { LOGO_MARK_URL, LOGO_WORDMARK_URL } from "../common/logos";
import { useLanguage } from "../common/language";

export function MainApp() {
  const { t } = useLanguage();
  return (
    <div className="app-root">
      <div className="app-shell">
        <aside className="app-sidebar" aria-label={t("nav.sidebar")}>
          <div className="app-brand">
            <img className="app-brand-mark" src={LOGO_MARK_URL} alt="" width={30} height={30} />
            <div className="app-brand-text">
              <img src={LOGO_WORDMARK_URL} alt="Tarvoni" width={130} height={20} />
              <p>Local video studio</p>
            </div>
          </div>
        </aside>
        <main className="app-content">
          <header className="page-header">
            <div>
              <p className="section-label">Tarvoni</p>
              <h1>Studio video lokal</h1>
            </div>
          </header>
          <section className="panel app-preparing" aria-live="polite">
            <h2>Halaman sedang disiapkan</h2>
            <p>
              Dashboard, Multi-Stream, Upload, Riwayat, dan Konfigurasi sedang disiapkan dan belum dapat digunakan pada
              versi ini.
            </p>
          </section>
        </main>
      </div>
    </div>
  );
}
