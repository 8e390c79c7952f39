/*
 * Each public function parses the address afresh with Boost.URL and reads the platform from the
 * host alone. The live check then looks at the path, while the key builder reduces the address to
 * a platform and name, a video id, or host, path and query when neither is found. Empty path
 * segments are dropped before counting, so a trailing slash changes nothing there. No state is
 * kept between calls.
 */
#include "multistream/live_address.hpp"

#include <vector>

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include "core/url.hpp"
#include "core/utf8.hpp"

namespace tarvoni::multistream {

namespace {

std::optional<boost::urls::url_view> parse(std::string_view address) {
  auto parsed = boost::urls::parse_uri(address);
  if (!parsed) return std::nullopt;
  return *parsed;
}

// The dot before the domain is what separates "m.youtube.com" (accepted) from "notyoutube.com"
// (refused). The size check comes first, so the index cannot run below zero.
bool is_domain_or_sub(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  return host.size() > domain.size() + 1 && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

std::optional<std::string> platform_of(std::string_view host_text) {
  if (host_text.empty()) return std::nullopt;
  const std::string host = ascii_lower(host_text);
  if (host == kYouTubeShortHost) return "youtube";
  if (is_domain_or_sub(host, kYouTubeDomain)) return "youtube";
  if (is_domain_or_sub(host, kTwitchDomain)) return "twitch";
  if (is_domain_or_sub(host, kTikTokDomain)) return "tiktok";
  return std::nullopt;
}

// The decoded path segments that are not empty.
std::vector<std::string> segments_of(const boost::urls::url_view& url) {
  std::vector<std::string> segments;
  for (auto segment : url.segments()) {
    if (!segment.empty()) segments.push_back(segment);
  }
  return segments;
}

}  // namespace

std::optional<std::string> live_platform_of_host(std::string_view address) {
  auto url = parse(address);
  if (!url || !url->has_authority()) return std::nullopt;
  // host_name() is empty for an IP address, so the raw host stands in; it then matches no
  // platform.
  return platform_of(url->host_name().empty() ? std::string(url->encoded_host()) : std::string(url->host_name()));
}

bool is_live_address(std::string_view address) {
  if (!is_http_url(address)) return false;
  auto url = parse(address);
  if (!url || !url->has_authority() || url->encoded_host().empty()) return false;
  const std::string scheme(url->scheme());
  if (scheme != "http" && scheme != "https") return false;
  const auto platform = live_platform_of_host(address);
  if (!platform) return false;
  const auto segments = segments_of(*url);
  if (*platform == "youtube") return true;
  if (*platform == "twitch") {
    // Exactly one segment is a channel page: "/name" passes, "/name/videos" does not. The reserved
    // words are site pages of that same shape.
    if (segments.size() != 1) return false;
    for (std::string_view reserved : {"videos", "search", "settings", "directory"}) {
      if (segments[0] == reserved) return false;
    }
    return true;
  }
  return segments.size() == 2 && segments[0].starts_with('@') && segments[1] == "live";
}

std::optional<std::string> stream_url_key(std::string_view address) {
  auto url = parse(address);
  if (!url) return std::nullopt;
  const auto platform = live_platform_of_host(address);
  if (platform && (*platform == "twitch" || *platform == "tiktok")) {
    const auto segments = segments_of(*url);
    if (segments.empty()) return std::nullopt;
    // Lower-cased because only the name counts here: "twitch.tv/Name" and
    // "m.twitch.tv/name/videos" both give "twitch:name".
    return *platform + ":" + ascii_lower(segments[0]);
  }
  if (!url->has_authority() || url->encoded_host().empty()) return std::nullopt;
  std::string host = ascii_lower(url->encoded_host());
  while (host.starts_with("www.")) host.erase(0, 4);
  const auto segments = segments_of(*url);

  std::optional<std::string> video_id;
  if (host == kYouTubeShortHost) {
    if (!segments.empty()) video_id = segments[0];
  } else {
    // The first "v" parameter wins over a path form. The id keeps its case, so "watch?v=AbC" and
    // "youtu.be/AbC" share the key "youtube:AbC".
    for (auto param : url->params()) {
      if (param.key == "v") {
        video_id = param.has_value ? std::string(param.value) : std::string();
        break;
      }
    }
    if (!video_id && segments.size() >= 2 &&
        (segments[0] == "shorts" || segments[0] == "embed" || segments[0] == "live")) {
      video_id = segments[1];
    }
  }
  if (video_id) return "youtube:" + *video_id;
  std::string path(url->encoded_path());
  if (path.empty()) path = "/";
  return host + path + "?" + std::string(url->encoded_query());
}

}  // namespace tarvoni::multistream
