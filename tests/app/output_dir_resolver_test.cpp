#include "app/output_dir_resolver.hpp"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_home.hpp"

#include "app/folders.hpp"
#include "core/os_error.hpp"
#include "support/fake_app_handle.hpp"

namespace tarvoni::app {
namespace {

namespace fs = std::filesystem;

// The folders this code derives from the temporary home.
fs::path scratch_of(const testing::TempHome& env) { return env.root() / "scratch"; }

std::size_t entries_in(const fs::path& folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
  return count;
}

TEST(DisplayPath, Table) {
  const struct {
    std::string input;
    std::string expected;
  } cases[] = {
      {R"(\\?\C:\Users\A\Videos\Zedodavivir)", R"(C:\Users\A\Videos\Zedodavivir)"},
      {R"(\\?\UNC\nas\share\clips)", R"(\\nas\share\clips)"},
      {R"(\\?\UNC\\\nas\share)", R"(\\nas\share)"},
      {R"(\\?\\\C:\x)", R"(C:\x)"},
      {R"(\\?)", ""},
      {R"(D:\x)", R"(D:\x)"},
      {R"(\\server\share)", R"(\\server\share)"},
      {"/home/a/Videos/Zedodavivir", "/home/a/Videos/Zedodavivir"},
      {"/home/a/\xFF.mp4", "/home/a/\xEF\xBF\xBD.mp4"},
  };
  for (const auto& c : cases) EXPECT_EQ(display_path(fs::path(c.input)), c.expected) << c.input;
}

TEST(IsDirWritable, ProbesAndCleansUp) {
  testing::TempHome env;
  const fs::path missing = scratch_of(env) / "new" / "deeper";
  EXPECT_TRUE(is_dir_writable(missing));  // created on the way
  EXPECT_TRUE(fs::is_directory(missing));
  EXPECT_EQ(entries_in(missing), 0u);  // the probe file is gone

  std::ofstream(scratch_of(env) / "file") << "x";
  EXPECT_FALSE(is_dir_writable(scratch_of(env) / "file"));
  // Even root cannot create files in /proc, which makes it a dependable read-only folder.
  EXPECT_FALSE(is_dir_writable("/proc"));
}

struct ResolverFixture : ::testing::Test {
  testing::TempHome env;
  testing::FakeAppHandle app;
  fs::path default_dir = scratch_of(env) / "default";

  Result<fs::path> resolve(std::optional<std::string> chosen, std::string_view label = "render") {
    return resolve_output_dir(app, std::move(chosen), default_dir, label);
  }
};

TEST_F(ResolverFixture, ChosenFolderIsTrimmedCreatedCanonicalAndAllowed) {
  const fs::path clips = scratch_of(env) / "Clips";
  auto resolved = resolve("  " + clips.string() + " \t\n");
  ASSERT_TRUE(resolved.has_value()) << resolved.error();
  EXPECT_EQ(*resolved, fs::canonical(clips));
  EXPECT_TRUE(fs::is_directory(clips));
  EXPECT_EQ(entries_in(clips), 0u);
  EXPECT_EQ(app.allowed, std::vector<fs::path>{*resolved});
  EXPECT_FALSE(fs::exists(default_dir));
}

TEST_F(ResolverFixture, MissingOrBlankChoiceFallsBackToTheDefault) {
  for (const auto& chosen : {std::optional<std::string>(), std::optional<std::string>(""),
                             std::optional<std::string>("   "), std::optional<std::string>("\t\xE2\x80\x83")}) {
    auto resolved = resolve(chosen);
    ASSERT_TRUE(resolved.has_value()) << resolved.error();
    EXPECT_EQ(*resolved, fs::canonical(default_dir));
  }
}

TEST_F(ResolverFixture, LinksAndDotsAreResolvedToTheCanonicalFolder) {
  const fs::path real = scratch_of(env) / "real";
  fs::create_directories(real);
  fs::create_directory_symlink(real, scratch_of(env) / "link");
  auto resolved = resolve((scratch_of(env) / "link" / "." / "sub" / ".." / "sub").string());
  ASSERT_TRUE(resolved.has_value()) << resolved.error();
  EXPECT_EQ(*resolved, fs::canonical(real / "sub"));
  EXPECT_EQ(app.allowed.back(), *resolved);
}

TEST_F(ResolverFixture, FailuresGiveTheLabelledMessages) {
  fs::create_directories(scratch_of(env));
  std::ofstream(scratch_of(env) / "a-file") << "x";
  const struct {
    std::string chosen;
    const char* label;
    std::string expected;
  } cases[] = {
      {"Clips", "render", "Folder render harus memakai path absolut."},
      {"\\Clips", "render", "Folder render harus memakai path absolut."},
      {"./out", "download", "Folder download harus memakai path absolut."},
      {"C:\\Clips", "render", "Folder render harus memakai path absolut."},
      {(scratch_of(env) / "a-file").string(), "render", "Folder render gagal dibuat: " + os_error_text(EEXIST)},
      {(scratch_of(env) / "a-file" / "x").string(), "download",
       "Folder download gagal dibuat: " + os_error_text(ENOTDIR)},
      {"/proc", "download", "Folder download tidak dapat ditulis."},
      // A NUL would cut the path short and resolve (and allow) its parent instead.
      {(scratch_of(env) / "cut").string() + std::string(1, '\0') + "/../x", "render",
       "Folder render gagal dibuat: file name contained an unexpected NUL byte"},
  };
  for (const auto& c : cases) {
    auto resolved = resolve(c.chosen, c.label);
    ASSERT_FALSE(resolved.has_value()) << c.chosen;
    EXPECT_EQ(resolved.error(), c.expected) << c.chosen;
  }
  // A missing folder on a medium that refuses new entries fails at creation, not at the probe.
  auto missing = resolve("/proc/no-such-folder", "render");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().starts_with("Folder render gagal dibuat: ")) << missing.error();
  EXPECT_TRUE(app.allowed.empty());
  EXPECT_FALSE(fs::exists(default_dir));
  EXPECT_FALSE(fs::exists(scratch_of(env) / "cut"));
}

TEST_F(ResolverFixture, ReadOnlyFolderIsRefusedForOrdinaryUsers) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root (the /proc case covers this)";
  const fs::path locked = scratch_of(env) / "locked";
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  auto resolved = resolve(locked.string());
  fs::permissions(locked, fs::perms::owner_all);
  ASSERT_FALSE(resolved.has_value());
  EXPECT_EQ(resolved.error(), "Folder render tidak dapat ditulis.");
}

// A real read-only medium: a read-only bind mount in a mount namespace of a child process, so
// nothing outside the test sees it. Skipped where mount namespaces are not permitted.
TEST_F(ResolverFixture, ReadOnlyMediumRefusesExistingAndMissingFolders) {
  const fs::path medium = scratch_of(env) / "medium";
  fs::create_directories(medium / "existing");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(medium.c_str(), medium.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, medium.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      ::_exit(77);
    testing::FakeAppHandle child_app;
    auto existing = resolve_output_dir(child_app, (medium / "existing").string(), default_dir, "render");
    if (existing || existing.error() != "Folder render tidak dapat ditulis.") ::_exit(1);
    auto missing = resolve_output_dir(child_app, (medium / "missing").string(), default_dir, "download");
    if (missing || missing.error() != "Folder download gagal dibuat: " + os_error_text(EROFS)) ::_exit(2);
    if (is_dir_writable(medium) || !child_app.allowed.empty()) ::_exit(3);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: existing folder, 2: missing folder, 3: probe or scope";
}

TEST_F(ResolverFixture, ScopeRefusalIsReportedBeforeTheFolderIsMade) {
  app.scope_error = "scope is closed";
  auto resolved = resolve(std::nullopt, "download");
  ASSERT_FALSE(resolved.has_value());
  EXPECT_EQ(resolved.error(), "Folder download gagal diizinkan untuk preview: scope is closed");
  EXPECT_FALSE(fs::exists(default_dir));
  // Neither is a folder inside ~/.ssh that a page named.
  const fs::path ssh = env.home() / ".ssh";
  EXPECT_FALSE(resolve((ssh / "a" / "b").string()).has_value());
  EXPECT_FALSE(fs::exists(ssh));
  EXPECT_TRUE(app.allowed.empty());
}

TEST(GetOutputDirectories, CreatesBothDefaultsAndAnswersThemInDisplayForm) {
  testing::TempHome env;
  testing::FakeAppHandle app;
  auto dirs = get_output_directories(app);
  ASSERT_TRUE(dirs.has_value()) << dirs.error();
  const fs::path root = fs::canonical(env.videos() / "Zedodavivir");
  const fs::path downloads = fs::canonical(root / "Downloads");
  EXPECT_EQ(dirs->render_dir, root.string());
  EXPECT_EQ(dirs->download_dir, downloads.string());
  EXPECT_EQ(app.allowed, (std::vector<fs::path>{root, downloads}));
  EXPECT_EQ(to_compact_json(dirs->to_json()),
            R"({"download_dir":")" + downloads.string() + R"(","render_dir":")" + root.string() + R"("})");

  env.environment().unset("HOME");
  auto unknown = get_output_directories(app);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), "unknown path");
}

TEST(GetOutputDirectories, RenderFailureStopsBeforeTheDownloadFolder) {
  testing::TempHome env;
  testing::FakeAppHandle app;
  fs::create_directories(env.videos());
  std::ofstream(env.videos() / "Zedodavivir") << "not a folder";
  auto dirs = get_output_directories(app);
  ASSERT_FALSE(dirs.has_value());
  EXPECT_EQ(dirs.error(), "Folder render gagal dibuat: " + os_error_text(EEXIST));
  EXPECT_TRUE(app.allowed.empty());
}

}  // namespace
}  // namespace tarvoni::app
