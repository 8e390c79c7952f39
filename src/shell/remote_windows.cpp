// Windows that show a remote page (a sign-in page of another site). Each has a web context of its
// own over its own website-data folder, so its cookies, storage and cache never mix with the
// program's pages, and it gets nothing of the program: no host bridge script, no command channel
// (so no command and no shell operation), no page or local-file scheme, no file drop. Its
// navigation stays on http(s) and about:blank; pop-ups are refused. The program reads its
// cookies here, on the main thread, and hands them to the caller only.
#include <libsoup/soup.h>

#include "shell/shell_impl.hpp"
#include "shell/web_cookies.hpp"
#include "shell/web_sandbox.hpp"

namespace tarvoni::shell {

namespace {

std::string missing_window(const std::string& label) { return "window not found: " + label; }

bool is_web_or_blank(std::string_view uri) {
  if (uri == "about:blank") return true;
  for (std::string_view scheme : {"https:", "http:"}) {
    if (uri.size() >= scheme.size() && g_ascii_strncasecmp(uri.data(), scheme.data(), scheme.size()) == 0) return true;
  }
  return false;
}

gboolean on_remote_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && is_web_or_blank(uri)) return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

struct RemoteSignalData {
  Shell::Impl* impl;
  std::string label;
};

void on_remote_destroy(GtkWidget*, gpointer data) {
  auto* d = static_cast<RemoteSignalData*>(data);
  d->impl->forget_window(d->label);
}

void free_remote_data(gpointer data, GClosure*) { delete static_cast<RemoteSignalData*>(data); }

struct CookieQuery {
  std::function<void(Result<std::vector<app::WebCookie>>)> done;
};

void on_cookies(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<CookieQuery> query(static_cast<CookieQuery*>(data));
  GError* error = nullptr;
  GList* list = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
  if (error) {
    std::string message = error->message ? error->message : "cookie query failed";
    g_error_free(error);
    query->done(fail(message));
    return;
  }
  std::vector<app::WebCookie> cookies = web_cookies_from_soup(list);
  g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
  query->done(std::move(cookies));
}

struct ClearRequest {
  std::function<void(Status)> done;
};

void on_cleared(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ClearRequest> request(static_cast<ClearRequest*>(data));
  GError* error = nullptr;
  if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error)) {
    std::string message = error && error->message ? error->message : "clearing the web data failed";
    if (error) g_error_free(error);
    request->done(fail(message));
    return;
  }
  request->done({});
}

}  // namespace

Status Shell::create_remote_window(const app::RemoteWindow& spec) {
  if (impl_->windows.contains(spec.label)) return fail("a window with the label `" + spec.label + "` already exists");
  const std::string data_dir = spec.data_dir.string();
  const std::string cache_dir = (spec.data_dir / "cache").string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                   "base-cache-directory", cache_dir.c_str(), nullptr);
  const std::string cookie_file = (spec.data_dir / "cookies.sqlite").string();
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data),
                                               cookie_file.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // An outside page: its web process runs confined, whatever it exploits.
  enable_web_sandbox(context);

  // Not an application window: it never keeps the program running once the program's own
  // windows are closed.
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, spec.title.c_str());
  if (size_for_screen(window, {spec.width, spec.height, std::nullopt, std::nullopt})) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  g_object_unref(context);  // the view holds it
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_remote_decide_policy), nullptr);
  g_signal_connect_data(window, "destroy", G_CALLBACK(on_remote_destroy), new RemoteSignalData{impl_.get(), spec.label},
                        free_remote_data, GConnectFlags(0));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));

  auto& record = impl_->windows[spec.label];
  record = ShellWindow{spec.label, window, view, nullptr, true};
  record.document_uri = spec.address;
  impl_->watch_page_process(record);
  webkit_web_view_load_uri(view, spec.address.c_str());
  gtk_widget_show(GTK_WIDGET(window));
  return {};
}

void Shell::window_cookies(const std::string& label, const std::string& address,
                           std::function<void(Result<std::vector<app::WebCookie>>)> done) {
  auto* w = impl_->find_window(label);
  if (!w || !w->remote) {
    done(fail(missing_window(label)));
    return;
  }
  WebKitCookieManager* cookies =
      webkit_website_data_manager_get_cookie_manager(webkit_web_view_get_website_data_manager(w->view));
  webkit_cookie_manager_get_cookies(cookies, address.c_str(), nullptr, on_cookies, new CookieQuery{std::move(done)});
}

void Shell::clear_window_data(const std::string& label, std::function<void(Status)> done) {
  auto* w = impl_->find_window(label);
  if (!w || !w->remote) {
    done(fail(missing_window(label)));
    return;
  }
  webkit_website_data_manager_clear(webkit_web_view_get_website_data_manager(w->view), WEBKIT_WEBSITE_DATA_ALL, 0,
                                    nullptr, on_cleared, new ClearRequest{std::move(done)});
}

Status Shell::navigate_window(const std::string& label, const std::string& address) {
  auto* w = impl_->find_window(label);
  if (!w || !w->remote) return fail(missing_window(label));
  webkit_web_view_load_uri(w->view, address.c_str());
  return {};
}

}  // namespace tarvoni::shell
