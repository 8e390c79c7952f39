// The error guard around the whole page: a drawing error anywhere below replaces the page with
// a recovery page until the user reloads. Nothing is written to storage.
import { Component, type ErrorInfo, type ReactNode } from "react";

export const UNKNOWN_UI_ERROR = "Unknown UI error";

function messageOf(error: unknown): string {
  const message = (error as { message?: unknown } | null | undefined)?.message;
  return typeof message === "string" && message !== "" ? message : UNKNOWN_UI_ERROR;
}

interface RecoveryState {
  message: string | null;
}

export class RecoveryBoundary extends Component<{ children?: ReactNode }, RecoveryState> {
  state: RecoveryState = { message: null };

  static getDerivedStateFromError(error: unknown): RecoveryState {
    return { message: messageOf(error) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error("Tarvoni UI crash", error, info.componentStack);
  }

  render(): ReactNode {
    if (this.state.message === null) return this.props.children;
    return <RecoveryPage message={this.state.message} />;
  }
}

export function RecoveryPage({ message }: { message: string }) {
  return (
    <main className="fatal-error">
      <section className="panel fatal-error-panel">
        <p className="section-label">Recovery UI</p>
        <h1>Tarvoni gagal membuka tampilan</h1>
        <p>Data lokal tetap aman. Muat ulang aplikasi; konfigurasi rusak akan memakai nilai default.</p>
        <pre>{message}</pre>
        <button type="button" className="button-primary" onClick={() => window.location.reload()}>
          Muat Ulang
        </button>
      </section>
    </main>
  );
}
