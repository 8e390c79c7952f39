// One line of help under the page header, pointing at the tutorial article for the page.
import type { PageId } from "../../common/pageIds";

export interface HelpLink {
  text: string;
  button: string;
  article: string;
}

export interface HelpConditions {
  systemLoadHigh: boolean;
  youtubeConnected: boolean;
  extensionConnected: boolean;
}

/** The help links of a page under the current conditions, in table order. */
export function helpLinksFor(page: PageId, conditions: HelpConditions): HelpLink[] {
  switch (page) {
    case "dashboard":
      return [{ text: "Butuh memahami framing?", button: "Pelajari Smart Layout", article: "smart_layout" }];
    case "multistream":
      return [
        conditions.systemLoadHigh
          ? { text: "Rolling buffer, kapasitas, dan timing live.", button: "Atasi load tinggi", article: "performance" }
          : { text: "Rolling buffer, kapasitas, dan timing live.", button: "Panduan Multi-Stream", article: "multistream" },
      ];
    case "multistream-results":
      return [{ text: "Quality Gate, trim, split, dan merge.", button: "Pelajari Review Hasil", article: "results_review" }];
    case "configuration": {
      const links: HelpLink[] = [];
      if (!conditions.youtubeConnected) {
        links.push({
          text: "Credential Google, izin channel, dan deklarasi wajib Shorts.",
          button: "Pelajari Upload Shorts",
          article: "youtube_publishing",
        });
      }
      if (!conditions.extensionConnected) {
        links.push({
          text: "Kirim video langsung dari player YouTube.",
          button: "Pelajari Ekstensi YouTube",
          article: "browser_extension",
        });
      }
      return links;
    }
    default:
      return [];
  }
}

export function HelpLinks({ links, onOpen }: { links: HelpLink[]; onOpen(article: string): void }) {
  if (links.length === 0) return null;
  return (
    <div className="help-links">
      {links.map((link) => (
        <p key={link.article} className="help-link">
          <span>{link.text}</span>
          <button type="button" className="button-chip" onClick={() => onOpen(link.article)}>
            {link.button}
          </button>
        </p>
      ))}
    </div>
  );
}
