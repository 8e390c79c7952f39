import { requireBridge, type ShellBridge } from "./bridge";

// A message channel of the shell: the host sends {index, message} for each message and
// {index, end: true} to close it. Messages are handed on in index order; one that arrives early
// is held back until those before it came.
type ChannelPacket<T> = { index: number; message: T; end?: undefined } | { index: number; end: true };

export class HostChannel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;
  private nextIndex = 0;
  private held = new Map<number, ChannelPacket<T>>();
  private readonly bridge: ShellBridge;

  constructor(onmessage: (message: T) => void = () => {}) {
    this.onmessage = onmessage;
    this.bridge = requireBridge("channel");
    this.id = this.bridge.transformCallback(((packet: ChannelPacket<T>) => this.receive(packet)) as (value: never) => void);
  }

  private receive(packet: ChannelPacket<T>): void {
    this.held.set(packet.index, packet);
    for (let next = this.held.get(this.nextIndex); next; next = this.held.get(this.nextIndex)) {
      this.held.delete(this.nextIndex);
      this.nextIndex += 1;
      if (next.end) {
        this.bridge.unregisterCallback(this.id);
        this.held.clear();
        return;
      }
      this.onmessage(next.message);
    }
  }

  // The command channel carries the channel as its callback id.
  toJSON(): number {
    return this.id;
  }
}
