// The application context: policy text, windows, version, icon, scope and the real embedded table.
#include "context/app_context.hpp"
#include "app/folders.hpp"

#include <gtest/gtest.h>

#include "support/temp_home.hpp"
#include "context/tools/embed_builder.hpp"

namespace tarvoni::context {
namespace {

// The whole string is compared, so reordering directives or sources fails the test even where a
// browser would treat the policy the same.
TEST(ContentSecurityPolicy, ProductionTextInDirectiveOrder) {
  EXPECT_EQ(content_security_policy(),
            "default-src 'self'; "
            "connect-src 'self' tarvoni-ipc: http://tarvoni-ipc.localhost; "
            "img-src 'self' tarvoni-file: http://tarvoni-file.localhost https://i.ytimg.com data: blob:; "
            "media-src 'self' tarvoni-file: http://tarvoni-file.localhost blob:; "
            "style-src 'self' 'unsafe-inline'; "
            "script-src 'self'; "
            "font-src 'self' data:");
}

// The dev server's address is added to default-src and connect-src only, and the ws form just to
// connect-src, where WebSocket connections are governed. The other directives match production.
TEST(ContentSecurityPolicy, DevelopmentAddsTheDevServer) {
  EXPECT_EQ(development_content_security_policy(),
            "default-src 'self' http://127.0.0.1:1420; "
            "connect-src 'self' tarvoni-ipc: http://tarvoni-ipc.localhost http://127.0.0.1:1420 ws://127.0.0.1:1420; "
            "img-src 'self' tarvoni-file: http://tarvoni-file.localhost https://i.ytimg.com data: blob:; "
            "media-src 'self' tarvoni-file: http://tarvoni-file.localhost blob:; "
            "style-src 'self' 'unsafe-inline'; "
            "script-src 'self'; "
            "font-src 'self' data:");
}

TEST(ContentSecurityPolicy, DocumentsCarryTheThreeScriptDigests) {
  // The file table stays empty because only the digests are used. They are stored with their
  // single quotes, which the policy syntax requires, and are appended after 'self' in table order.
  EmbeddedAssets assets{{}, {"'sha256-A'", "'sha256-B'", "'sha256-C'"}};
  EXPECT_EQ(document_content_security_policy(content_security_policy(), assets),
            "default-src 'self'; "
            "connect-src 'self' tarvoni-ipc: http://tarvoni-ipc.localhost; "
            "img-src 'self' tarvoni-file: http://tarvoni-file.localhost https://i.ytimg.com data: blob:; "
            "media-src 'self' tarvoni-file: http://tarvoni-file.localhost blob:; "
            "style-src 'self' 'unsafe-inline'; "
            "script-src 'self' 'sha256-A' 'sha256-B' 'sha256-C'; "
            "font-src 'self' data:");
}

// All three numbers are required. A leading zero, a bare trailing - or +, a missing part and a
// fourth part are refused rather than repaired, and a full version survives the round trip through
// to_string.
TEST(SemVer, ParsesAndRefuses) {
  EXPECT_EQ(parse_semver("2.0.3").value(), (SemVer{2, 0, 3, "", ""}));
  EXPECT_EQ(parse_semver("1.10.0-beta.1+build.5").value(), (SemVer{1, 10, 0, "beta.1", "build.5"}));
  EXPECT_EQ(parse_semver("1.10.0-beta.1+build.5")->to_string(), "1.10.0-beta.1+build.5");
  for (const char* bad : {"", "2", "2.0", "2.0.3.0", "02.0.3", "2.0.x", "2.0.3-", "2.0.3+", "2..3", "-1.0.0"})
    EXPECT_FALSE(parse_semver(bad).has_value()) << bad;
}

// The two windows complement each other: the splash is small, fixed, undecorated and visible at
// once, while the main window starts hidden and maximized. The order in the list is checked as
// well, with main first.
TEST(Windows, MainAndSplashAsConfigured) {
  const auto windows = configured_windows();
  // Stops the test on a wrong count, because the references below index into the list.
  ASSERT_EQ(windows.size(), 2u);
  const auto& main = windows[0];
  const auto& splash = windows[1];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.document, "index.html");
  EXPECT_EQ(main.title, "Tarvoni");
  EXPECT_EQ(main.size, (Size{1080, 760}));
  EXPECT_EQ(main.min_size, (Size{860, 640}));
  EXPECT_FALSE(main.visible);
  EXPECT_TRUE(main.maximized);
  EXPECT_TRUE(main.resizable);
  EXPECT_TRUE(main.decorations);
  EXPECT_FALSE(main.always_on_top);
  EXPECT_TRUE(main.shadow);
  // The value is the label of the other window, so renaming the splash means changing it here too.
  EXPECT_EQ(main.load_after_painted, "splash");  // the hidden interface starts once the splash is drawn
  EXPECT_TRUE(main.gpu_compositing);

  EXPECT_EQ(splash.label, "splash");
  EXPECT_EQ(splash.document, "splash.html");
  EXPECT_EQ(splash.title, "Tarvoni");
  EXPECT_EQ(splash.size, (Size{560, 470}));
  EXPECT_FALSE(splash.min_size.has_value());
  EXPECT_TRUE(splash.visible);
  EXPECT_FALSE(splash.maximized);
  EXPECT_FALSE(splash.resizable);
  EXPECT_FALSE(splash.decorations);
  EXPECT_TRUE(splash.always_on_top);
  EXPECT_FALSE(splash.shadow);
  EXPECT_EQ(splash.load_after_painted, "");
  EXPECT_FALSE(splash.gpu_compositing);  // no compositor's surfaces in the page process the main window shares

  for (const auto& window : windows) {
    EXPECT_TRUE(window.centered);
    EXPECT_TRUE(window.dark_theme);
    EXPECT_TRUE(window.drag_drop);
    EXPECT_TRUE(window.closable && window.maximizable && window.minimizable);
    // The flags are joined into one check, so a failure says that one of them is set but not
    // which.
    EXPECT_FALSE(window.fullscreen || window.transparent || window.skip_taskbar || window.incognito ||
                 window.zoom_hotkeys || window.use_https_scheme);
  }
}

TEST(WindowIcon, IsSixteenBySixteenRgba) {
  const auto icon = default_window_icon();
  EXPECT_EQ(icon.width, 16u);
  EXPECT_EQ(icon.height, 16u);
  // Four bytes for each pixel: 16 * 16 * 4 = 1024.
  EXPECT_EQ(icon.rgba.size(), 1024u);
}

// TempHome supplies the user's folders, so the expected paths are built from it instead of being
// written out.
TEST(GeneratedContext, ScopeRootsAndIdentityFromTheUsersFolders) {
  testing::TempHome home;
  const EmbeddedAssets assets{};
  auto context = generated_context(assets);
  ASSERT_TRUE(context.has_value()) << context.error();
  EXPECT_EQ(context->identifier, "com.obrelu.zedodavivir");
  EXPECT_EQ(context->product_name, "Tarvoni");
  EXPECT_EQ(context->package.version.to_string(), "2.0.3");
  EXPECT_EQ(context->package.name, "zedodavivir");
  EXPECT_EQ(context->package.authors, "OBRELU");
  EXPECT_EQ(context->package.description, "Tarvoni local Linux highlight clip generator");
  EXPECT_EQ(context->deep_link_schemes, std::vector<std::string>{"zedodavivir"});
  // The file scope is narrower than the roots for opening paths: it names three cache subfolders,
  // while the roots below take in the whole application data folder. Both lists are compared in
  // order.
  EXPECT_EQ(
      context->local_file_scope,
      (std::vector<std::filesystem::path>{
          (home.videos() / "Zedodavivir"), (home.local_app_data() / "com.obrelu.zedodavivir") / "cache" / "thumbnails",
          (home.local_app_data() / "com.obrelu.zedodavivir") / "cache" / "edit-intro",
          (home.local_app_data() / "com.obrelu.zedodavivir") / "cache" / "edit-music"}));
  EXPECT_EQ(context->open_path_roots,
            (std::vector<std::filesystem::path>{(home.videos() / "Zedodavivir"),
                                                (home.local_app_data() / "com.obrelu.zedodavivir")}));
  EXPECT_EQ(context->content_security_policy, content_security_policy());
  // The context holds a pointer to the caller's table, not a copy, so the table has to outlive the
  // context.
  EXPECT_EQ(context->assets, &assets);
  ASSERT_NE(context->window("splash"), nullptr);
  // Looking up a label that is not among the configured windows gives null, so callers must check
  // before using the result.
  EXPECT_EQ(context->window("editor-0"), nullptr);
}

// Without HOME and XDG variables the user's folders are unknown: the context is still built,
// only without the roots it cannot name.
TEST(GeneratedContext, BuildsWithoutTheUsersFolders) {
  testing::ScopedEnvironment environment;
  // All of these are removed together, since a folder could otherwise still be found through a
  // variable that was left set.
  for (const char* name :
       {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_VIDEOS_DIR", "LOCALAPPDATA", "PROGRAMFILES"})
    environment.unset(name);
  const EmbeddedAssets assets{};
  auto context = generated_context(assets);
  ASSERT_TRUE(context.has_value()) << context.error();
  EXPECT_TRUE(context->local_file_scope.empty());
  EXPECT_TRUE(context->open_path_roots.empty());
  EXPECT_NE(context->window("main"), nullptr);
  // Confirms the premise of the test: the data folder really is unknown here, so the empty lists
  // above come from that.
  EXPECT_FALSE(app::app_data_dir_path().has_value());
}

// The table compiled into the program agrees with its own documents.
TEST(EmbeddedInterface, DigestsMatchTheScriptsTheDocumentsLoad) {
  const auto& assets = embedded_interface();
  const auto index = read_embedded(assets, "/index.html");
  const auto splash = read_embedded(assets, "/splash.html");
  // Both documents are dereferenced next, so a missing one has to end the test here.
  ASSERT_TRUE(index && splash);
  const auto index_tags = build::find_script_tags(*index);
  const auto splash_tags = build::find_script_tags(*splash);
  ASSERT_EQ(index_tags.module_scripts.size(), 1u);
  ASSERT_EQ(splash_tags.module_scripts.size(), 1u);
  ASSERT_FALSE(index_tags.module_preloads.empty());
  // This order is the contract with the digest table: the first preload of the index, then its
  // module script, then the splash script. Swapping two entries on either side makes the
  // comparison below fail.
  const std::string scripts[] = {index_tags.module_preloads[0], index_tags.module_scripts[0],
                                 splash_tags.module_scripts[0]};
  for (int i = 0; i < 3; ++i) {
    const auto bytes = read_embedded(assets, scripts[i]);
    ASSERT_TRUE(bytes) << scripts[i];
    EXPECT_EQ(assets.script_digests[i], build::script_digest(*bytes)) << scripts[i];
    // A SHA-256 digest is 32 bytes, or 44 characters in base64. With the seven of sha256- and two
    // quotes that makes 53.
    EXPECT_EQ(assets.script_digests[i].size(), 53u);
  }
  // An unknown path gets the index document instead of an error, so addresses the interface makes
  // up itself still load. The reply names /index.html as its path, not the one requested.
  const auto fallback = serve_embedded(assets, "/some/page/the/interface/invents");
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->path, "/index.html");
  EXPECT_EQ(fallback->bytes, *index);
  EXPECT_EQ(fallback->content_type, "text/html");
}

}  // namespace
}  // namespace tarvoni::context
