// A coded failure shown in the interface language: the sentence its code names, in English from
// the code's own entry, the same pair the page translator holds for it.
import { render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { cleanup } from "@testing-library/react";
import { LanguageProvider, type Language } from "../../common/language";
import { OutsideFailureText, StoredMessage } from "../../common/OutsideFailureText";
import { outsideFailureOf } from "../../common/outsideFailure";
import { translateText } from "../../common/translator";
import { WORKER_FAILURE_CODES } from "../../host";
import { RAW } from "./recordedFailures";

afterEach(cleanup);

const shown = (language: Language, element: JSX.Element) =>
  render(
    <LanguageProvider language={language} setLanguage={() => {}}>
      {element}
    </LanguageProvider>,
  );

describe("a failure shown by its code", () => {
  it.each(WORKER_FAILURE_CODES.filter((code) => outsideFailureOf("", code) !== null))("%s in both languages", (code) => {
    const failure = outsideFailureOf("yt-dlp: ERROR: something", code)!;
    expect(translateText(failure.sentence, "en")).toBe(failure.english);
    shown("en", <OutsideFailureText raw="yt-dlp: ERROR: something" code={code} />);
    expect(document.querySelector(".failure-sentence")?.textContent).toBe(failure.english);
    cleanup();
    shown("id", <OutsideFailureText raw="yt-dlp: ERROR: something" code={code} />);
    expect(document.querySelector(".failure-sentence")?.textContent).toBe(failure.sentence);
  });

  it("a stored message of a known kind reads in the interface language, its tooltip too", () => {
    shown("en", <StoredMessage raw={RAW.privateVideo} />);
    const english = "This video is private or for members only, so it cannot be downloaded.";
    expect(screen.getByTitle(english).textContent).toBe(english);
  });
});
