#include "platform/linux/shell_scheme.h"

#include <gio/gio.h>

#include <string>

#include "assets/assets.h"

namespace kv::platform::gtk {
namespace {

constexpr std::string_view kScheme = "kv";
constexpr std::string_view kOrigin = "kv://app";

void answer(WebKitURISchemeRequest* request, gpointer) {
  const gchar* uri = webkit_uri_scheme_request_get_uri(request);
  const gchar* path = webkit_uri_scheme_request_get_path(request);
  const assets::Asset* asset = IsPageURI(uri ? uri : "") && path ? assets::FindAsset(path) : nullptr;
  if (!asset) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", uri ? uri : "");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The bytes live in the executable for the whole run.
  GInputStream* stream = g_memory_input_stream_new_from_data(asset->data.data(), static_cast<gssize>(asset->data.size()), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->data.size()));
  const std::string_view mime = asset->mime.substr(0, asset->mime.find(';'));
  webkit_uri_scheme_response_set_content_type(response, std::string(mime).c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

WebKitWebContext* NewWebContext(const std::filesystem::path& dataDir) {
  WebKitWebContext* context = nullptr;
  if (dataDir.empty()) {
    context = webkit_web_context_new();
  } else {
    const std::string base = (dataDir / "data").string();
    const std::string cache = (dataDir / "cache").string();
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", base.c_str(),
                                                                     "base-cache-directory", cache.c_str(), nullptr);
    context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
  }
  const std::string scheme(kScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  return context;
}

std::string PageURI(std::string_view appPath) {
  if (!appPath.starts_with('/')) return std::string(kOrigin) + "/";
  return std::string(kOrigin) + std::string(appPath);
}

bool IsPageURI(std::string_view uri) { return uri == kOrigin || uri.starts_with(std::string(kOrigin) + "/"); }

}  // namespace kv::platform::gtk
