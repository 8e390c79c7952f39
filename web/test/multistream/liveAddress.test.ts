// Live addresses: platform, acceptance by the source form, and the key under which two
// addresses name one stream (the host keys its streams the same way).
import { describe, expect, it } from "vitest";
import { isLiveSourceUrl, livePlatformOfUrl, streamKey, upsertStreamSession } from "../../multistream/liveAddress";

describe("stream keys", () => {
  it.each([
    // Twitch and TikTok: platform and the first segment in lower case.
    ["https://www.twitch.tv/SomeChannel", "twitch:somechannel"],
    ["https://twitch.tv/somechannel/", "twitch:somechannel"],
    ["http://m.twitch.tv/SomeChannel?ref=x", "twitch:somechannel"],
    ["https://www.tiktok.com/@Creator/live", "tiktok:@creator"],
    // YouTube: the video id, case kept, from the short link, "v", or live/shorts/embed.
    ["https://youtu.be/AbC123xyz", "youtube:AbC123xyz"],
    ["https://www.youtube.com/watch?v=AbC123xyz&t=5", "youtube:AbC123xyz"],
    ["https://youtube.com/live/AbC123xyz?feature=share", "youtube:AbC123xyz"],
    ["https://m.youtube.com/shorts/AbC123xyz", "youtube:AbC123xyz"],
    ["https://www.youtube.com/embed/AbC123xyz", "youtube:AbC123xyz"],
    // Without an id: host without "www.", path and query in lower case.
    ["https://www.YouTube.com/@Channel/Live", "youtube.com/@channel/live"],
    ["https://www.youtube.com/channel/UCx?Tab=Live", "youtube.com/channel/ucx?tab=live"],
    // Not an address: its own text, trimmed, lower case.
    ["  Not A Url  ", "not a url"],
  ])("%s -> %s", (address, key) => {
    expect(streamKey(address)).toBe(key);
  });
});

describe("the source form's addresses", () => {
  it.each([
    ["https://www.youtube.com/watch?v=abc", true, "youtube"],
    ["https://youtu.be/abc", true, "youtube"],
    ["https://gaming.youtube.com/@x/live", true, "youtube"],
    ["https://www.twitch.tv/channel", true, "twitch"],
    ["https://www.twitch.tv/directory", false, "twitch"],
    ["https://www.twitch.tv/channel/videos", false, "twitch"],
    ["https://www.tiktok.com/@creator/live", true, "tiktok"],
    ["https://www.tiktok.com/@creator", false, "tiktok"],
    ["https://www.tiktok.com/creator/live", false, "tiktok"],
    ["ftp://www.youtube.com/watch?v=abc", false, "youtube"],
    ["https://notyoutube.com/watch?v=abc", false, ""],
    ["https://example.com/live", false, ""],
    ["youtube.com/watch?v=abc", false, ""],
  ])("%s accepted %s, platform %s", (address, accepted, platform) => {
    expect(isLiveSourceUrl(address)).toBe(accepted);
    expect(livePlatformOfUrl(address)).toBe(platform);
  });
});

describe("upserting a stream", () => {
  it("replaces by id or address key, appends otherwise, and drops later records of the same stream", () => {
    const list = [
      { stream_id: "a", url: "https://twitch.tv/one" },
      { stream_id: "b", url: "https://youtu.be/X1" },
      { stream_id: "c", url: "https://www.youtube.com/watch?v=X1" },
    ];
    expect(upsertStreamSession(list, { stream_id: "d", url: "https://twitch.tv/ONE/" })).toEqual([
      { stream_id: "d", url: "https://twitch.tv/ONE/" },
      list[1],
    ]);
    expect(upsertStreamSession(list, { stream_id: "b", url: "https://youtu.be/X1", title: "T" } as never).map((s) => s.stream_id)).toEqual([
      "a",
      "b",
    ]);
    expect(upsertStreamSession(list.slice(0, 1), { stream_id: "z", url: "https://twitch.tv/two" }).map((s) => s.stream_id)).toEqual([
      "a",
      "z",
    ]);
  });
});
