// The brand logo the configuration page previews is served through the local-file scope: a logo
// imported in this run at once, one imported in an earlier run from the start; the rest of the
// cache stays out.
#include <filesystem>

#include <gtest/gtest.h>

#include "../commands/dispatch_helpers.hpp"
#include "app/local_file_grants.hpp"
#include "commands/dispatcher.hpp"
#include "context/app_context.hpp"
#include "program/shell_config_from_context.hpp"
#include "shell/local_file_scope.hpp"
#include "states/managed_states.hpp"
#include "support/fake_app_handle.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::program {
namespace {

namespace fs = std::filesystem;

TEST(BrandLogoScope, TheImportedLogoIsServedNowAndAfterARestart) {
  testing::TempHome home;
  const fs::path picked = home.root() / "my logo.png";
  testing::write_text(picked, "png");
  app::note_dialog_file(picked);  // as the open dialog answered it
  const fs::path cached_source = home.local_app_data() / "com.obrelu.zedodavivir" / "cache" / "sources" / "a.mp4";
  testing::write_text(cached_source, "video");

  // This run: the import allows the stored file.
  testing::FakeAppHandle app;
  app.allow_file = true;
  states::ManagedStates states = states::create_managed_states();
  commands::CommandDispatcher dispatcher{app, states};
  auto answer = testing::call(dispatcher, "import_brand_logo", {{"source", picked.string()}});
  ASSERT_TRUE(answer) << answer.error();
  const fs::path stored = Json::parse(*answer).get<std::string>();
  EXPECT_EQ(app.allowed_files, std::vector<fs::path>{stored});

  // The next run: the scope the shell starts with serves it.
  const context::EmbeddedAssets assets{};
  auto context = context::generated_context(assets);
  ASSERT_TRUE(context) << context.error();
  const shell::LocalFileScope scope(shell_config_from_context(*context).local_file_scope);
  EXPECT_TRUE(scope.open(stored)) << stored;
  EXPECT_FALSE(scope.resolve(cached_source)) << "the rest of the cache stays out";
}

}  // namespace
}  // namespace tarvoni::program
