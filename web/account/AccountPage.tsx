// The account page: the sign-in status, signing in (with the choice of how the authorisation
// address is opened), cancelling, signing out and the service's own account page.
import { useId } from "react";
import { LOGO_MARK_URL } from "../common/logos";
import { Modal } from "../common/modal";
import { identityStore, useIdentity } from "../common/identityStore";
import { FailureDetails } from "../common/OutsideFailureText";

// The account service's connection as the user reads it (the host reports an inner name).
const MODE_WORDS: Record<string, string> = {
  online: "Terhubung",
  "login-required": "Login diperlukan",
  offline: "Tidak terhubung",
  development: "Mode pengembangan",
};

function modeWords(mode: string | undefined): string {
  if (mode === undefined) return "Memeriksa...";
  return MODE_WORDS[mode] ?? mode;
}

export function AccountPage() {
  const { status, busy, waiting } = useIdentity();
  const identity = identityStore();
  const signedIn = status?.authenticated === true;
  const switchedOff = status?.enabled === false;
  const heading = signedIn ? status?.display_name || status?.email || "Hubungkan akun" : "Hubungkan akun";
  return (
    <section className="panel account-page">
      <header className="account-header">
        <div>
          <p className="section-label">Akun</p>
          <h2>{heading}</h2>
          <p>{status?.message ?? "Memeriksa status akun..."}</p>
        </div>
        <span className={`status-pill account-mode ${signedIn ? "status-ready" : "status-warning"}`}>
          <span className="account-dot" aria-hidden="true" />
          {modeWords(status?.mode)}
        </span>
      </header>
      {signedIn ? (
        <div className="account-actions">
          <button type="button" className="button-quiet" onClick={() => void identity.openAccountManagement()}>
            Kelola Akun
          </button>
          <button type="button" className="button-quiet" disabled={busy} onClick={() => void identity.signOut()}>
            Keluar
          </button>
        </div>
      ) : (
        <div className="account-card">
          <img src={LOGO_MARK_URL} alt="" width={32} height={32} />
          <strong>Login diperlukan</strong>
          <p>
            Login dibuka di browser. Pilih Buka untuk browser default atau Salin untuk membuka tautan di Chrome. Password tidak pernah masuk
            ke Tarvoni.
          </p>
          <div className="account-actions">
            <button
              type="button"
              className="button-primary"
              disabled={busy || waiting || switchedOff}
              onClick={() => void identity.startSignIn()}
            >
              {switchedOff ? "Identity nonaktif di development" : waiting ? "Menunggu login..." : busy ? "Memeriksa..." : "Login"}
            </button>
            {waiting && (
              <button type="button" className="button-quiet" disabled={busy} onClick={() => void identity.cancelSignIn()}>
                {busy ? "Membatalkan..." : "Batalkan Login"}
              </button>
            )}
          </div>
        </div>
      )}
    </section>
  );
}

/** The sign-in method dialog, open while an authorisation address is held. */
export function SignInMethodDialog() {
  const { authUrl, linkError } = useIdentity();
  const titleId = useId();
  if (!authUrl) return null;
  const identity = identityStore();
  return (
    <Modal kind="sign-in-method" onEscape={() => void identity.cancelSignIn()} labelledBy={titleId}>
      <p className="section-label">LOGIN</p>
      <h2 id={titleId}>Pilih cara membuka login</h2>
      <p>Buka memakai browser default sistem. Salin menyalin tautan agar dapat ditempel di Chrome atau browser lain.</p>
      <code className="sign-in-address">{authUrl}</code>
      {linkError && (
        <div role="alert">
          <p className="sign-in-link-error">{linkError.sentence}</p>
          {linkError.details && <FailureDetails raw={linkError.details} />}
        </div>
      )}
      <div className="modal-actions">
        <button type="button" className="button-primary" data-autofocus="" onClick={() => void identity.openInBrowser()}>
          Buka
        </button>
        <button type="button" className="button-quiet" onClick={() => void identity.copyAddress()}>
          Salin
        </button>
        <button type="button" className="button-quiet" onClick={() => void identity.cancelSignIn()}>
          Batal
        </button>
      </div>
    </Modal>
  );
}
