// The page scheme: the embedded interface files, every HTML document with the content security
// policy. A path that is not in the table falls back to path + ".html", path + "/index.html" and
// then the main document.
#include "core/url.hpp"
#include "shell/csp_meta.hpp"
#include "shell/csp_sources.hpp"
#include "shell/schemes.hpp"
#include "shell/scheme_response.hpp"
#include "shell/shell_impl.hpp"

namespace tarvoni::shell {

namespace {

std::optional<std::pair<std::string, EmbeddedFile>> find_document(const ShellConfig& config, std::string path) {
  if (!config.embedded_file) return std::nullopt;
  if (path.empty() || path == "/") path = "/index.html";
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  for (const std::string& candidate : {path, trimmed + ".html", trimmed + "/index.html", std::string("/index.html")}) {
    if (auto file = config.embedded_file(candidate)) return std::pair{candidate, std::move(*file)};
  }
  return std::nullopt;
}

void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<Shell::Impl*>(data);
  const gchar* raw_path = webkit_uri_scheme_request_get_path(request);
  auto found = find_document(impl->config, percent_decode(raw_path ? raw_path : "/"));
  if (!found) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto& [path, file] = *found;
  std::string type = file.content_type.empty() ? content_type_for(path) : file.content_type;
  HeaderList headers;
  std::string body = std::move(file.bytes);
  if (type.starts_with("text/html") && !impl->config.content_security_policy.empty()) {
    std::string policy = impl->config.content_security_policy;
    // Local files come from the local-file server, whose port is only known now.
    if (impl->file_server) policy = with_source(policy, {"img-src", "media-src"}, impl->file_server->origin());
    headers.emplace_back("Content-Security-Policy", policy);
    body = with_csp_meta(body, policy);
  }
  respond_with_bytes(request, 200, "OK", type, std::move(body), headers);
}

}  // namespace

void register_local_file_scheme(Shell::Impl& impl);

void Shell::Impl::register_schemes() {
  webkit_web_context_register_uri_scheme(context, std::string(kPageScheme).c_str(), on_page_request, this, nullptr);
  register_local_file_scheme(*this);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (std::string_view scheme : {kPageScheme, kLocalFileScheme}) {
    std::string name(scheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  }
}

}  // namespace tarvoni::shell
