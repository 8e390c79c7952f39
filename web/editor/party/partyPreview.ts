// The party layout preview: the selected segment's layout tiles on a black 540 x 960 canvas, each
// cover-filled from its stream's video, a bordered tile on a white frame 2 px wider all round, a
// tile whose video has no frame yet in "#111", and the caption that says this is an estimate.
import { segmentTiles, type Tile } from "../../common/party/segmentTiles";
import type { PartySegment } from "./partyEdit";

export const PREVIEW_WIDTH = 540;
export const PREVIEW_HEIGHT = 960;
export const PREVIEW_CAPTION = "Perkiraan layout Party";

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The part of a source of w x h that covers a box of the given size (centred crop). */
export function coverCrop(w: number, h: number, box: { width: number; height: number }): Rect {
  if (!(w > 0 && h > 0 && box.width > 0 && box.height > 0)) return { x: 0, y: 0, width: 0, height: 0 };
  const scale = Math.max(box.width / w, box.height / h);
  const width = box.width / scale;
  const height = box.height / scale;
  return { x: (w - width) / 2, y: (h - height) / 2, width, height };
}

/** A tile in canvas pixels. */
export const tileRect = (tile: Tile): Rect => ({
  x: tile.x * PREVIEW_WIDTH,
  y: tile.y * PREVIEW_HEIGHT,
  width: tile.width * PREVIEW_WIDTH,
  height: tile.height * PREVIEW_HEIGHT,
});

type Picture = Pick<HTMLVideoElement, "videoWidth" | "videoHeight" | "readyState">;

/** Draws one frame of the preview; answers how many tiles showed a video frame. */
export function drawPartyPreview(
  ctx: CanvasRenderingContext2D,
  segment: PartySegment | undefined,
  sourceIds: readonly string[],
  videoOf: (streamId: string) => Picture | null,
): number {
  ctx.fillStyle = "#000";
  ctx.fillRect(0, 0, PREVIEW_WIDTH, PREVIEW_HEIGHT);
  let drawn = 0;
  for (const tile of segment ? segmentTiles(segment, sourceIds) : []) {
    const box = tileRect(tile);
    if (tile.border) {
      ctx.fillStyle = "#fff";
      ctx.fillRect(box.x - 2, box.y - 2, box.width + 4, box.height + 4);
    }
    const video = videoOf(tile.stream);
    if (video && video.readyState >= 2 && video.videoWidth > 0) {
      const crop = coverCrop(video.videoWidth, video.videoHeight, box);
      ctx.drawImage(video as CanvasImageSource, crop.x, crop.y, crop.width, crop.height, box.x, box.y, box.width, box.height);
      drawn++;
    } else {
      ctx.fillStyle = "#111";
      ctx.fillRect(box.x, box.y, box.width, box.height);
    }
  }
  ctx.fillStyle = "rgba(0, 0, 0, 0.55)";
  ctx.fillRect(8, PREVIEW_HEIGHT - 26, 150, 18);
  ctx.fillStyle = "#d9ff57";
  ctx.font = "bold 11px sans-serif";
  ctx.textBaseline = "middle";
  ctx.fillText(PREVIEW_CAPTION, 14, PREVIEW_HEIGHT - 26 + 9);
  return drawn;
}
