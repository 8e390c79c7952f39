/*
 * Feeds bytes through real pipes into the readers of a worker's standard output and error stream
 * and checks what comes out. A line of standard output goes to the event sink if it is JSON and to
 * the log sink if not, and a final event is also stored in a FinalEventSlot before the sink sees
 * it. Error lines go to the log sink and into a StderrTail that keeps the latest ones. Writer
 * threads feed most pipes, and closing the write end is what lets a reader finish.
 */
#include "processing/worker_output_relay.hpp"
#include "processing/pipe_drain.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_app_handle.hpp"

namespace tarvoni::processing {
namespace {

// A pipe whose writer puts `bytes` in from a thread of its own (so more than the pipe's buffer
// fits) and then closes it.
struct FedPipe {
  platform::ReadPipe read;
  std::thread writer;
  // A std::thread that is still joinable when destroyed ends the program, so the writer is joined
  // first. The members outlive this body, so a read end still held here stays open during the
  // join, and bytes beyond the pipe's buffer must have been read by then.
  ~FedPipe() {
    if (writer.joinable()) writer.join();
  }
};

// Ownership splits here: the returned object holds the read end, and the thread owns the write end
// together with its own copy of the bytes, which keeps the string_view inside it valid.
std::unique_ptr<FedPipe> pipe_fed_with(std::string bytes) {
  int fds[2];
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  auto fed = std::make_unique<FedPipe>();
  fed->read = platform::ReadPipe(fds[0]);
  fed->writer = std::thread([fd = fds[1], bytes = std::move(bytes)] {
    std::string_view rest = bytes;
    while (!rest.empty()) {
      // A write to a pipe may take only part of the data, so the loop drops what was taken and
      // offers the rest again. An error ends the feeding rather than repeating forever.
      const ssize_t written = ::write(fd, rest.data(), rest.size());
      if (written <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(written));
    }
    ::close(fd);
  });
  return fed;
}

// What one run of the stdout reader produced. Entry i of final_at_event belongs to entry i of
// events, because both are appended in the same sink call.
struct Relayed {
  std::vector<Json> events;
  std::vector<std::string> logs;
  // What the slot held each time an event reached the sink.
  std::vector<std::optional<FinalEvent>> final_at_event;
  std::optional<FinalEvent> final_event;
};

Relayed relay_stdout(std::string bytes) {
  auto fed = pipe_fed_with(std::move(bytes));
  FinalEventSlot slot;
  Relayed relayed;
  read_worker_stdout(
      std::move(fed->read), slot,
      [&](const Json& event) {
        relayed.events.push_back(event);
        // Takes the lock of the record from inside the sink, so the reader must not be holding it
        // while it calls out. The first dereference opens the lock result, the second reads the
        // guarded value.
        relayed.final_at_event.push_back(**slot.record.lock());
      },
      [&](std::string_view line) { relayed.logs.emplace_back(line); });
  // The end mark must already be set when the reader returns, with no further waiting.
  EXPECT_TRUE(slot.output_ended());
  relayed.final_event = **slot.record.lock();
  return relayed;
}

TEST(WorkerOutputRelay, SortsEachLineIntoEventOrLog) {
  struct Case {
    std::string line;
    bool is_event;
  };
  // Any complete JSON value counts as an event, numbers, texts and null included, while anything
  // left over after the value makes the line a log line. Nesting is accepted up to 128 levels and
  // refused at 129.
  const std::vector<Case> cases = {
      {"", false},
      {"   ", false},
      {"plain text", false},
      {R"(  {"type":"job_progress","progress":5}  )", true},
      {"\t[1,2]\t", true},
      {R"({"type":"job_progress"} trailing)", false},
      {R"({"a":1}{"b":2})", false},
      {"42", true},
      {R"("just a text")", true},
      {"null", true},
      {"{not json}", false},
      {std::string(128, '[') + std::string(128, ']'), true},
      {std::string(129, '[') + std::string(129, ']'), false},
      {R"({"s":")" + std::string(300, '[') + R"("})", true},  // brackets inside a text do not nest
  };
  for (const auto& c : cases) {
    // Cut to 60 characters so that the long bracket lines do not flood a failure report.
    SCOPED_TRACE(c.line.substr(0, 60));
    const Relayed relayed = relay_stdout(c.line + "\n");
    if (c.is_event) {
      EXPECT_EQ(relayed.events.size(), 1u);
      EXPECT_TRUE(relayed.logs.empty());
    } else {
      EXPECT_TRUE(relayed.events.empty());
      ASSERT_EQ(relayed.logs.size(), 1u);
      // A log line is passed on untouched: "   " arrives as three spaces, not as an empty line.
      EXPECT_EQ(relayed.logs[0], c.line);
    }
  }
}

TEST(WorkerOutputRelay, RecordsTheLastFinalEventBeforePassingItOn) {
  struct Case {
    std::string name;
    std::string lines;
    // Empty when no line of the case counts as a final event. The type must be a text that matches
    // exactly, whereas a message that is absent or not a text still counts and is stored as "".
    std::optional<FinalEvent> expected;
  };
  const std::vector<Case> cases = {
      {"completed",
       R"({"type":"job_completed","message":"done"})"
       "\n",
       FinalEvent{"job_completed", "done"}},
      {"message not a text",
       R"({"type":"job_failed","message":7})"
       "\n",
       FinalEvent{"job_failed", ""}},
      {"no message",
       R"({"type":"job_cancelled"})"
       "\n",
       FinalEvent{"job_cancelled", ""}},
      {"other letter case",
       R"({"type":"Job_Completed","message":"x"})"
       "\n",
       std::nullopt},
      {"type not a text",
       R"({"type":1})"
       "\n",
       std::nullopt},
      {"a list is never final",
       R"(["job_completed"])"
       "\n",
       std::nullopt},
      {"second replaces first",
       R"({"type":"job_completed","message":"one"})"
       "\n"
       R"({"type":"job_failed","message":"two"})"
       "\n",
       FinalEvent{"job_failed", "two"}},
      {"progress after final keeps it",
       R"({"type":"job_completed","message":"one"})"
       "\n"
       R"({"type":"job_progress"})"
       "\n",
       FinalEvent{"job_completed", "one"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Relayed relayed = relay_stdout(c.lines);
    EXPECT_EQ(relayed.final_event, c.expected);
    // The record of a final event is in place when that event reaches the sink.
    for (std::size_t i = 0; i < relayed.events.size(); ++i) {
      if (auto final = final_event_of(relayed.events[i])) {
        // Compares the slot as seen during event i with the record of that same event. In "second
        // replaces first" this is "one" for the first event and "two" for the second. Events that
        // are not final are skipped, since final_event_of returns nothing for them.
        EXPECT_EQ(relayed.final_at_event[i], final);
      }
    }
  }
}

TEST(WorkerOutputRelay, LineEndsAndLongLines) {
  // Longer than the default Linux pipe buffer of 65536 bytes, so the reader must join the line
  // from several reads.
  const std::string long_text(100000, 'x');
  const Relayed relayed = relay_stdout("crlf line\r\n" + long_text + "\n" + R"({"type":"last"})");
  ASSERT_EQ(relayed.logs.size(), 2u);
  // The carriage return belongs to the line end and is removed along with the line feed.
  EXPECT_EQ(relayed.logs[0], "crlf line");
  EXPECT_EQ(relayed.logs[1], long_text);
  ASSERT_EQ(relayed.events.size(), 1u);  // the last line had no line feed
  EXPECT_EQ(relayed.events[0], Json({{"type", "last"}}));
}

// A worker that writes a huge line without a line break: streamed into the pipe piece by piece (so
// the test itself holds no such text), then an event that must still be relayed.
std::unique_ptr<FedPipe> pipe_fed_with_huge_line(std::size_t length, std::string after) {
  int fds[2];
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  auto fed = std::make_unique<FedPipe>();
  fed->read = platform::ReadPipe(fds[0]);
  fed->writer = std::thread([fd = fds[1], length, after = std::move(after)] {
    // One 64 KiB block is sent again and again, so even the 200 MB case needs little memory on the
    // writing side.
    const std::string piece(64 * 1024, 'z');
    auto put = [fd](std::string_view rest) {
      while (!rest.empty()) {
        const ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(written));
      }
    };
    // The last piece is cut to the length still missing. For 1048577 bytes that makes 16 whole
    // pieces of 65536 bytes and then a piece of 1 byte.
    for (std::size_t sent = 0; sent < length; sent += piece.size())
      put(std::string_view(piece).substr(0, std::min(piece.size(), length - sent)));
    // The huge line ends with the line feed that opens this text. When the text is empty, the line
    // ends only because the pipe is closed.
    put(after);
    ::close(fd);
  });
  return fed;
}

// The limit is inclusive: a line of exactly that length is kept as a log line, and one byte more
// replaces it with a note. The note must also appear when the stream ends before any line feed,
// and an event after the dropped line must still arrive.
TEST(WorkerOutputRelay, LinesOverTheLimitAreDroppedWithALogLineAndTheRelayGoesOn) {
  const std::size_t limit = kMaxWorkerLineBytes;
  const std::string event = R"({"type":"job_completed","message":"ok"})";
  struct Case {
    const char* name;
    std::size_t length;
    std::string after;
    std::vector<std::string> logs;
    std::size_t events;
  };
  const std::vector<Case> cases = {
      {"exactly the limit is kept", limit, "\n" + event + "\n", {std::string(limit, 'z')}, 1},
      {"one byte over", limit + 1, "\n" + event + "\n", {dropped_line_text(limit + 1)}, 1},
      {"200 MB without a line break", 200'000'000, "\n" + event + "\n", {dropped_line_text(200'000'000)}, 1},
      {"cut off by the end of the stream", 3 * limit, "", {dropped_line_text(3 * limit)}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto fed = pipe_fed_with_huge_line(c.length, c.after);
    FinalEventSlot slot;
    Relayed relayed;
    read_worker_stdout(
        std::move(fed->read), slot, [&](const Json& e) { relayed.events.push_back(e); },
        [&](std::string_view line) { relayed.logs.emplace_back(line); });
    EXPECT_EQ(relayed.logs, c.logs);
    EXPECT_EQ(relayed.events.size(), c.events);
    // The case cut off by the end of the stream sends no event, so there is no final record to
    // compare.
    if (c.events) {
      EXPECT_EQ(**slot.record.lock(), (FinalEvent{"job_completed", "ok"}));
    }
  }
  // The note gives the full length of the line, so the reader has to keep counting the bytes it
  // throws away.
  EXPECT_EQ(dropped_line_text(limit + 1), "Worker output line of 1048577 bytes dropped (the limit is 1048576 bytes).");

  // The error stream has the same limit, and the note takes the line's place in the tail.
  auto fed = pipe_fed_with_huge_line(limit + 10, "\nafter\n");
  StderrTail tail;
  std::vector<std::string> logs;
  read_worker_stderr(std::move(fed->read), tail, [&](std::string_view line) { logs.emplace_back(line); });
  EXPECT_EQ(logs, (std::vector<std::string>{dropped_line_text(limit + 10), "after"}));
  // The tail holds the same two entries in the same order as the log, so the dropped text itself
  // reaches neither.
  EXPECT_EQ(tail.snapshot(), logs);
}

TEST(WorkerOutputRelay, InvalidUtf8IsDecodedLossilyAndTheRelayGoesOn) {
  const Relayed relayed = relay_stdout(
      "bad \xff byte\n"
      "{\"type\":\"job_progress\",\"message\":\"caf\xc3\"}\n"
      "{\"type\":\"job_completed\",\"message\":\"ok\"}\n"
      "after\n");
  ASSERT_EQ(relayed.logs.size(), 2u);
  EXPECT_EQ(relayed.logs[0], "bad \xEF\xBF\xBD byte");
  EXPECT_EQ(relayed.logs[1], "after");
  ASSERT_EQ(relayed.events.size(), 2u);
  // The byte \xc3 announces a two-byte character, but a quote follows. Only that byte may be
  // replaced: if the quote were swallowed too, the JSON text would stay open and the line would
  // end up among the logs.
  EXPECT_EQ(relayed.events[0]["message"], "caf\xEF\xBF\xBD");
  EXPECT_EQ(relayed.final_event, (FinalEvent{"job_completed", "ok"}));
}

TEST(WorkerOutputRelay, StderrKeepsTheLast30LinesAndLogsEveryLine) {
  std::string bytes;
  for (int i = 1; i <= 31; ++i) bytes += "line " + std::to_string(i) + "\n";
  bytes += "bad \xfe\n";
  auto fed = pipe_fed_with(bytes);
  StderrTail tail;
  std::vector<std::string> logs;
  read_worker_stderr(std::move(fed->read), tail, [&](std::string_view line) { logs.emplace_back(line); });
  ASSERT_EQ(logs.size(), 32u);
  EXPECT_EQ(logs.back(), "bad \xEF\xBF\xBD");
  const auto kept = tail.snapshot();
  ASSERT_EQ(kept.size(), 30u);
  EXPECT_EQ(kept.front(), "line 3");
  EXPECT_EQ(kept.back(), "bad \xEF\xBF\xBD");
}

TEST(WorkerOutputRelay, BrokenLocksSkipTheRecordButStillRelay) {
  auto fed = pipe_fed_with(R"({"type":"job_completed"})"
                           "\n");
  FinalEventSlot slot;
  // With the record's lock marked broken the reader cannot store the final event. It must still
  // hand the event to the sink and set the end mark, or a caller waiting for the end of the output
  // would wait in vain.
  slot.record.mark_broken();
  int events = 0;
  read_worker_stdout(
      std::move(fed->read), slot, [&](const Json&) { ++events; }, [](std::string_view) {});
  EXPECT_EQ(events, 1);
  EXPECT_TRUE(slot.output_ended());
}

TEST(WorkerOutputRelay, SpawnedReadersEmitThroughTheApplication) {
  testing::FakeAppHandle app;
  auto out = pipe_fed_with(
      "log on stdout\n"
      R"({"z":1,"type":"job_completed","a":2})"
      "\n");
  auto err = pipe_fed_with("log on stderr\n");
  // Without a handler of the caller's own, make_event_sink sends the events to the application,
  // where the checks below find them by name.
  auto readers = spawn_worker_readers(std::move(out->read), std::move(err->read), make_event_sink(app, std::nullopt),
                                      make_log_sink(app));
  ASSERT_TRUE(readers);
  // Covers only the stdout reader and gives up after 10 seconds. The loop below adds at most 1000
  // pauses of 5 ms, about 5 seconds, for the error stream.
  ASSERT_TRUE(readers->final_event->wait_output_ended(std::chrono::seconds(10)));
  // The stderr reader has no end mark of its own: wait for its line.
  for (int i = 0; i < 1000 && app.events_snapshot().size() < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto events = app.events_snapshot();
  ASSERT_EQ(events.size(), 3u);
  std::vector<std::string> seen;
  for (const auto& event : events) {
    EXPECT_EQ(event.label, "");  // to every window
    seen.push_back(event.name + " " + event.payload.dump());
  }
  // Two readers work side by side, so the order in which their events arrive is not fixed. The
  // payload keys come out sorted as well: "z" was written first and is printed last.
  std::ranges::sort(seen);
  EXPECT_EQ(seen, (std::vector<std::string>{R"(worker-event {"a":2,"type":"job_completed","z":1})",
                                            R"(worker-log "log on stderr")", R"(worker-log "log on stdout")"}));
}

TEST(WorkerOutputRelay, ACallersHandlerReplacesTheInterfaceEvent) {
  testing::FakeAppHandle app;
  std::vector<Json> handled;
  // With a handler given, the sink calls it instead of emitting, so the application must see no
  // event at all.
  auto sink = make_event_sink(app, WorkerEventSink([&](const Json& event) { handled.push_back(event); }));
  sink(Json{{"type", "clip_ready"}});
  EXPECT_EQ(handled.size(), 1u);
  EXPECT_TRUE(app.events_snapshot().empty());
}

// The watcher's wait after the worker exits: a reader that is slow on one line (a save on a busy
// disk) is working and is waited for; one that has no line to handle (a pipe held open by a
// leftover child) has stalled.
TEST(WorkerOutputRelay, TheWaitForTheOutputTellsASlowLineFromAStall) {
  using namespace std::chrono_literals;
  {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    // The line is 24 characters plus the line feed. It fits into the pipe's buffer, so it can be
    // written before a reader exists without blocking.
    ASSERT_EQ(::write(fds[1], "{\"type\":\"job_completed\"}\n", 25), 25);
    ::close(fds[1]);
    FinalEventSlot slot;
    std::thread reader([&, fd = fds[0]] {
      // The sink takes 600 ms for the single line, four times the wait of 150 ms used below.
      read_worker_stdout(
          platform::ReadPipe(fd), slot, [](const Json&) { std::this_thread::sleep_for(600ms); },
          [](std::string_view) {});
    });
    // Must be true although handling the line outlasts the limit: time spent inside the sink does
    // not count as a stall.
    EXPECT_TRUE(slot.wait_output_ended_while_reading(150ms));
    reader.join();
    ASSERT_TRUE(slot.record.lock());
    EXPECT_EQ((**slot.record.lock())->event_type, "job_completed");
  }
  {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    FinalEventSlot slot;
    std::thread reader([&, fd = fds[0]] {
      read_worker_stdout(
          platform::ReadPipe(fd), slot, [](const Json&) {}, [](std::string_view) {});
    });
    // Nothing was written and the write end is still open, so the reader sits in its read with no
    // line to handle, and the wait gives up.
    EXPECT_FALSE(slot.wait_output_ended_while_reading(150ms));
    ::close(fds[1]);
    // Closing the write end above gives the reader its end of stream. Joining before that close
    // would never return.
    reader.join();
    EXPECT_TRUE(slot.output_ended());
  }
}

TEST(PipeDrain, CollectsTheWholeStreamAsText) {
  // Larger than the default pipe buffer, so a single read cannot return it all and the drain has
  // to go on until the writer closes its end.
  const std::string big(200000, 'e');
  auto fed = pipe_fed_with(big + "\nlast \xff");
  EXPECT_EQ(drain_pipe_text(std::move(fed->read)), big + "\nlast \xEF\xBF\xBD");
}

}  // namespace
}  // namespace tarvoni::processing
