// "Discover YouTube Live": finds live streams by a query or as recommendations for the chosen
// content mode; picking a row fills the source form's address.
import { useState } from "react";
import { errorText } from "../common/format";
import { localeOf, useLanguage } from "../common/language";
import { invoke, needsCommand } from "../host";
import {
  NO_RESULTS,
  QUERY_MAX,
  QUERY_TOO_SHORT,
  SEARCH_LIMIT,
  recommendationQuery,
  rowState,
  searchQuery,
  searchRows,
  type LiveSearchResult,
} from "./liveSearch";
import type { StreamSession } from "./sessions";

export interface LiveSearchPanelProps {
  mode: string;
  sessions: readonly StreamSession[];
  formAddress: string;
  onPick(row: LiveSearchResult): void;
}

export function LiveSearchPanel(props: LiveSearchPanelProps) {
  const { language } = useLanguage();
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const [rows, setRows] = useState<LiveSearchResult[] | null>(null);
  const [busy, setBusy] = useState<"search" | "recommended" | null>(null);
  const [error, setError] = useState("");
  const [recommended, setRecommended] = useState(false);

  const searchLive = async (text: string, asRecommendation: boolean) => {
    setError("");
    setBusy(asRecommendation ? "recommended" : "search");
    try {
      const answer = await invoke("search_multistream_livestreams", { query: text, limit: SEARCH_LIMIT });
      const found = searchRows(answer, asRecommendation);
      setRows(found);
      setRecommended(asRecommendation);
      if (found.length === 0) setError(NO_RESULTS);
    } catch (failure) {
      setError(`Pencarian live gagal: ${errorText(failure)}`);
    } finally {
      setBusy(null);
    }
  };

  return (
    <section className="panel live-search" data-live-search="">
      <p className="section-label">Discover YouTube Live</p>
      <h2>Cari livestream YouTube aktif</h2>
      <p>Cari berdasarkan game, topik, event, atau nama channel. Rekomendasi menyesuaikan mode konten dan aktivitas penonton.</p>
      <div className="live-search-buttons">
        <button
          type="button"
          className="button-secondary"
          onClick={() => setOpen(!open)}
          {...needsCommand("search_multistream_livestreams")}
        >
          {open ? "Tutup" : "Search Live"}
        </button>
        <button
          type="button"
          className="button-secondary"
          disabled={busy !== null}
          onClick={() => {
            setOpen(true);
            void searchLive(recommendationQuery(props.mode), true);
          }}
          {...needsCommand("search_multistream_livestreams")}
        >
          {busy === "recommended" ? "Mencari..." : "Rekomendasi"}
        </button>
      </div>
      {open && (
        <form
          className="live-search-form"
          onSubmit={(event) => {
            event.preventDefault();
            const text = searchQuery(query);
            if (text === null) {
              setError(QUERY_TOO_SHORT);
              return;
            }
            void searchLive(text, false);
          }}
        >
          <input
            type="search"
            value={query}
            maxLength={QUERY_MAX}
            placeholder="Contoh: Mobile Legends Indonesia"
            onChange={(event) => setQuery(event.target.value)}
          />
          <button type="submit" className="button-primary" disabled={busy !== null}>
            {busy === "search" ? "Mencari LIVE..." : "Search Live"}
          </button>
        </form>
      )}
      {busy && <p>Membaca daftar livestream aktif dari YouTube...</p>}
      {error && (
        <p className="live-search-error" data-search-error="">
          {error}
        </p>
      )}
      {open && rows && rows.length > 0 && (
        <>
          <p className="field-label">
            {recommended ? <span>Rekomendasi untuk mode {props.mode.toUpperCase()}</span> : "Hasil pencarian"}
            {" · "}
            {rows.length} livestream
          </p>
          <ul className="live-search-rows">
            {rows.map((row) => {
              const state = rowState(row, props.sessions, props.formAddress);
              return (
                <li key={row.video_id} className="live-search-row" data-video-id={row.video_id}>
                  {row.thumbnail && (
                    <img src={row.thumbnail} alt="" width={96} height={54} onError={(event) => (event.currentTarget.hidden = true)} />
                  )}
                  <div>
                    <span className="pill">LIVE</span>
                    {row.recommended && <span className="pill">Rekomendasi</span>}
                    {typeof row.viewers === "number" && (
                      <span>
                        {row.viewers.toLocaleString(localeOf(language))} <span>menonton</span>
                      </span>
                    )}
                    <strong>{row.title}</strong>
                    <span>{row.channel || "Channel YouTube"}</span>
                    {row.recommended && <span>Relevan dan memiliki aktivitas penonton lebih kuat.</span>}
                  </div>
                  <button type="button" className="button-small" disabled={state !== "pick"} onClick={() => props.onPick(row)}>
                    {state === "watched" ? "Sudah dimonitor" : state === "picked" ? "Dipilih" : "Pilih"}
                  </button>
                </li>
              );
            })}
          </ul>
        </>
      )}
    </section>
  );
}
