// Timeline thumbnails made in the page: frames of a hidden, muted copy of the source video,
// captured one seek at a time for the visible tiles only and cached (600 entries, oldest out).
export const THUMB_HEIGHT = 112;
export const THUMB_WIDTH = Math.round((112 * 16) / 9);
const CACHE_LIMIT = 600;
const SEEK_LIMIT_MS = 1500;

/** The cache key of a time: rounded to 1/25 s. */
export const thumbKey = (t: number) => Math.round(t * 25) / 25;

export class ThumbnailCache {
  private readonly images = new Map<number, HTMLCanvasElement>();
  private queue: number[] = [];
  private running = false;
  private closed = false;

  constructor(
    private readonly video: HTMLVideoElement,
    private readonly redraw: () => void,
  ) {}

  get(t: number): HTMLCanvasElement | undefined {
    return this.images.get(thumbKey(t));
  }

  /** Asks for the frames of these times (replacing what was still waiting). */
  want(times: number[]): void {
    this.queue = times.map(thumbKey).filter((t) => !this.images.has(t));
    void this.run();
  }

  close(): void {
    this.closed = true;
    this.queue = [];
  }

  private async run(): Promise<void> {
    if (this.running) return;
    this.running = true;
    try {
      while (!this.closed && this.queue.length > 0 && this.video.readyState >= 1) {
        const t = this.queue.shift()!;
        if (this.images.has(t)) continue;
        await this.seek(t);
        if (this.closed) return;
        const canvas = document.createElement("canvas");
        canvas.width = THUMB_WIDTH;
        canvas.height = THUMB_HEIGHT;
        const context = canvas.getContext("2d");
        if (!context || this.video.videoWidth === 0) continue;
        const scale = Math.max(THUMB_WIDTH / this.video.videoWidth, THUMB_HEIGHT / this.video.videoHeight);
        const w = this.video.videoWidth * scale;
        const h = this.video.videoHeight * scale;
        context.drawImage(this.video, (THUMB_WIDTH - w) / 2, (THUMB_HEIGHT - h) / 2, w, h);
        this.images.set(t, canvas);
        if (this.images.size > CACHE_LIMIT) this.images.delete(this.images.keys().next().value as number);
        this.redraw();
      }
    } finally {
      this.running = false;
    }
  }

  private seek(t: number): Promise<void> {
    return new Promise((resolve) => {
      const done = () => {
        window.clearTimeout(timer);
        this.video.removeEventListener("seeked", done);
        resolve();
      };
      const timer = window.setTimeout(done, SEEK_LIMIT_MS);
      this.video.addEventListener("seeked", done);
      this.video.currentTime = t;
    });
  }
}
