// The Edit Workspace's tool choice: the rail beside the monitors and the inspector with its
// tabs, the chosen tool's heading, and the tool's panel.
import type { ReactNode } from "react";
import { Icon } from "./icons";
import { TOOLS, UNAVAILABLE_TOOLS, type ToolId, type ToolInfo } from "./tools";

interface ToolChoice {
  tools: readonly ToolInfo[];
  current: ToolId;
  onSelect(tool: ToolId): void;
}

export function ToolRail({ tools, current, onSelect }: ToolChoice) {
  return (
    <nav role="tablist" aria-label="Alat editor" aria-orientation="vertical" className="ew-rail">
      {tools.map((tool) => {
        const reason = UNAVAILABLE_TOOLS[tool.id];
        return (
          <button
            key={tool.id}
            type="button"
            role="tab"
            data-tool={tool.id}
            aria-selected={current === tool.id}
            disabled={!!reason}
            title={reason ?? tool.hint}
            className={current === tool.id ? "ew-on" : ""}
            onClick={() => onSelect(tool.id)}
          >
            <Icon name={tool.icon} size={18} />
            <span>{tool.label}</span>
            {reason && <small className="ew-rail-reason">{reason}</small>}
          </button>
        );
      })}
    </nav>
  );
}

export function Inspector({
  tools,
  current,
  onSelect,
  open,
  onToggle,
  children,
}: ToolChoice & { open: boolean; onToggle(): void; children: ReactNode }) {
  const selected = TOOLS.find((tool) => tool.id === current)!;
  return (
    <aside className="ew-inspector" aria-label="Rincian">
      <button type="button" className="ew-inspector-handle" aria-expanded={open} onClick={onToggle}>
        {open ? "Sembunyikan Rincian" : "Rincian"}
      </button>
      {open && (
        <>
          <div role="tablist" aria-label="Alat" className="ew-tabs">
            {tools.map((tool) => (
              <button
                key={tool.id}
                type="button"
                role="tab"
                aria-selected={current === tool.id}
                disabled={!!UNAVAILABLE_TOOLS[tool.id]}
                title={UNAVAILABLE_TOOLS[tool.id] ?? tool.hint}
                onClick={() => onSelect(tool.id)}
              >
                {tool.label}
              </button>
            ))}
          </div>
          <div className="ew-tool-head">
            <h2>{selected.title}</h2>
            <p>{selected.hint}</p>
          </div>
          {children}
        </>
      )}
    </aside>
  );
}
