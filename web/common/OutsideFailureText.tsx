// A failure text as the user reads it: a known outside failure as its plain sentence with the
// tool's own text folded under "Rincian teknis"; anything else as it came, its figures apart so
// the translator meets the host's fixed words around them.
import { outsideFailureOf, type OutsideFailure } from "./outsideFailure";
import { MessageText, messageInLanguage } from "./MessageText";
import { useLanguageOrIndonesian, type Language } from "./language";
import { useTranslated } from "./translator";

/** A known failure's sentence in the interface language, from its own entry (not by its words). */
const sentenceIn = (failure: OutsideFailure, language: Language) => (language === "en" ? failure.english : failure.sentence);

/** The tool's own text, folded away; kept in its own words whatever the interface language. */
export function FailureDetails(props: { raw: string }) {
  return (
    <details className="failure-details">
      <summary>Rincian teknis</summary>
      <pre className="failure-raw" translate="no">
        {props.raw}
      </pre>
    </details>
  );
}

/** `code`: the failure's code when it came with one (a worker's failure); it names the kind. */
export function OutsideFailureText(props: { raw: string; code?: string; className?: string }) {
  const language = useLanguageOrIndonesian();
  const failure = outsideFailureOf(props.raw, props.code);
  if (!failure)
    return (
      <p className={props.className}>
        <MessageText text={props.raw} />
      </p>
    );
  return (
    <div className={props.className} data-failure-kind={failure.kind}>
      <p className="failure-sentence">{sentenceIn(failure, language)}</p>
      <FailureDetails raw={props.raw} />
    </div>
  );
}

/**
 * A message the host or the worker sent and a record kept (a History record's error, an upload
 * item's last message), shown in the interface language when it is shown: a known outside
 * failure as its plain sentence, else the message with its figures apart. Its tooltip holds the
 * same text, translated here (the page translator only handles whole attributes).
 */
export function StoredMessage(props: { raw: string; className?: string }) {
  const say = useTranslated();
  const language = useLanguageOrIndonesian();
  const failure = outsideFailureOf(props.raw);
  const text = failure?.sentence ?? props.raw;
  return (
    <span className={props.className} title={failure ? sentenceIn(failure, language) : messageInLanguage(text, say)}>
      <MessageText text={failure ? sentenceIn(failure, language) : text} />
    </span>
  );
}
