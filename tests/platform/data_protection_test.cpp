/*
 * Checks that text sealed with a per-user key comes back unchanged and that failures carry the
 * expected message. Protect creates the key in the config folder when there is none, while
 * unprotect only looks for it, so a test that needs this user's key calls protect first. Each test
 * gets a fresh temporary home, and passing another root gives a second key, as another user would
 * have.
 */
#include "platform/data_protection.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <cstring>

#include "support/temp_home.hpp"

namespace tarvoni::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;

constexpr const char* kAnotherKey = "The data was protected for another user or key and cannot be unprotected here.";
constexpr const char* kDamaged = "The protected data is damaged: its integrity check failed.";
constexpr const char* kNotProtected = "The protected data is damaged or is not protected data.";

// Keeps only the permission bits. A path that cannot be examined gives 0, which matches neither
// 0600 nor 0700, so a missing key file fails the check.
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 0777;
}

class DataProtectionTest : public ::testing::Test {
 protected:
  TempHome home;
  fs::path key_folder = home.config() / "com.obrelu.zedodavivir";
  fs::path key_file = key_folder / "data-protection.key";
};

TEST_F(DataProtectionTest, RoundTripsAnyBytes) {
  auto protection = user_data_protection();
  std::string large(1 << 20, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 31 % 251);
  // The binary sample states its length of 10 because it begins with a NUL, at which a plain C
  // string would end.
  for (const std::string& plain :
       {std::string(), std::string("{\"api_key\":\"sk-secret\"}"), std::string("\0\xff\xfe binary", 10), large}) {
    auto blob = protection->protect(plain);
    ASSERT_TRUE(blob) << blob.error();
    EXPECT_EQ(blob->find("sk-secret"), std::string::npos);
    auto back = protection->unprotect(*blob);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, plain);
    // A second instance (a later run of the program) reads it with the stored key.
    EXPECT_EQ(user_data_protection()->unprotect(*blob), plain);
  }
  // Fresh nonce every time: equal input, different blobs.
  EXPECT_NE(protection->protect("same"), protection->protect("same"));
}

TEST_F(DataProtectionTest, KeyIsCreatedPrivatelyInTheConfigFolderOnFirstProtect) {
  auto protection = user_data_protection();
  EXPECT_FALSE(fs::exists(key_file));
  ASSERT_TRUE(protection->protect("x"));
  ASSERT_TRUE(fs::is_regular_file(key_file));
  EXPECT_EQ(fs::file_size(key_file), 32u);
  EXPECT_EQ(mode_of(key_file), 0600u);
  EXPECT_EQ(mode_of(key_folder), 0700u);
  // Nothing else is left in the folder (no temporary key files).
  EXPECT_EQ(std::distance(fs::directory_iterator(key_folder), fs::directory_iterator()), 1);
}

TEST_F(DataProtectionTest, ABlobFromAnotherKeyFailsDistinctlyFromADamagedOne) {
  auto mine = user_data_protection();
  auto other = user_data_protection(home.root() / "other-user");
  auto blob = other->protect("secret");
  ASSERT_TRUE(blob) << blob.error();
  // Gives this home a key of its own, so the mismatch is between two existing keys. Having no key
  // at all reports the same message and is tested separately.
  ASSERT_TRUE(mine->protect("make my key"));
  EXPECT_EQ(mine->unprotect(*blob).error(), kAnotherKey);
}

TEST_F(DataProtectionTest, UnprotectWithoutAKeyNeverCreatesOne) {
  auto other = user_data_protection(home.root() / "other-user");
  auto blob = other->protect("secret");
  ASSERT_TRUE(blob);
  EXPECT_EQ(user_data_protection()->unprotect(*blob).error(), kAnotherKey);
  EXPECT_FALSE(fs::exists(key_file));
}

TEST_F(DataProtectionTest, TamperedOrForeignBlobs) {
  auto protection = user_data_protection();
  const std::string plain = "a secret record";
  auto blob = protection->protect(plain);
  ASSERT_TRUE(blob);
  // Magic 4, version 1, key id 8, nonce 12, ciphertext as long as the text, tag 16: 15 bytes of
  // text make 56. The fields start at 0, 4, 5, 13, 25 and 40, so each offset flipped below falls
  // in the field its case names.
  ASSERT_EQ(blob->size(), 4 + 1 + 8 + 12 + plain.size() + 16);
  auto flipped = [&](std::size_t at) {
    std::string copy = *blob;
    copy[at] = static_cast<char>(copy[at] ^ 0x01);
    return copy;
  };
  struct Case {
    const char* name;
    std::string blob;
    std::string message;
  };
  // Even an empty text needs 41 bytes, so the 20-byte blob counts as not protected, whereas losing
  // one tag byte leaves 55 and fails the integrity check instead.
  const std::vector<Case> cases = {
      {"magic", flipped(0), kNotProtected},
      {"version", flipped(4), "The protected data was made by a newer version of this program."},
      {"key id", flipped(6), kAnotherKey},
      {"nonce", flipped(14), kDamaged},
      {"ciphertext", flipped(30), kDamaged},
      {"tag", flipped(blob->size() - 1), kDamaged},
      {"truncated tag", blob->substr(0, blob->size() - 1), kDamaged},
      {"extra byte", *blob + "x", kDamaged},
      {"too short", blob->substr(0, 20), kNotProtected},
      {"empty", "", kNotProtected},
      {"plain text", "{\"api_key\":\"not protected at all\"}", kNotProtected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = protection->unprotect(c.blob);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.message);
  }
  EXPECT_EQ(protection->unprotect(*blob), plain);
}

TEST_F(DataProtectionTest, ADamagedKeyFileIsReported) {
  fs::create_directories(key_folder);
  // Five bytes stand where a 32-byte key belongs. Protect answers with an error naming the file
  // rather than carrying on with a new key, which could not open earlier blobs.
  home.dir().write_file(key_file.lexically_relative(home.root()), "short");
  auto result = user_data_protection()->protect("x");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "The data protection key at " + key_file.string() + " is damaged.");
}

TEST_F(DataProtectionTest, NoHomeMeansUnknownPath) {
  home.environment().unset("HOME");
  home.environment().unset("XDG_CONFIG_HOME");
  EXPECT_EQ(user_data_protection()->protect("x").error(), "unknown path");
}

// Several processes and threads using protection for the first time at once end with one key:
// every blob any of them made opens afterwards.
TEST_F(DataProtectionTest, ConcurrentFirstUseEndsWithOneKey) {
  constexpr int kProcesses = 6;
  int results[2];
  ASSERT_EQ(::pipe(results), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Collects all three records for a single write, which keeps them whole: a six-byte text
      // makes a 47-byte blob, 51 with its size, so a child sends 153 bytes, well under the 4096
      // that Linux writes to a pipe without interleaving.
      std::string blobs;
      std::vector<std::thread> threads;
      // Sized before the threads start and never resized, so each thread can fill its own slot
      // without a lock.
      std::vector<std::string> made(3);
      for (std::size_t t = 0; t < made.size(); ++t)
        threads.emplace_back([&, t] {
          auto blob = user_data_protection()->protect("from " + std::to_string(t));
          // A failure becomes an empty string, sent with size 0, which the parent's size check
          // turns into a test failure.
          made[t] = blob ? *blob : std::string();
        });
      for (auto& thread : threads) thread.join();
      for (const auto& blob : made) {
        const std::uint32_t size = static_cast<std::uint32_t>(blob.size());
        blobs.append(reinterpret_cast<const char*>(&size), sizeof size);
        blobs += blob;
      }
      (void)!::write(results[1], blobs.data(), blobs.size());
      ::_exit(0);
    }
    children.push_back(child);
  }
  ::close(results[1]);
  std::string all;
  char chunk[4096];
  // Reading ends once no write end is open, which is why the parent closes its own first;
  // otherwise this loop would wait forever.
  for (ssize_t got; (got = ::read(results[0], chunk, sizeof chunk)) > 0;)
    all.append(chunk, static_cast<std::size_t>(got));
  ::close(results[0]);
  for (pid_t child : children) ::waitpid(child, nullptr, 0);

  auto reader = user_data_protection();
  int opened = 0;
  for (std::size_t at = 0; at + 4 <= all.size();) {
    std::uint32_t size = 0;
    // Copied instead of cast since records are not aligned: the second one starts at offset 51.
    std::memcpy(&size, all.data() + at, sizeof size);
    at += sizeof size;
    ASSERT_GT(size, 0u) << "a protect call failed";
    auto plain = reader->unprotect(all.substr(at, size));
    EXPECT_TRUE(plain) << plain.error();
    at += size;
    ++opened;
  }
  EXPECT_EQ(opened, kProcesses * 3);
  EXPECT_EQ(std::distance(fs::directory_iterator(key_folder), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace tarvoni::platform
