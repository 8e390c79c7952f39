/*
 * Translates the application context into the configuration the shell is built from: values are
 * carried over, window sizes are converted to int, and two callbacks are made, one serving
 * embedded files and one checking operations. The file callback keeps the raw pointer to the
 * context's assets, so these must outlive the configuration. A data or cache folder that cannot be
 * found leaves its field at the default.
 */
#include "program/shell_config_from_context.hpp"

#include "app/folders.hpp"
#include "platform/known_folders.hpp"
#include "context/window_grant.hpp"

namespace tarvoni::program {

namespace {

// The link names the running executable whatever the working folder is. If it cannot be read, the
// working folder stands in, and if that fails too the result is an empty path.
std::filesystem::path program_folder() {
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::current_path(error) : exe.parent_path();
}

}  // namespace

shell::ShellConfig shell_config_from_context(const context::AppContext& ctx) {
  shell::ShellConfig config;
  config.identifier = ctx.identifier;
  config.product_name = ctx.product_name;
  config.version = ctx.package.version.to_string();
  for (const auto& w : ctx.windows) {
    shell::WindowSpec spec;
    spec.label = w.label;
    spec.title = w.title;
    spec.document = w.document;
    spec.width = static_cast<int>(w.size.width);
    spec.height = static_cast<int>(w.size.height);
    // Without a minimum size both fields keep the defaults of WindowSpec.
    if (w.min_size) {
      spec.min_width = static_cast<int>(w.min_size->width);
      spec.min_height = static_cast<int>(w.min_size->height);
    }
    spec.visible = w.visible;
    spec.maximized = w.maximized;
    spec.resizable = w.resizable;
    spec.decorations = w.decorations;
    spec.always_on_top = w.always_on_top;
    spec.centered = w.centered;
    spec.dark = w.dark_theme;
    spec.load_after_painted = w.load_after_painted;
    spec.gpu_compositing = w.gpu_compositing;
    config.windows.push_back(std::move(spec));
  }
  const context::EmbeddedAssets* assets = ctx.assets;
  // The assets take part in the policy when there are some; without them the context's policy is
  // used as it stands.
  config.content_security_policy = assets
                                       ? context::document_content_security_policy(ctx.content_security_policy, *assets)
                                       : ctx.content_security_policy;
  config.local_file_scope = ctx.local_file_scope;
  config.deep_link_schemes = ctx.deep_link_schemes;
  config.embedded_file = [assets](std::string_view path) -> std::optional<shell::EmbeddedFile> {
    if (!assets) return std::nullopt;
    auto served = context::serve_embedded(*assets, path);
    if (!served) return std::nullopt;
    return shell::EmbeddedFile{std::move(served->bytes), std::move(served->content_type)};
  };
  // The operation check carries its own copy of this value instead of a reference to ctx.
  auto open_path_roots = ctx.open_path_roots;
  config.check_operation = [open_path_roots](std::string_view operation, std::string_view label, bool own_document,
                                             const Json& args) -> Status {
    // The general check comes first and a refusal ends the call here, so the URL and path checks
    // below can only narrow what it allows.
    TRY_STATUS(context::check_shell_operation(operation, label, own_document));
    if (operation == "plugin:opener|open_url") {
      auto url = args.find("url");
      // A url that is missing or not a string is checked as an empty string, so a malformed call
      // still gets its answer from the check instead of slipping past it.
      return context::check_open_url(url != args.end() && url->is_string() ? url->get<std::string>() : "");
    }
    if (operation == "plugin:opener|open_path") {
      auto path = args.find("path");
      return context::check_open_path(path != args.end() && path->is_string() ? path->get<std::string>() : "",
                                      open_path_roots);
    }
    return {};
  };
  // Only an icon of exactly 16 by 16 is taken over; one of 32 by 32, for example, leaves icon_rgba
  // at its default.
  if (ctx.default_icon.width == 16 && ctx.default_icon.height == 16) config.icon_rgba = ctx.default_icon.rgba;
  // Web storage (shared by every window) lives in the data folder; the web cache stays out of
  // the program's "cache" folder, which belongs to the local-file scope.
  if (auto data = app::app_data_dir_path()) config.website_data_dir = *data / "webview";
  if (auto cache = platform::cache_dir()) config.website_cache_dir = *cache / app::kAppIdentifier / "webview";
  config.resource_dir = program_folder();
  return config;
}

}  // namespace tarvoni::program
