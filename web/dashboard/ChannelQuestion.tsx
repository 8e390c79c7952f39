// Asking for the source channel of a local file when it cannot be found automatically.
import { useId, useState } from "react";
import { Modal } from "../common/modal";
import { errorText } from "../common/format";
import type { SourceChannel } from "./submission";

export type ChannelPrompt =
  | { kind: "confirm"; name: string; url: string; matchedTitle: string; answer: (channel: SourceChannel | null | "reject") => void }
  | { kind: "question"; answer: (channel: SourceChannel | null) => void };

export function ChannelConfirm({ prompt }: { prompt: Extract<ChannelPrompt, { kind: "confirm" }> }) {
  const titleId = useId();
  return (
    <Modal kind="channel-question" onEscape={() => prompt.answer("reject")} labelledBy={titleId} className="dashboard-dialog">
      <p className="section-label">Sumber Video</p>
      <h2 id={titleId}>{`Sepertinya video ini dari channel ${prompt.name}`}</h2>
      <p>{[`Ditemukan lewat pencarian berdasarkan nama file, hasil paling cocok berjudul “${prompt.matchedTitle}”.`, " ", "Benar?"]}</p>
      <div className="modal-actions">
        <button
          type="button"
          className="button-primary"
          data-autofocus=""
          onClick={() => prompt.answer(prompt.url ? { name: prompt.name, url: prompt.url } : { name: prompt.name })}
        >
          Ya, Benar
        </button>
        <button type="button" className="button-quiet" onClick={() => prompt.answer("reject")}>
          Bukan Video Ini
        </button>
      </div>
    </Modal>
  );
}

export function ChannelQuestionDialog(props: {
  prompt: Extract<ChannelPrompt, { kind: "question" }>;
  probe: (url: string) => Promise<unknown>;
}) {
  const titleId = useId();
  const [address, setAddress] = useState("");
  const [checking, setChecking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const apply = async () => {
    setChecking(true);
    setError(null);
    try {
      const answer = (await props.probe(address.trim())) as { name?: unknown; url?: unknown } | null;
      if (answer && typeof answer.name === "string" && answer.name) {
        props.prompt.answer(typeof answer.url === "string" && answer.url ? { name: answer.name, url: answer.url } : { name: answer.name });
      } else {
        setError("Channel tidak ditemukan dari URL ini.");
      }
    } catch (failure) {
      setError(`Membaca channel dari URL gagal: ${errorText(failure)}`);
    } finally {
      setChecking(false);
    }
  };
  return (
    <Modal kind="channel-question" onEscape={() => props.prompt.answer(null)} labelledBy={titleId} className="dashboard-dialog">
      <p className="section-label">Sumber Video</p>
      <h2 id={titleId}>Kami tidak menemukan sumber video ini</h2>
      <p>
        Apakah video ini punya channel sumber? Masukkan URL video aslinya supaya atribusinya bisa ditampilkan, atau lewati kalau memang
        tidak ada.
      </p>
      <input
        className="text-input dashboard-dialog-field"
        data-autofocus=""
        value={address}
        placeholder="https://www.youtube.com/watch?v=..."
        onChange={(event) => setAddress(event.target.value)}
      />
      {error && (
        <p role="alert" className="dashboard-dialog-error">
          {error}
        </p>
      )}
      <div className="modal-actions">
        <button type="button" className="button-primary" disabled={!address.trim() || checking} onClick={() => void apply()}>
          {checking ? "Memeriksa..." : "Terapkan"}
        </button>
        <button type="button" className="button-quiet" onClick={() => props.prompt.answer(null)}>
          Lewati
        </button>
      </div>
    </Modal>
  );
}
