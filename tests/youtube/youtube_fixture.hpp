/*
 * Puts an upload between fakes that a test can steer and then read back. The constructor has the
 * probe report, PATH, the test host and the certificate in place before it signs in, and upload()
 * then calls youtube::run_upload directly, without the command dispatcher. Afterwards a test reads
 * the outcome from three places: the requests that service recorded, the events that app recorded,
 * and the store file on disk.
 */
#pragma once
// Shared set-up of the YouTube publishing tests: the account tests' home, fake service (with its
// fake YouTube upload endpoint, allowed through the test-host setting) and virtual clock, a
// signed-in user, and a fake ffprobe on PATH whose report the test chooses.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "app/folders.hpp"
#include "commercial/account_fixture.hpp"
#include "support/fake_programs.hpp"
#include "youtube/upload_session.hpp"
#include "youtube/upload_store.hpp"
#include "youtube/youtube_upload.hpp"

namespace tarvoni::testing {

// The duration is text because ffprobe prints it so. side_data_list is added only for a non-zero
// rotation, so the default report has no such key at all.
inline Json probe_report(int width, int height, const std::string& duration = "60.000000", int rotation = 0) {
  Json stream{{"width", width}, {"height", height}, {"sample_aspect_ratio", "1:1"}};
  if (rotation != 0) stream["side_data_list"] = Json::array({Json{{"rotation", rotation}}});
  return Json{{"streams", Json::array({stream})}, {"format", Json{{"duration", duration}}}};
}

class YouTubeTest : public AccountTest {
 protected:
  YouTubeTest() : bin(home.root() / "bin") {
    set_probe(probe_report(1080, 1920));
    home.environment().set("PATH", bin.folder().string());
    home.environment().set(youtube::kUploadTestHostSetting, "127.0.0.1:" + std::to_string(service.port()));
    home.environment().set(youtube::kUploadCaFileSetting, service.certificate().string());
    sign_in();
  }

  void set_probe(const Json& report) { bin.add("ffprobe", {.stdout_text = report.dump()}); }

  // A clip of `size` bytes whose content depends on `seed`.
  std::filesystem::path clip(std::size_t size, const std::string& name = "clip.mp4", char seed = 'a') {
    std::string bytes(size, '\0');
    // Adds 0 to 22 to the seed: with 'a', byte 0 is 'a', byte 1 is 'h' (7) and byte 4 is 'f' (28 %
    // 23 = 5). Another seed gives another SHA-256, and so another upload record.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + (i * 7 + i / 251) % 23);
    return home.dir().write_file(name, bytes);
  }

  youtube::UploadOptions options(const std::filesystem::path& file, std::string channel = "UC-channel") {
    youtube::UploadOptions o;
    o.item_id = "item-1";
    o.file_path = file.string();
    o.channel_id = std::move(channel);
    o.title = "Judul klip";
    o.description = "Deskripsi";
    o.privacy_status = "private";
    o.made_for_kids = false;
    o.contains_synthetic_media = false;
    o.consent = true;
    return o;
  }

  Result<OrderedJson> upload(const youtube::UploadOptions& o) { return youtube::run_upload(app, o, cancelled); }

  std::filesystem::path store_folder() { return *app::app_data_dir_path(); }
  std::filesystem::path store_file() { return store_folder() / youtube::kStoreFileName; }
  youtube::UploadStore store() {
    // Reads the file anew on each call, so a test sees what was really written. A failed load
    // marks the test failed but goes on with an empty store.
    auto loaded = youtube::load_upload_store(store_folder());
    EXPECT_TRUE(loaded) << loaded.error();
    return loaded.value_or(youtube::UploadStore{});
  }

  std::vector<Json> progress() {
    std::vector<Json> out;
    for (const auto& e : app.events_snapshot()) {
      if (e.name == "youtube-upload-progress") out.push_back(e.payload);
    }
    return out;
  }
  std::vector<test::FakeRequest> uploads() { return service.requests_to("PUT", test::kFakeYouTubeUploadPath); }
  std::vector<std::string> ranges() {
    std::vector<std::string> out;
    for (const auto& r : uploads()) out.push_back(r.header("Content-Range"));
    return out;
  }
  static constexpr const char* kInit = "/zedodavivir/social/youtube/publish/init";
  static constexpr const char* kConfirm = "/zedodavivir/social/youtube/publish/confirm";

  FakeProgramBin bin;
  // Atomic because a test may set it from another thread while run_upload is reading it.
  std::atomic<bool> cancelled{false};
};

}  // namespace tarvoni::testing
