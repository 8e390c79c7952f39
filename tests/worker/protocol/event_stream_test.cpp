/*
 * Checks both ends of the worker's line protocol without starting a worker. Events go to a
 * temporary file and are read back as text, so key order and number format count too. Control
 * lines are handed straight to the reader, and a counter shows when a cancellation is acted on.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "worker/protocol/control_reader.hpp"
#include "worker/protocol/event_writer.hpp"

namespace tarvoni::worker {
namespace {

// Writing leaves the position at the end of the file, hence the rewind. A line longer than 4095
// characters would come back as several entries.
std::vector<std::string> lines_of(std::FILE* file) {
  std::rewind(file);
  std::vector<std::string> lines;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, file)) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

TEST(EventWriter, WritesOneLineEventsAndOnlyOneFinalEvent) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EventWriter events(file, "job_0123");
  events.progress("rendering", 150.04, "Rendering.");
  // The type and job_id given here must not displace the event's own: the second line expected
  // below keeps only clip and path from this list.
  events.emit("clip_ready", {{"clip", 1}, {"type", "ignored"}, {"job_id", "ignored"}, {"path", "/a b/clip-01.mp4"}});
  // This is the final event, so the cancellation and the progress after it must leave no trace:
  // five calls, three lines.
  events.failed(Error("The video is too short.", ErrorCode::invalid_input));
  events.cancelled();
  events.emit("job_progress", {{"stage", "saving"}});
  EXPECT_TRUE(events.final_sent());

  const auto lines = lines_of(file);
  std::fclose(file);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(
      lines[0],
      R"({"type":"job_progress","job_id":"job_0123","stage":"rendering","progress":100.0,"message":"Rendering."})");
  EXPECT_EQ(lines[1], R"({"type":"clip_ready","job_id":"job_0123","clip":1,"path":"/a b/clip-01.mp4"})");
  EXPECT_EQ(lines[2],
            R"({"type":"job_failed","job_id":"job_0123","stage":"failed","message":"The video is too short.",)"
            R"("code":"invalid_input"})");
}

TEST(ControlReader, TakesTheConfigurationLineAndThenCancel) {
  int cancels = 0;
  ControlReader with_config(-1, true, [&] { ++cancels; });
  // The configuration is one JSON line; were it taken for a control line, nothing would stop a
  // value such as "cancel" inside it from acting.
  with_config.handle_line(R"({"provider":"cancel","api_key":"k"})");
  EXPECT_TRUE(with_config.has_ai_config());
  EXPECT_EQ(cancels, 0);
  with_config.handle_line(R"({"command":"analysis_decision","id":"d1","choice":"off"})");
  EXPECT_EQ(cancels, 0);
  // A carriage return left at the end of the line must not hide the command.
  with_config.handle_line("cancel\r");
  EXPECT_EQ(cancels, 1);

  ControlReader without_config(-1, false, [&] { ++cancels; });
  without_config.handle_line("cancel");
  EXPECT_EQ(cancels, 2) << "without --ai-config-stdin the first line is a control line";
  EXPECT_FALSE(without_config.has_ai_config());
}

}  // namespace
}  // namespace tarvoni::worker
