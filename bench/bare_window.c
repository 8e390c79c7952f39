/* The baseline for the benchmarks: a bare WebKitGTK window showing a document of a built
 * interface folder through a custom scheme, with a script message handler that answers at once.
 * Drivable by WebKitWebDriver (--automation). Usage: bare_window [--automation] <dist> <document> */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <stdio.h>
#include <string.h>

static const char* dist_dir;
static WebKitWebView* view;

static void on_request(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  const char* path = webkit_uri_scheme_request_get_path(request);
  char* file_path = g_build_filename(dist_dir, path, NULL);
  GFile* file = g_file_new_for_path(file_path);
  GError* error = NULL;
  GFileInputStream* stream = g_file_read(file, NULL, &error);
  if (!stream) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  } else {
    const char* type = g_str_has_suffix(path, ".html")  ? "text/html"
                       : g_str_has_suffix(path, ".js")  ? "text/javascript"
                       : g_str_has_suffix(path, ".css") ? "text/css"
                       : g_str_has_suffix(path, ".svg") ? "image/svg+xml"
                                                        : "application/octet-stream";
    GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_SIZE, 0, NULL, NULL);
    webkit_uri_scheme_request_finish(request, G_INPUT_STREAM(stream), info ? g_file_info_get_size(info) : -1, type);
    if (info) g_object_unref(info);
    g_object_unref(stream);
  }
  g_object_unref(file);
  g_free(file_path);
}

static gboolean on_message(WebKitUserContentManager* m, JSCValue* value, WebKitScriptMessageReply* reply, gpointer d) {
  (void)m;
  (void)d;
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "{\"ok\":true,\"value\":\"2.0.3\"}");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

/* --measure-startup: print "painted" at the first frame after the document has loaded, then end. */
static gboolean on_first_frame(GtkWidget* w, GdkFrameClock* c, gpointer d) {
  (void)w;
  (void)c;
  (void)d;
  printf("painted\n");
  fflush(stdout);
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

/* --measure-roundtrip <script>: runs the page-side timing loop given as an async function body
 * once the document has loaded and prints its result. */
static const char* roundtrip_script;

static void on_roundtrip_done(GObject* source, GAsyncResult* result, gpointer d) {
  (void)d;
  GError* error = NULL;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value) {
    char* text = jsc_value_to_string(value);
    printf("roundtrip %s\n", text);
    g_free(text);
    g_object_unref(value);
  } else {
    printf("roundtrip error %s\n", error->message);
    g_error_free(error);
  }
  fflush(stdout);
  gtk_main_quit();
}

static void on_load_changed(WebKitWebView* v, WebKitLoadEvent event, gpointer d) {
  (void)d;
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (roundtrip_script) {
    webkit_web_view_call_async_javascript_function(v, roundtrip_script, -1, NULL, NULL, NULL, NULL, on_roundtrip_done,
                                                   NULL);
  } else {
    gtk_widget_add_tick_callback(GTK_WIDGET(v), on_first_frame, NULL, NULL);
  }
}

static WebKitWebView* on_create_web_view(WebKitAutomationSession* s, gpointer d) {
  (void)s;
  (void)d;
  return view;
}

static void on_automation_started(WebKitWebContext* c, WebKitAutomationSession* session, gpointer d) {
  (void)c;
  (void)d;
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "bare");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), NULL);
}

int main(int argc, char** argv) {
  gboolean automation = argc > 1 && strcmp(argv[1], "--automation") == 0;
  gboolean measure =
      argc > 1 && (strcmp(argv[1], "--measure-startup") == 0 || strcmp(argv[1], "--measure-roundtrip") == 0);
  if (argc > 4 && strcmp(argv[1], "--measure-roundtrip") == 0) roundtrip_script = argv[4];
  if (measure) automation = TRUE; /* same argument positions; automation itself stays off */
  if (argc < 3 + automation) return 2;
  dist_dir = argv[1 + automation];
  const char* document = argv[2 + automation];
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "bare", on_request, NULL, NULL);
  if (automation && !measure) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), NULL);
  }
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare", NULL);
  g_signal_connect(content, "script-message-with-reply-received::bare", G_CALLBACK(on_message), NULL);
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                      "is-controlled-by-automation", automation && !measure, NULL));
  if (measure) g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 560, 470);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  char* uri = g_strdup_printf("bare://localhost/%s", document);
  webkit_web_view_load_uri(view, uri);
  g_free(uri);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
