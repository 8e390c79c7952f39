#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "contract/worker_modes.hpp"
#include "worker/worker_modes.hpp"

namespace tarvoni::worker {
namespace {

namespace fs = std::filesystem;
using contract::FlagSpec;
using contract::FlagUse;

// The worker's sources, file by file, without the conversion of a request into the clip job's
// record (worker/protocol/worker_arguments.cpp): copying a flag into a member reads nothing.
std::vector<std::string> worker_sources() {
  std::vector<std::string> texts;
  const fs::path root = fs::path(TARVONI_SOURCE_DIR) / "worker";
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const auto extension = entry.path().extension();
    if (extension != ".cpp" && extension != ".hpp") continue;
    if (entry.path().filename() == "worker_arguments.cpp") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    texts.push_back(text.str());
  }
  return texts;
}

// A flag is read when a handler names it ("--clip-index") or uses the member of the clip job's
// record named after it (args.clip_index).
bool read_by_worker(std::string_view flag, const std::vector<std::string>& sources) {
  const std::string literal = "\"" + std::string(flag) + "\"";
  std::string member(flag.substr(2));
  for (auto& c : member)
    if (c == '-') c = '_';
  const std::regex use("\\bargs(\\.|->)" + member + "\\b");
  for (const auto& text : sources)
    if (text.find(literal) != std::string::npos || std::regex_search(text, use)) return true;
  return false;
}

// The declared flags that the worker is to read and no handler does.
std::set<std::string> unread_flags(const std::vector<std::span<const FlagSpec>>& declarations,
                                   const std::vector<std::string>& sources) {
  std::set<std::string> unread;
  for (const auto& flags : declarations)
    for (const FlagSpec& flag : flags)
      if (flag.use == FlagUse::Read && !read_by_worker(flag.name, sources)) unread.insert(std::string(flag.name));
  return unread;
}

std::vector<std::span<const FlagSpec>> declared_flags() {
  std::vector<std::span<const FlagSpec>> all{contract::common_flags()};
  for (const auto& mode : contract::worker_modes()) all.push_back(mode.flags);
  return all;
}

TEST(WorkerContract, EveryDeclaredModeHasAHandler) {
  for (const auto& mode : contract::worker_modes()) EXPECT_NE(handler_for(mode.flag), nullptr) << mode.flag;
  EXPECT_EQ(handler_for("--no-such-mode"), nullptr);
}

TEST(WorkerContract, EveryFlagTheHostSendsIsReadByAHandler) {
  EXPECT_EQ(unread_flags(declared_flags(), worker_sources()), std::set<std::string>{});
}

TEST(WorkerContract, APlantedUnreadFlagIsFound) {
  const std::vector<std::string> sources = worker_sources();
  static constexpr FlagSpec kPlanted[] = {{"--planted-flag", contract::FlagType::Text},
                                          {"--planted-ignored", contract::FlagType::Text, FlagUse::Ignored, "planted"}};
  auto declarations = declared_flags();
  declarations.push_back(kPlanted);
  const auto unread = unread_flags(declarations, sources);
  EXPECT_TRUE(unread.contains("--planted-flag"));
  EXPECT_FALSE(unread.contains("--planted-ignored"));
  // Read both ways: by name, and through the record's member.
  EXPECT_TRUE(read_by_worker("--clip-index", sources));
  EXPECT_TRUE(read_by_worker("--download-output-dir", sources));
}

}  // namespace
}  // namespace tarvoni::worker
