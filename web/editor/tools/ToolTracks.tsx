// The music and intro tracks of the timeline: the song's block from the trim start plus its offset
// (to the trim end when it loops, else as long as the song lasts) and the intro's block ending at
// the trim start. A click selects the tool.
import { percentOf, type View } from "../edit/timeline";
import { formatTimecode } from "../edit/timecode";
import type { EditValues } from "../edit/types";
import { musicBlock, musicBlockTitle } from "./audio/music";
import { introBlockWidth, introLength } from "./intro/intro";

export function ToolTracks(props: { values: EditValues; view: View; onSelect(tool: "audio" | "intro"): void }) {
  const { values, view } = props;
  const music = values.backgroundMusic;
  const intro = values.intro;
  if (!music && !intro) return null;
  const block = music ? musicBlock(music, values.start, values.end) : null;
  const introWidth = intro ? introBlockWidth(intro, view.length) : 0;
  return (
    <div className="ew-tool-tracks">
      {music && block && (
        <button
          type="button"
          className="ew-music-block"
          title={musicBlockTitle(music)}
          style={{
            left: `${percentOf(block.from, view)}%`,
            width: `${Math.max(0.5, percentOf(block.to, view) - percentOf(block.from, view))}%`,
          }}
          onClick={() => props.onSelect("audio")}
        >
          {music.name}
        </button>
      )}
      {intro && (
        <button
          type="button"
          className="ew-intro-block"
          title={`Intro ${formatTimecode(introLength(intro))} diputar sebelum titik In`}
          style={{ left: `${percentOf(values.start, view) - introWidth}%`, width: `${introWidth}%` }}
          onClick={() => props.onSelect("intro")}
        >
          Intro
        </button>
      )}
    </div>
  );
}
