// The main window's start-up work, once per page load: the output folders, the deep links it was
// started with, the dependency and GPU checks, the version, and the host's listeners (deep links,
// dropped files and the shell's events).
import { useEffect, useRef, useState } from "react";
import { appVersion, currentDeepLinks, hostHas, invoke, listen, onDeepLink, onFileDrop, type HostEvent, type UnlistenFn } from "../../host";
import { NO_DEPENDENCIES, type DependencyStatus, type GpuToolsAnswer, type OutputDirectories } from "../../common/shellContext";
import { SHELL_EVENTS, type EventSubscribers } from "./hostEvents";

export const DEPENDENCY_CHECK_FAILED = "Unable to check internal dependencies.";

function ignore(): void {}

function stopListening(pending: Promise<UnlistenFn>): void {
  pending.then((unlisten) => unlisten()).catch(ignore);
}

export function useStartup(shell: {
  subscribers: { current: EventSubscribers };
  applyDeepLinks(links: readonly unknown[]): void;
  acceptDrop(paths: readonly unknown[]): void;
  showError(text: string | null): void;
}) {
  const { subscribers, applyDeepLinks, acceptDrop, showError } = shell;
  // Answers read at start.
  const [dependencyStatus, setDependencyStatus] = useState<DependencyStatus>(NO_DEPENDENCIES);
  const [outputDirectories, setOutputDirectories] = useState<OutputDirectories>({ download_dir: "", render_dir: "" });
  const [gpuTools, setGpuTools] = useState<GpuToolsAnswer | null>(null);
  const [version, setVersion] = useState("...");

  // Start-up, once per page load; the checks run once even when the start-up pass repeats.
  const startedOnce = useRef(false);
  useEffect(() => {
    invoke("get_output_directories")
      .then((answer) => {
        if (answer && typeof answer === "object") setOutputDirectories(answer);
      })
      .catch(ignore);

    if (!startedOnce.current) {
      startedOnce.current = true;
      currentDeepLinks()
        .then((links) => {
          if (Array.isArray(links)) applyDeepLinks(links);
        })
        .catch(ignore);
      if (hostHas("check_dependencies")) {
        invoke("check_dependencies")
          .then((answer) => setDependencyStatus({ ...NO_DEPENDENCIES, ...(answer as Partial<DependencyStatus> | null) }))
          .catch(() => showError(DEPENDENCY_CHECK_FAILED));
      }
      if (hostHas("get_gpu_tools")) {
        invoke("get_gpu_tools")
          .then((answer) => setGpuTools(answer && typeof answer === "object" ? (answer as GpuToolsAnswer) : null))
          .catch(ignore);
      }
      appVersion()
        .then((answer) => {
          if (typeof answer === "string") setVersion(answer);
        })
        .catch(ignore);
    }

    const listeners: Promise<UnlistenFn>[] = [
      onDeepLink((links) => applyDeepLinks(links)),
      onFileDrop((paths) => acceptDrop(paths)),
      ...SHELL_EVENTS.map((name) =>
        listen<unknown>(name, (event: HostEvent<unknown>) => {
          for (const handler of [...(subscribers.current.get(name) ?? [])]) handler(event);
        }),
      ),
    ];
    for (const pending of listeners) pending.catch(ignore);
    return () => listeners.forEach(stopListening);
  }, [applyDeepLinks, acceptDrop]);

  return { dependencyStatus, outputDirectories, gpuTools, setGpuTools, version };
}
