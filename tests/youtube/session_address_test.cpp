// The session address check: only HTTPS on port 443 of YouTube's two upload hosts, without
// credentials or fragment, on the upload path; the tests' loopback host only through its setting.
#include <gtest/gtest.h>

#include "support/temp_home.hpp"
#include "youtube/upload_session.hpp"

namespace tarvoni::youtube {
namespace {

// kUnsafe answers an address that can be read but is not admitted, kInvalid a text that can't be
// read as an address.
constexpr const char* kUnsafe = "Server memberikan alamat sesi upload yang tidak aman.";
constexpr const char* kInvalid = "Sesi upload YouTube tidak valid.";

TEST(SessionAddress, Table) {
  testing::ScopedEnvironment environment;
  // A setting inherited from the surrounding shell could otherwise change what the table's
  // loopback case gives.
  environment.unset(kUploadTestHostSetting);
  struct Case {
    std::string address;
    std::string error;  // empty: accepted unchanged
  };
  // The accepted rows show that a missing port counts as 443 and that the host is compared without
  // regard to case. The row that continues after googleapis.com shows that the whole host must
  // match, not just its beginning.
  const std::vector<Case> cases = {
      {"https://www.googleapis.com/upload/youtube/v3/videos?uploadType=resumable&upload_id=x", ""},
      {"https://youtube.googleapis.com/upload/youtube/v3/videos?upload_id=x", ""},
      {"https://www.googleapis.com:443/upload/youtube/v3/videos", ""},
      {"https://WWW.GOOGLEAPIS.COM/upload/youtube/v3/videos", ""},
      {"http://www.googleapis.com/upload/youtube/v3/videos", kUnsafe},
      {"https://www.googleapis.com:8443/upload/youtube/v3/videos", kUnsafe},
      {"https://evil.example/upload/youtube/v3/videos", kUnsafe},
      {"https://www.googleapis.com.evil.example/upload/youtube/v3/videos", kUnsafe},
      {"https://user:pw@www.googleapis.com/upload/youtube/v3/videos", kUnsafe},
      {"https://user@www.googleapis.com/upload/youtube/v3/videos", kUnsafe},
      {"https://www.googleapis.com/upload/youtube/v3/videos#frag", kUnsafe},
      {"https://www.googleapis.com/upload/youtube/v3/other", kUnsafe},
      {"https://www.googleapis.com/youtube/v3/videos", kUnsafe},
      {"https://127.0.0.1:443/upload/youtube/v3/videos", kUnsafe},
      {"not a url", kInvalid},
      {"", kInvalid},
  };
  for (const auto& c : cases) {
    const auto checked = check_session_address(c.address);
    if (c.error.empty()) {
      ASSERT_TRUE(checked) << c.address << ": " << checked.error();
      // The address comes back exactly as given: capitals in the host and an explicit :443 are
      // kept, not normalised.
      EXPECT_EQ(*checked, c.address);
    } else {
      ASSERT_FALSE(checked) << c.address;
      EXPECT_EQ(checked.error(), c.error) << c.address;
    }
  }
}

TEST(SessionAddress, TheTestHostSettingAdmitsOneLoopbackPortOnly) {
  testing::ScopedEnvironment environment;
  const std::string fake = "https://127.0.0.1:4443/upload/youtube/v3/videos?upload_id=1";
  // The setting names host and port together. Port 4444 therefore stays refused, and plain HTTP is
  // refused even for the admitted pair.
  environment.set(kUploadTestHostSetting, "127.0.0.1:4443");
  EXPECT_TRUE(check_session_address(fake));
  EXPECT_EQ(check_session_address("https://127.0.0.1:4444/upload/youtube/v3/videos").error(), kUnsafe);
  EXPECT_EQ(check_session_address("http://127.0.0.1:4443/upload/youtube/v3/videos").error(), kUnsafe);
  // A host that is not the machine itself is never admitted through the setting.
  environment.set(kUploadTestHostSetting, "evil.example:4443");
  EXPECT_EQ(check_session_address("https://evil.example:4443/upload/youtube/v3/videos").error(), kUnsafe);
  // The same address passed above. Its refusal now shows that the setting is read at each check
  // and not remembered from an earlier one.
  environment.unset(kUploadTestHostSetting);
  EXPECT_EQ(check_session_address(fake).error(), kUnsafe);
}

}  // namespace
}  // namespace tarvoni::youtube
