/*
 * Plays the server side of a resumable upload in memory, with faults a test can script. Sessions
 * opened here are filled by handle(), which applies the delay, then a scripted failure, then the
 * session lookup, and only then reads Content-Range. Tests set the faults and read the held bytes
 * from their own threads while requests are served, so the shared state is guarded by one mutex.
 */
#include "support/fake_youtube_upload.hpp"

#include <cstdio>
#include <thread>

#include "core/hashing.hpp"

namespace tarvoni::test {

std::string FakeYouTubeUploads::open_session(std::uint64_t size) {
  std::lock_guard lock(mutex_);
  const std::string id = std::to_string(++counter_);
  sessions_[id].size = size;
  return id;
}

void FakeYouTubeUploads::fail_next(int count, int status) {
  std::lock_guard lock(mutex_);
  fail_count_ = count;
  fail_status_ = status;
}

// Zero is a valid cut: the next accepted chunk is then dropped whole and still answered 503.
void FakeYouTubeUploads::cut_next_chunk(std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  cut_ = bytes;
}

void FakeYouTubeUploads::set_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delay_ = delay;
}

void FakeYouTubeUploads::set_privacy(std::string privacy) {
  std::lock_guard lock(mutex_);
  privacy_ = std::move(privacy);
}

std::uint64_t FakeYouTubeUploads::held(const std::string& upload_id) const {
  std::lock_guard lock(mutex_);
  const auto found = sessions_.find(upload_id);
  return found == sessions_.end() ? 0 : found->second.data.size();
}

std::string FakeYouTubeUploads::held_sha256(const std::string& upload_id) const {
  std::lock_guard lock(mutex_);
  const auto found = sessions_.find(upload_id);
  return found == sessions_.end() ? std::string() : sha256_hex(found->second.data);
}

std::size_t FakeYouTubeUploads::session_count() const {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

// Takes no lock itself, because each setter locks the non-recursive mutex. A command without
// "status" fails with 503.
void FakeYouTubeUploads::script(const Json& command) {
  if (command.contains("fail_next")) fail_next(command.value("fail_next", 0), command.value("status", 503));
  if (command.contains("cut_next_chunk")) cut_next_chunk(command.value("cut_next_chunk", std::uint64_t{0}));
  if (command.contains("delay_ms")) set_delay(std::chrono::milliseconds(command.value("delay_ms", 0)));
  if (command.contains("privacy")) set_privacy(command.value("privacy", ""));
}

// Reads privacy_ without locking, so the caller must hold mutex_, as handle() does.
Json FakeYouTubeUploads::video_resource(const std::string& id) const {
  Json resource{{"kind", "youtube#video"}, {"id", id}};
  if (!privacy_.empty()) resource["status"] = Json{{"privacyStatus", privacy_}, {"uploadStatus", "uploaded"}};
  return resource;
}

void FakeYouTubeUploads::handle(const httplib::Request& request, httplib::Response& response, const std::string& body) {
  // The delay is copied out so that the sleep runs without the lock; tests can still inspect or
  // script the fake meanwhile.
  std::chrono::milliseconds delay;
  {
    std::lock_guard lock(mutex_);
    delay = delay_;
  }
  if (delay.count() > 0) std::this_thread::sleep_for(delay);

  std::lock_guard lock(mutex_);
  const auto reply = [&](int status, const Json& value) {
    response.status = status;
    response.set_content(value.dump(), "application/json");
  };
  // Comes before the session lookup, so even an unknown upload_id uses up a scripted failure, and
  // a pending cut stays pending.
  if (fail_count_ > 0) {
    --fail_count_;
    return reply(fail_status_, Json{{"error", {{"code", fail_status_}, {"message", "scripted failure"}}}});
  }
  auto session = sessions_.find(request.get_param_value("upload_id"));
  if (session == sessions_.end()) return reply(404, Json{{"error", {{"code", 404}, {"message", "Not Found"}}}});
  Session& s = session->second;
  const auto position = [&] {
    response.status = 308;
    // The range end is inclusive: 100 held bytes give "bytes=0-99". With nothing held, size() - 1
    // would wrap around.
    if (!s.data.empty()) response.set_header("Range", "bytes=0-" + std::to_string(s.data.size() - 1));
  };
  const auto finish = [&](int status) {
    // The id is made once and kept, so later status queries repeat it. With one session opened and
    // a size of 2500 it is 7 + 500, "Vid00000507": 11 characters plus the terminator fill the
    // buffer.
    if (!s.video_id) {
      char id[12];
      std::snprintf(id, sizeof id, "Vid%08d", counter_ * 7 + static_cast<int>(s.size % 1000));
      s.video_id = id;
    }
    reply(status, video_resource(*s.video_id));
  };

  const std::string range = request.get_header_value("Content-Range");
  unsigned long long first = 0, last = 0, total = 0;
  if (std::sscanf(range.c_str(), "bytes */%llu", &total) == 1) {
    if (total != s.size) return reply(400, Json{{"error", "size mismatch"}});
    if (s.data.size() == s.size) return finish(200);
    return position();
  }
  // "bytes 0-99/1000" needs a body of exactly 100 bytes. Together with the position check below,
  // this keeps the held data from growing past s.size.
  if (std::sscanf(range.c_str(), "bytes %llu-%llu/%llu", &first, &last, &total) != 3 || total != s.size ||
      last < first || last + 1 - first != body.size() || last >= total) {
    return reply(400, Json{{"error", "bad Content-Range"}});
  }
  if (first != s.data.size()) return position();
  // Used up only by a chunk that passed the checks above. A cut of 40 on a first chunk of 100
  // leaves 40 bytes, and the next status query reports "bytes=0-39".
  if (cut_) {
    s.data.append(body, 0, std::min<std::uint64_t>(*cut_, body.size()));
    cut_.reset();
    return reply(503, Json{{"error", "connection broke"}});
  }
  s.data += body;
  if (s.data.size() == s.size) return finish(201);
  position();
}

}  // namespace tarvoni::test
