#include "app/brand_logo.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_home.hpp"

namespace tarvoni::app {
namespace {

namespace fs = std::filesystem;

// A job's logo is burned into clips the page can read back, so the only logo a job may name is
// the copy the import stored; before, `brand_logo` = "~/Private/secret.png" put the private
// picture in the clip.
TEST(BrandLogo, OnlyTheStoredCopyMayBeNamed) {
  testing::TempHome home;
  const fs::path cache = home.data() / "com.obrelu.zedodavivir" / "cache";
  const fs::path stored = cache / "brand-logo.png";
  const fs::path secret = home.home() / "Private" / "secret.png";
  testing::write_text(stored, "logo");
  testing::write_text(secret, "private");
  fs::create_symlink(secret, cache / "brand-logo.jpg");
  fs::create_directories(cache / "brand-logo.bmp");

  EXPECT_EQ(stored_brand_logo_path("webp").value(), cache / "brand-logo.webp");
  const struct {
    fs::path logo;
    bool allowed;
  } cases[] = {
      {"", true},
      {stored, true},
      {cache / "brand-logo.jpeg", true},  // not there: the job goes on without it
      {secret, false},
      {cache / "brand-logo.jpg", false},  // a link to another picture in the stored place
      {cache / "brand-logo.bmp", false},  // a folder there
      {cache / "brand-logo.gif", false},
      {cache / "other.png", false},
      {cache / "edit-music" / ".." / "brand-logo.png", false},
      {cache.string() + "//brand-logo.png", false},
      {"brand-logo.png", false},
      {home.root() / "cache" / "brand-logo.png", false},
  };
  for (const auto& c : cases) {
    auto checked = check_brand_logo(c.logo.string());
    EXPECT_EQ(static_cast<bool>(checked), c.allowed) << c.logo;
    if (!checked) {
      EXPECT_EQ(checked.error(), std::string(kBrandLogoNotStored)) << c.logo;
      EXPECT_EQ(checked.error().code(), ErrorCode::invalid_input) << c.logo;
    }
  }
}

}  // namespace
}  // namespace tarvoni::app
