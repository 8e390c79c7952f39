// A stream's live chat on its card, closed at first: the toggle with the chat's pace, then the
// public figures (a chat without readable text), the waiting line, or the messages.
import { useEffect, useRef, useState } from "react";
import { platformName, type LivePlatform } from "../liveAddress";
import { useLiveMonitor } from "../liveMonitorStore";
import { PlatformIcon } from "../PlatformIcon";

export function LiveChatPanel({ streamId, platform }: { streamId: string; platform: LivePlatform }) {
  const chat = useLiveMonitor((state) => state.chats[streamId]);
  const [open, setOpen] = useState(false);
  const list = useRef<HTMLOListElement>(null);
  const count = chat?.messages.length ?? 0;
  useEffect(() => {
    if (open && list.current) list.current.scrollTop = list.current.scrollHeight;
  }, [open, count]);
  const pace = !chat ? "Menunggu chat" : chat.connected ? `${chat.per_minute ?? 0} pesan/menit` : "Chat belum terhubung";
  return (
    <div className="live-chat" data-live-chat="">
      <button type="button" className="button-quiet live-chat-toggle" aria-expanded={open} onClick={() => setOpen(!open)}>
        <span>Chat live</span> <span>{pace}</span> {open ? "▴" : "▾"}
      </button>
      {open &&
        (chat && chat.text_available === false ? (
          <p className="live-chat-figures">
            <span>{`Isi chat ${platformName("tiktok")} tidak bisa dibaca tanpa request bertanda tangan; yang tampil adalah angka publik ruang live.`}</span>{" "}
            {chat.stats?.viewers ?? 0} <span>penonton</span>, {chat.stats?.comments ?? 0} <span>komentar</span>, {chat.stats?.likes ?? 0}{" "}
            <span>suka</span>
          </p>
        ) : count === 0 ? (
          <p className="live-chat-empty">
            <PlatformIcon platform={platform} /> <span>{chat?.connected ? "Belum ada pesan baru." : "Menghubungkan ke chat…"}</span>
          </p>
        ) : (
          <ol className="live-chat-messages" ref={list}>
            {chat!.messages.map((message, index) => (
              <li key={index}>
                <strong>{message.author}</strong> {message.text}
              </li>
            ))}
          </ol>
        ))}
    </div>
  );
}
