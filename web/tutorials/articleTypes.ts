// The records of the help collection. Every text is a pair [Indonesian, English]; the page shows
// the Indonesian one and the page translator gives the English one.
export type Text2 = readonly [indonesian: string, english: string];

export type TutorialGroup = "LEARN" | "SYSTEM" | "SAFETY";
export type TutorialLevel = "INFO" | "WARNING" | "CRITICAL";

export interface TutorialSection {
  title: Text2;
  level?: TutorialLevel;
  visual?: string;
  body?: Text2[];
  steps?: Text2[];
  bullets?: Text2[];
}

export interface TutorialArticle {
  id: string;
  group: TutorialGroup;
  title: Text2;
  summary: Text2;
  minutes: number;
  relatedFeatures: string[];
  sections: TutorialSection[];
}

export const same = (text: string): Text2 => [text, text];
export const s = (title: Text2, body: Text2, extra: Partial<TutorialSection> = {}): TutorialSection => ({ title, body: [body], ...extra });
