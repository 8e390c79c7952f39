/*
 * Checks the type media_type_for picks for a path, including the application/octet-stream fallback
 * when there is no extension.
 */
#include "core/media_types.hpp"

#include <utility>

#include <gtest/gtest.h>

namespace tarvoni {
namespace {

TEST(MediaTypes, ByExtension) {
  // "/a.JS" pins matching without regard to case; in "/dir.v2/file" the dot belongs to a directory
  // and must not count.
  const std::pair<const char*, const char*> cases[] = {
      {"/a.html", "text/html"},
      {"/a.JS", "text/javascript"},
      {"/a.css", "text/css"},
      {"/f.ttf", "font/ttf"},
      {"/f.woff2", "font/woff2"},
      {"/p.png", "image/png"},
      {"/x.svg", "image/svg+xml"},
      {"/noext", "application/octet-stream"},
      {"/dir.v2/file", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(media_type_for(path), type) << path;
}

}  // namespace
}  // namespace tarvoni
