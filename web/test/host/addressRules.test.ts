import { describe, expect, it } from "vitest";
import { parseDeepLink } from "../../host";
import { editorIdFor } from "../../common/windowKind";

const watch = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";
const link = (video: string, quality: string | null = "1080p", prefix = "zedodavivir://add") =>
  `${prefix}?url=${encodeURIComponent(video)}${quality === null ? "" : `&quality=${quality}`}`;

describe("parseDeepLink", () => {
  it.each([
    ["www. prefix kept in the address", link(watch), { url: watch, renderQuality: "1080p" }],
    ["mobile host, 4k", link("https://m.youtube.com/watch?v=a1", "4k"), { url: "https://m.youtube.com/watch?v=a1", renderQuality: "4k" }],
    ["short-link host, 2k", link("https://youtu.be/a1", "2k"), { url: "https://youtu.be/a1", renderQuality: "2k" }],
    [
      "bare main domain, 720p",
      link("https://youtube.com/shorts/a1", "720p"),
      { url: "https://youtube.com/shorts/a1", renderQuality: "720p" },
    ],
    [
      "address written out in normal form",
      link("https://WWW.YouTube.com:443/watch?v=a1"),
      { url: "https://www.youtube.com/watch?v=a1", renderQuality: "1080p" },
    ],
    ["scheme compares without case", link(watch, "1080p", "ZEDODAVIVIR://add"), { url: watch, renderQuality: "1080p" }],
    [
      "unencoded video address up to the next parameter",
      `zedodavivir://add?url=https://youtu.be/a1&quality=720p`,
      { url: "https://youtu.be/a1", renderQuality: "720p" },
    ],
    ["quality in capitals", link(watch, "1080P"), null],
    ["unknown quality", link(watch, "480p"), null],
    ["missing quality", link(watch, null), null],
    ["http video address", link("http://www.youtube.com/watch?v=a1"), null],
    ["user name in the video address", link("https://someone@www.youtube.com/watch?v=a1"), null],
    ["password in the video address", link("https://:secret@youtube.com/watch?v=a1"), null],
    ["host ADD", link(watch, "1080p", "zedodavivir://ADD"), null],
    ["other action host", link(watch, "1080p", "zedodavivir://open"), null],
    ["no slashes after the scheme, so no host", link(watch, "1080p", "zedodavivir:add"), null],
    ["other scheme", link(watch, "1080p", "https://add"), null],
    ["non-YouTube host", link("https://vimeo.com/123"), null],
    ["look-alike host", link("https://youtube.com.example.net/watch?v=a1"), null],
    ["host only ending in the domain", link("https://notyoutube.com/watch?v=a1"), null],
    ["two www. prefixes", link("https://www.www.youtube.com/watch?v=a1"), null],
    ["missing video address", "zedodavivir://add?quality=1080p", null],
    ["video address that is no URL", link("not a url"), null],
    ["text that is no URL", "zedodavivir", null],
  ])("%s", (_name, address, expected) => {
    expect(parseDeepLink(address)).toEqual(expected);
  });
});

describe("editor id of a window", () => {
  it.each([
    ["editor label, letter case kept", "editor-0123456789ABCDEF0123456789abcdef", "", "01234567-89AB-CDEF-0123-456789abcdef"],
    ["editor label wins over the query", "editor-0123456789abcdef0123456789abcdef", "?editor=abc", "01234567-89ab-cdef-0123-456789abcdef"],
    ["prefix in capitals", "EDITOR-0123456789abcdef0123456789abcdef", "", "01234567-89ab-cdef-0123-456789abcdef"],
    ["label too short, query used", "editor-123", "?editor=abc", "abc"],
    ["label too short, empty query value", "editor-123", "?editor=", ""],
    ["label too long", "editor-0123456789abcdef0123456789abcdef00", "", ""],
    ["non-hexadecimal digit", "editor-0123456789abcdeg0123456789abcdef", "", ""],
    ["main window", "main", "", ""],
    ["outside the shell, query only", "", "?x=1&editor=abc-def", "abc-def"],
  ])("%s", (_name, label, search, expected) => {
    expect(editorIdFor(label, search)).toBe(expected);
  });
});
