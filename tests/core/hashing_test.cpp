/*
 * Compares the SHA-256, SipHash-1-3 and FNV-1a functions with known values and with each other.
 * The one-shot SHA-256 is pinned to fixed digests first, and the streaming and file variants are
 * then measured against it on random data. File tests run in a temporary folder made before and
 * removed after each test. File hashing returns either a digest or a system error text, so the
 * result is tested before it is read.
 */
#include "core/hashing.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/random.hpp"

namespace tarvoni {
namespace {

TEST(Sha256, NistVectors) {
  const struct {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sha256_hex(c.input), c.digest);
    const auto bytes = sha256_bytes(c.input);
    // The raw digest bytes, turned into hex, must agree with the text form, which ties the two
    // outputs together.
    EXPECT_EQ(to_hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())), c.digest);
  }
}

TEST(Sha256, StreamingInChunksEqualsOneShot) {
  const std::string data = random_bytes(200'003);
  Sha256 hasher;
  std::size_t at = 0;
  // The running totals are 0, 1, 64, 128, 193, 4289 and 104289: an empty update, a 64-byte block
  // filled in two parts, a whole block, and then chunks that start off a block boundary.
  for (std::size_t chunk : {0u, 1u, 63u, 64u, 65u, 4096u, 100'000u}) {
    hasher.update(std::string_view(data).substr(at, chunk));
    at += chunk;
  }
  hasher.update(std::string_view(data).substr(at));
  // The hasher is moved after data went in, so the partial block and the length count must travel
  // with it.
  Sha256 moved = std::move(hasher);
  EXPECT_EQ(moved.finish_hex(), sha256_hex(data));
}

class Sha256File : public testing::Test {
 protected:
  void SetUp() override {
    // The random part keeps test processes running at the same time out of each other's folders.
    folder_ = std::filesystem::temp_directory_path() / ("tarvoni-hash-" + new_uuid_v4_simple());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(Sha256File, HashesAcrossBlockBoundariesAndReportsSystemErrors) {
  // 2.5 MiB: more than two of the 1 MiB reading blocks.
  const std::string data = random_bytes((5u << 20) / 2);
  const auto file = folder_ / "clip.bin";
  // The temporary stream closes at the end of this statement, so the data is written out before
  // the file is hashed.
  std::ofstream(file, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
  auto digest = sha256_file_hex(file);
  ASSERT_TRUE(digest) << digest.error();
  EXPECT_EQ(*digest, sha256_hex(data));

  std::ofstream(folder_ / "empty.bin", std::ios::binary).flush();
  EXPECT_EQ(sha256_file_hex(folder_ / "empty.bin"), sha256_hex(""));

  auto missing = sha256_file_hex(folder_ / "missing.bin");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  // On Linux a folder can be opened for reading and only the read fails, so this reaches a
  // different error path than the missing file.
  auto folder = sha256_file_hex(folder_);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Is a directory (os error 21)");
}

// Reference values: an independent script implementation of SipHash-1-3, cross-checked against
// CPython 3.11's own hash of bytes with PYTHONHASHSEED=0 (SipHash-1-3, both keys zero).
TEST(SipHash13, KnownVectors) {
  const struct {
    std::uint64_t k0, k1;
    std::string input;
    std::uint64_t hash;
  } cases[] = {
      {0, 0, "", 0xd1fba762150c532cULL},
      {0, 0, "a", 0x407448d2b89b1813ULL},
      {0, 0, "abc", 0xc03bc3a0042630f2ULL},
      {0, 0, "abcdefg", 0x6db12aae9070f506ULL},    // 7 bytes: tail only
      {0, 0, "abcdefgh", 0x3f7b849c0b8e35eaULL},   // exactly one block
      {0, 0, "abcdefghi", 0xf89b34a3d11eb6e5ULL},  // block plus one
      {0, 0, "h\xC3\xA9llo w\xC3\xB6rld", 0xd10a8aa2920fe896ULL},
      // Keys 00 01 .. 0f (little-endian words), the published test key.
      {0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL, "", 0xabac0158050fc4dcULL},
      {0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL, "abc", 0x6fce24e8af8146ebULL},
      {0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL,
       std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e", 15), 0xd320d86d2a519956ULL},
  };
  // The inputs hold NUL and non-ASCII bytes, so a failure prints them escaped.
  for (const auto& c : cases) EXPECT_EQ(siphash13(c.k0, c.k1, c.input), c.hash) << testing::PrintToString(c.input);

  std::string sequence;
  // 64 bytes make eight full blocks with no bytes left over for the tail.
  for (int i = 0; i < 64; ++i) sequence.push_back(static_cast<char>(i));
  EXPECT_EQ(siphash13(0, 0, sequence), 0x75e05fd5bbc870c6ULL);
}

TEST(Fnv1a, KnownVectors) {
  const struct {
    const char* input;
    std::uint32_t h32;
    std::uint64_t h64;
  } cases[] = {
      {"", 0x811c9dc5U, 0xcbf29ce484222325ULL},
      {"a", 0xe40c292cU, 0xaf63dc4c8601ec8cULL},
      {"foobar", 0xbf9cf968U, 0x85944171f73967e8ULL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fnv1a32(c.input), c.h32) << c.input;
    EXPECT_EQ(fnv1a64(c.input), c.h64) << c.input;
  }
  // Bytes are taken unsigned: a high byte must not sign-extend into the state.
  EXPECT_EQ(fnv1a32("\xff"), (0x811c9dc5U ^ 0xffU) * 0x01000193U);
}

}  // namespace
}  // namespace tarvoni
