// The editor's side of "Render Ulang": the blockers, the submission in flight, the error box of a
// failed send with its retry, and the first successful submission's corrections.
import { useRef, useState } from "react";
import { sendFailureText } from "../../common/editorLaunch";
import { renderBlockers, retryBlockers, type BlockerInput } from "./blockers";

export interface SendFailure {
  title: string;
  detail: string;
}

export interface RenderSubmission {
  blockers: string[];
  /** The blockers a retry still waits for. */
  retryBlockers: string[];
  inFlight: boolean;
  failure: SendFailure | null;
  /** Sends the edit unless blocked; resolves when the send ended either way. */
  submit(): Promise<void>;
}

export interface SubmissionInput {
  blockers: Omit<BlockerInput, "inFlight">;
  /** Whether an edit exists to submit (the context is loaded). */
  ready: boolean;
  /** Builds the submission and hands it to the opener; rejects when it could not be handed on. */
  send(): Promise<void>;
  /** After a successful send (the first one records corrections), before the editor closes. */
  sent(first: boolean): void;
  close(): void;
  /** The label of the failure title ("<label> gagal terkirim"). */
  label?: string;
}

export function useRenderSubmission(input: SubmissionInput): RenderSubmission {
  const [inFlight, setInFlight] = useState(false);
  const [failure, setFailure] = useState<SendFailure | null>(null);
  const flying = useRef(false);
  const succeeded = useRef(false);
  const blockers = renderBlockers({ ...input.blockers, inFlight });
  const inputRef = useRef(input);
  inputRef.current = input;

  const submit = async () => {
    const current = inputRef.current;
    const now = renderBlockers({ ...current.blockers, inFlight: flying.current });
    if (now.length > 0 || !current.ready || flying.current) return;
    flying.current = true;
    setInFlight(true);
    setFailure(null);
    try {
      await current.send();
    } catch (error) {
      flying.current = false;
      setInFlight(false);
      setFailure(sendFailureText(error, current.label));
      return;
    }
    const first = !succeeded.current;
    succeeded.current = true;
    current.sent(first);
    flying.current = false;
    setInFlight(false);
    current.close();
  };

  return { blockers, retryBlockers: retryBlockers(blockers), inFlight, failure, submit };
}
