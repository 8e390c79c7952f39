// The upload path of a social publish on loopback: publish_social_video on a generated file
// (SHA-256 of the whole file, then 8 MiB chunk PUTs over HTTPS to the fake account service, then
// the completion) against `curl` uploading the same file in one PUT to the same fake service.
// Each round times both; the medians are printed with the rates and their ratio (ours / curl in
// time; above 1.0 means ours is slower). The fake hashes what it receives and must agree.
//
//   account_upload [MiB] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "commercial/identity_config.hpp"
#include "commercial/identity_session.hpp"
#include "commercial/social_publish.hpp"
#include "core/hashing.hpp"
#include "platform/process.hpp"
#include "support/fake_account_service.hpp"
#include "support/temp_home.hpp"

namespace {

using namespace tarvoni;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class SilentApp final : public app::AppHandle {
 public:
  Status allow_local_directory(const fs::path&) override { return {}; }
  Status emit_all(std::string_view, const Json&) override { return {}; }
  Status emit_to(std::string_view, std::string_view, const Json&) override { return {}; }
  fs::path resource_dir() const override { return {}; }
};

void write_clip(const fs::path& file, std::uint64_t bytes) {
  std::ofstream out(file, std::ios::binary);
  std::mt19937_64 random(20261214);
  std::vector<std::uint64_t> block((1u << 20) / sizeof(std::uint64_t));
  for (std::uint64_t written = 0; written < bytes;) {
    for (auto& word : block) word = random();
    const auto chunk = std::min<std::uint64_t>(bytes - written, block.size() * sizeof(std::uint64_t));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(chunk));
    written += chunk;
  }
  if (!out.flush()) {
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
    std::exit(1);
  }
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const std::uint64_t bytes = mib << 20;

  tarvoni::testing::TempHome home;
  test::FakeAccountService service;
  home.environment().set(commercial::kIssuerSetting, service.issuer());
  home.environment().set(commercial::kCaFileSetting, service.certificate().string());
  SilentApp app;
  service.add_session("bench-access", "bench-refresh");
  const std::uint64_t now = static_cast<std::uint64_t>(std::time(nullptr));
  if (!commercial::store_identity_session(app, {"bench-access", "bench-refresh", "Bearer", 86400, now})) return 1;

  const fs::path clip = home.root() / "clip.mp4";
  write_clip(clip, bytes);
  const std::string expected = *sha256_file_hex(clip);  // also warms the page cache

  std::vector<double> ours;
  std::vector<double> curl;
  for (int round = 0; round < rounds; ++round) {
    auto start = Clock::now();
    auto answer = commercial::publish_social_video(app, {"bench", clip.string(), "x", "a", "t", "d", 30});
    ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    if (!answer || (*answer)["status"] != "published") {
      std::fprintf(stderr, "publish failed: %s\n", answer ? answer->dump().c_str() : answer.error().c_str());
      return 1;
    }
    const std::string target = "/storage/curl-" + std::to_string(round);
    platform::ProcessOptions options;
    options.argv = {"curl", "-sS",         "--fail", "--cacert",  service.certificate().string(), "-X", "PUT",
                    "-T",   clip.string(), "-o",     "/dev/null", service.issuer() + target};
    start = Clock::now();
    auto run = platform::run_to_end(options);
    curl.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    if (!run || !run->status.success() || service.upload_sha256(target) != expected) {
      std::fprintf(stderr, "curl upload failed: %s\n", run ? run->stderr_bytes.c_str() : run.error().c_str());
      return 1;
    }
  }
  const double mb = static_cast<double>(bytes) / 1e6;
  const double a = median(ours);
  const double b = median(curl);
  std::printf("account_upload: %llu MiB, %d rounds (median)\n", static_cast<unsigned long long>(mib), rounds);
  std::printf("  ours (hash + 8 MiB chunk PUTs + completion): %.3f s  %.1f MB/s\n", a, mb / a);
  std::printf("  curl (one PUT of the file):                  %.3f s  %.1f MB/s\n", b, mb / b);
  std::printf("  ratio ours/curl (time): %.2f\n", a / b);
  return 0;
}
