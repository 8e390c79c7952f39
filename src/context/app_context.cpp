#include "context/app_context.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "app/folders.hpp"
#include "app/program_version.hpp"

namespace tarvoni::context {

namespace {

Result<std::uint64_t> parse_version_number(std::string_view part, std::string_view whole) {
  std::uint64_t value = 0;
  const bool leading_zero = part.size() > 1 && part.front() == '0';
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (part.empty() || leading_zero || ec != std::errc() || end != part.data() + part.size())
    return fail("invalid version " + std::string(whole));
  return value;
}

bool valid_identifiers(std::string_view text) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    const auto id = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (id.empty()) return false;
    for (char c : id)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::string join_sources(std::string_view directive, std::initializer_list<std::string_view> sources) {
  std::string out(directive);
  for (auto source : sources) {
    out += ' ';
    out += source;
  }
  return out;
}

std::string scheme_source(std::string_view scheme) { return std::string(scheme) + ":"; }

std::string policy(bool development) {
  const std::string ipc = scheme_source(kIpcScheme);
  const std::string file = scheme_source(kFileScheme);
  std::vector<std::string> directives;
  if (development)
    directives.push_back(join_sources("default-src", {"'self'", kDevServerOrigin}));
  else
    directives.push_back(join_sources("default-src", {"'self'"}));
  if (development)
    directives.push_back(
        join_sources("connect-src", {"'self'", ipc, kIpcHttpOrigin, kDevServerOrigin, kDevServerWsOrigin}));
  else
    directives.push_back(join_sources("connect-src", {"'self'", ipc, kIpcHttpOrigin}));
  directives.push_back(
      join_sources("img-src", {"'self'", file, kFileHttpOrigin, kYouTubeThumbnailOrigin, "data:", "blob:"}));
  directives.push_back(join_sources("media-src", {"'self'", file, kFileHttpOrigin, "blob:"}));
  directives.push_back(join_sources("style-src", {"'self'", "'unsafe-inline'"}));
  directives.push_back(join_sources("script-src", {"'self'"}));
  directives.push_back(join_sources("font-src", {"'self'", "data:"}));
  std::string out;
  for (const auto& directive : directives) {
    if (!out.empty()) out += "; ";
    out += directive;
  }
  return out;
}

}  // namespace

std::string SemVer::to_string() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) out += "-" + pre;
  if (!build.empty()) out += "+" + build;
  return out;
}

Result<SemVer> parse_semver(std::string_view text) {
  SemVer version;
  std::string_view core = text;
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    version.build = std::string(core.substr(plus + 1));
    if (!valid_identifiers(version.build)) return fail("invalid version " + std::string(text));
    core = core.substr(0, plus);
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    version.pre = std::string(core.substr(dash + 1));
    if (!valid_identifiers(version.pre)) return fail("invalid version " + std::string(text));
    core = core.substr(0, dash);
  }
  const auto first = core.find('.');
  const auto second = first == std::string_view::npos ? first : core.find('.', first + 1);
  if (second == std::string_view::npos) return fail("invalid version " + std::string(text));
  version.major = TRY(parse_version_number(core.substr(0, first), text));
  version.minor = TRY(parse_version_number(core.substr(first + 1, second - first - 1), text));
  version.patch = TRY(parse_version_number(core.substr(second + 1), text));
  return version;
}

const WindowConfig* AppContext::window(std::string_view label) const {
  for (const auto& config : windows)
    if (config.label == label) return &config;
  return nullptr;
}

std::string content_security_policy() { return policy(false); }

std::string development_content_security_policy() { return policy(true); }

std::string document_content_security_policy(const std::string& base, const EmbeddedAssets& assets) {
  std::string digests;
  for (auto digest : assets.script_digests) {
    if (digest.empty()) continue;
    digests += ' ';
    digests += digest;
  }
  const std::string directive = "script-src 'self'";
  auto at = base.find(directive);
  if (at == std::string::npos) return base;
  std::string out = base;
  out.insert(at + directive.size(), digests);
  return out;
}

WindowIcon default_window_icon() {
  // A rounded amber square with a dark play triangle.
  WindowIcon icon;
  icon.rgba.assign(16 * 16 * 4, 0);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      auto* pixel = &icon.rgba[static_cast<std::size_t>((y * 16 + x) * 4)];
      const bool corner = (x == 0 || x == 15) && (y == 0 || y == 15);
      if (corner) continue;  // transparent
      const bool triangle = y >= 4 && y <= 11 && x >= 5 && x <= 5 + std::min(y - 4, 11 - y);
      if (triangle) {
        pixel[0] = 0x1c, pixel[1] = 0x1c, pixel[2] = 0x24;
      } else {
        pixel[0] = 0xf5, pixel[1] = 0xa6, pixel[2] = 0x23;
      }
      pixel[3] = 0xff;
    }
  }
  return icon;
}

std::vector<WindowConfig> configured_windows() {
  WindowConfig main;
  main.label = std::string(kMainWindowLabel);
  main.document = "index.html";
  main.title = std::string(kProductName);
  main.size = {1080, 760};
  main.min_size = Size{860, 640};
  main.visible = false;
  main.maximized = true;
  main.resizable = true;
  main.decorations = true;
  main.always_on_top = false;
  main.shadow = true;
  // The main interface is large and hidden at first: it starts once the splash is on screen.
  main.load_after_painted = std::string(kSplashWindowLabel);

  WindowConfig splash;
  splash.label = std::string(kSplashWindowLabel);
  splash.document = "splash.html";
  splash.title = std::string(kProductName);
  splash.size = {560, 470};
  splash.visible = true;
  splash.maximized = false;
  splash.resizable = false;
  splash.decorations = false;
  splash.always_on_top = true;
  splash.shadow = false;
  // A small card, still while it waits: drawn without the GPU compositor it keeps no layers nor
  // graphics surfaces in the page process it shares with the hidden main window.
  splash.gpu_compositing = false;
  return {main, splash};
}

Result<AppContext> generated_context(const EmbeddedAssets& assets) {
  AppContext context;
  context.identifier = std::string(kIdentifier);
  context.product_name = std::string(kProductName);
  context.package.name = "zedodavivir";
  context.package.version = TRY(parse_semver(app::program_version()));
  context.package.authors = "OBRELU";
  context.package.description = "Tarvoni local Linux highlight clip generator";
  context.windows = configured_windows();
  context.content_security_policy = content_security_policy();
  // The user's folders may be unknown (no HOME and no XDG variables): the context is still built,
  // without the roots it cannot name, and what really needs a folder fails when it asks for it.
  // Of the cache only the entries the pages show: thumbnails, intro previews and the editor's
  // imported songs and narration voices, which its preview plays (edit caches are
  // added one by one as they are made, a single source file by its own grant). Cached sources,
  // request files and the rest of the cache stay out.
  const auto output_root = app::output_root_dir();
  const auto cache = app::cache_dir();
  const auto data = app::app_data_dir_path();
  if (output_root) context.local_file_scope.push_back(*output_root);
  if (cache) {
    context.local_file_scope.push_back(*cache / "thumbnails");
    context.local_file_scope.push_back(*cache / "edit-intro");
    context.local_file_scope.push_back(*cache / "edit-music");
    // The imported brand logo ("brand-logo.<extension>"), which the configuration page previews;
    // one imported while the program runs is allowed by its import.
    std::error_code error;
    for (std::filesystem::directory_iterator it(*cache, error), end; !error && it != end; it.increment(error)) {
      std::error_code kind_error;
      if (it->path().filename().string().starts_with("brand-logo.") && it->is_regular_file(kind_error))
        context.local_file_scope.push_back(it->path());
    }
  }
  if (output_root) context.open_path_roots.push_back(*output_root);
  if (data) context.open_path_roots.push_back(*data);
  context.deep_link_schemes = {"zedodavivir"};
  context.default_icon = default_window_icon();
  context.assets = &assets;
  return context;
}

}  // namespace tarvoni::context
