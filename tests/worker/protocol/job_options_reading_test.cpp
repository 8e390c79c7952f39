/*
 * Compares the declared job options with the text of the worker's sources: an option meant for the
 * worker has to appear there as a quoted name. A second test runs the same search on a made-up
 * list, which shows that the search can fail.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "contract/job_options.hpp"

namespace tarvoni::worker {
namespace {

namespace fs = std::filesystem;
using contract::JobOptionSpec;
using contract::OptionReader;

// Joins the sources into one string, as it does not matter here which of them names an option.
// Only the worker folder is walked, so the names quoted in this test cannot satisfy the search.
std::string worker_sources() {
  std::string all;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(TARVONI_SOURCE_DIR) / "worker")) {
    const auto extension = entry.path().extension();
    if (extension != ".cpp" && extension != ".hpp") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    all += text.str();
  }
  return all;
}

// The declared option fields the worker is to read and no worker source names ("field").
std::set<std::string> unread_options(std::span<const JobOptionSpec> declared, const std::string& sources) {
  std::set<std::string> unread;
  // The quotes are part of the search, so a longer name that merely contains the field's name does
  // not count.
  for (const auto& field : declared)
    if (field.reader == OptionReader::Worker &&
        sources.find("\"" + std::string(field.name) + "\"") == std::string::npos)
      unread.insert(std::string(field.name));
  return unread;
}

// A field the worker does not read travels with its reason.
TEST(WorkerJobOptions, EveryFieldMarkedForTheWorkerIsReadAndEveryOtherSaysWhy) {
  EXPECT_EQ(unread_options(contract::job_options(), worker_sources()), std::set<std::string>{});
  for (const auto& field : contract::job_options())
    EXPECT_EQ(field.reader == OptionReader::Worker, field.reason.empty()) << field.name;
}

TEST(WorkerJobOptions, APlantedUnreadFieldIsFound) {
  static constexpr JobOptionSpec kPlanted[] = {
      {"planted_option", contract::OptionKind::Flag, "false", OptionReader::Worker},
      {"planted_page_option", contract::OptionKind::Flag, "false", OptionReader::Page, "planted"},
      {"clip_count", contract::OptionKind::Number, "5", OptionReader::Worker},
  };
  // The page's option is passed over without a search, and clip_count has to be found in the real
  // sources, which leaves one name.
  EXPECT_EQ(unread_options(kPlanted, worker_sources()), std::set<std::string>{"planted_option"});
}

}  // namespace
}  // namespace tarvoni::worker
