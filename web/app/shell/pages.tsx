// The main window's pages, in sidebar order, with their dictionary keys and sidebar icons.
import type { ReactNode } from "react";
import type { PageId } from "../../common/pageIds";

export interface PageInfo {
  id: PageId;
  labelKey: string;
  descriptionKey: string;
  icon: ReactNode;
}

// 15 by 15 line drawings on a 16 by 16 grid in the current text colour.
function PageIcon({ children }: { children: ReactNode }) {
  return (
    <svg
      className="page-icon"
      width={15}
      height={15}
      viewBox="0 0 16 16"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.4}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {children}
    </svg>
  );
}

export const PAGES: readonly PageInfo[] = [
  {
    id: "dashboard",
    labelKey: "page.dashboard",
    descriptionKey: "description.dashboard",
    icon: (
      <PageIcon>
        <rect x="4" y="1.5" width="8" height="13" rx="1.5" />
        <path d="M7 6l3 2-3 2z" />
      </PageIcon>
    ),
  },
  {
    id: "multistream",
    labelKey: "page.multistream",
    descriptionKey: "description.multistream",
    icon: (
      <PageIcon>
        <rect x="1.5" y="5.5" width="8" height="6" rx="1" />
        <path d="M4 5.5V3.5h8v6h-2.5" />
        <path d="M6.5 3.5V1.5h8v6h-2.5" />
      </PageIcon>
    ),
  },
  {
    id: "multistream-results",
    labelKey: "page.multistreamResults",
    descriptionKey: "description.multistreamResults",
    icon: (
      <PageIcon>
        <rect x="2" y="2.5" width="12" height="11" rx="1" />
        <path d="M5 2.5v11M11 2.5v11M2 5.5h3M2 8h3M2 10.5h3M11 5.5h3M11 8h3M11 10.5h3" />
      </PageIcon>
    ),
  },
  {
    id: "upload",
    labelKey: "page.upload",
    descriptionKey: "description.upload",
    icon: (
      <PageIcon>
        <path d="M8 10V2M5 5l3-3 3 3" />
        <path d="M2 9.5v3a1 1 0 0 0 1 1h10a1 1 0 0 0 1-1v-3" />
      </PageIcon>
    ),
  },
  {
    id: "tutorial",
    labelKey: "page.tutorial",
    descriptionKey: "description.tutorial",
    icon: (
      <PageIcon>
        <path d="M8 4c-1.5-1.3-3.5-1.8-6-1.5v10c2.5-.3 4.5.2 6 1.5 1.5-1.3 3.5-1.8 6-1.5v-10C11.5 2.2 9.5 2.7 8 4z" />
        <path d="M8 4v10" />
      </PageIcon>
    ),
  },
  {
    id: "history",
    labelKey: "page.history",
    descriptionKey: "description.history",
    icon: (
      <PageIcon>
        <path d="M2.5 8a5.5 5.5 0 1 0 1.6-3.9" />
        <path d="M2.5 2.5v2.5H5" />
        <path d="M8 5v3l2 1.5" />
      </PageIcon>
    ),
  },
  {
    id: "configuration",
    labelKey: "page.configuration",
    descriptionKey: "description.configuration",
    icon: (
      <PageIcon>
        <path d="M2 4h12M2 8h12M2 12h12" />
        <circle cx="5" cy="4" r="1.3" />
        <circle cx="10.5" cy="8" r="1.3" />
        <circle cx="7" cy="12" r="1.3" />
      </PageIcon>
    ),
  },
  {
    id: "account",
    labelKey: "page.account",
    descriptionKey: "description.account",
    icon: (
      <PageIcon>
        <circle cx="8" cy="5.5" r="2.8" />
        <path d="M2.5 14c.6-2.8 2.8-4.3 5.5-4.3s4.9 1.5 5.5 4.3" />
      </PageIcon>
    ),
  },
  {
    id: "whatsnew",
    labelKey: "page.whatsNew",
    descriptionKey: "description.whatsNew",
    icon: (
      <PageIcon>
        <path d="M6 2l1.2 3.3L10.5 6.5 7.2 7.7 6 11 4.8 7.7 1.5 6.5l3.3-1.2z" />
        <path d="M12 9l.6 1.4 1.4.6-1.4.6L12 13l-.6-1.4-1.4-.6 1.4-.6z" />
      </PageIcon>
    ),
  },
];

export function pageInfo(id: PageId): PageInfo {
  return PAGES.find((page) => page.id === id) ?? PAGES[0];
}
