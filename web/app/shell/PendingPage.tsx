// A page whose content arrives in a later build: it says so and offers nothing that would
// pretend to work.
import type { ReactNode } from "react";

export function PendingPage({ name, children }: { name: string; children?: ReactNode }) {
  return (
    <section className="panel page-pending" data-pending-page="">
      <p className="section-label">Belum tersedia</p>
      <h2>{`Halaman ${name} belum tersedia`}</h2>
      <p>{`Halaman ${name} belum dapat digunakan pada versi ini. Fiturnya hadir pada pembaruan berikutnya.`}</p>
      {children}
    </section>
  );
}
