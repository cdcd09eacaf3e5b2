#include "platform/gtk/assets.h"

#include <array>

namespace velqor {
// Generated at build time from the page folder.
std::optional<std::string_view> embedded_ui_asset(std::string_view name);
}  // namespace velqor

namespace velqor::desktop {

namespace {

struct AssetType {
  std::string_view path;
  std::string_view mime;
};

// UI_ASSETS: every file the page may ask for and how it is sent. A listed file that the build
// does not carry is answered like any unknown path.
constexpr std::array<AssetType, 17> UI_ASSETS{{
    {"index.html", "text/html; charset=utf-8"},
    {"app.js", "text/javascript; charset=utf-8"},
    {"app.css", "text/css; charset=utf-8"},
    {"icons.js", "text/javascript; charset=utf-8"},
    {"ribbon.js", "text/javascript; charset=utf-8"},
    {"support.js", "text/javascript; charset=utf-8"},
    {"assets/ovk-qr.jpg", "image/jpeg"},
    {"ribbon.css", "text/css; charset=utf-8"},
    // The page's design tokens, and its modules beside app.js and ribbon.js.
    {"tokens.css", "text/css; charset=utf-8"},
    {"ribbon_tables.js", "text/javascript; charset=utf-8"},
    {"rule_names.js", "text/javascript; charset=utf-8"},
    {"ribbon_model.js", "text/javascript; charset=utf-8"},
    {"ribbon_schemes.js", "text/javascript; charset=utf-8"},
    {"page.js", "text/javascript; charset=utf-8"},
    {"documents.js", "text/javascript; charset=utf-8"},
    {"runner.js", "text/javascript; charset=utf-8"},
    {"result_view.js", "text/javascript; charset=utf-8"},
}};

constexpr std::string_view kNotFound = "not found";

// The path part of a URI: after "scheme://host", before any "?" or "#".
std::string_view uri_path(std::string_view uri) {
  const auto scheme_end = uri.find("://");
  if (scheme_end != std::string_view::npos) {
    uri.remove_prefix(scheme_end + 3);
    const auto host_end = uri.find_first_of("/?#");
    uri.remove_prefix(host_end == std::string_view::npos ? uri.size() : host_end);
  }
  const auto query = uri.find_first_of("?#");
  if (query != std::string_view::npos) uri = uri.substr(0, query);
  return uri;
}

}  // namespace

std::optional<EmbeddedAsset> find_ui_asset(std::string_view path) {
  for (const AssetType& type : UI_ASSETS) {
    if (type.path != path) continue;
    const auto body = embedded_ui_asset(path);
    if (!body) return std::nullopt;
    return EmbeddedAsset{type.path, type.mime, *body};
  }
  return std::nullopt;
}

AssetResponse serve_ui_asset(std::string_view uri) {
  std::string_view path = uri_path(uri);
  const auto first = path.find_first_not_of('/');
  path.remove_prefix(first == std::string_view::npos ? path.size() : first);
  if (path.empty()) path = "index.html";
  const auto asset = find_ui_asset(path);
  if (!asset) return AssetResponse{404, std::nullopt, kNotFound};
  return AssetResponse{200, asset->mime, asset->body};
}

bool guard_navigation(std::string_view url) {
  for (const std::string_view origin : {"app://ui", "http://app.ui", "https://app.ui"}) {
    if (!url.starts_with(origin)) continue;
    const std::string_view rest = url.substr(origin.size());
    if (rest.empty() || rest.front() == '/') return true;
  }
  return false;
}

}  // namespace velqor::desktop
