// The page files the web view is served from memory under the `app` scheme, and the rule that
// keeps the web view inside them.
#pragma once

#include <optional>
#include <string_view>

namespace velqor::desktop {

inline constexpr std::string_view kUiScheme = "app";
inline constexpr std::string_view kStartUrl = "app://ui/index.html";

// One embedded page file: its path below the page folder, its Content-Type and its bytes.
struct EmbeddedAsset {
  std::string_view path;
  std::string_view mime;
  std::string_view body;
};

// The page file at exactly `path` (case-sensitive; "assets/" is the only folder); none when the
// program carries no such file.
std::optional<EmbeddedAsset> find_ui_asset(std::string_view path);

// What the `app` scheme answers: 200 with a Content-Type, or 404 "not found" without one.
struct AssetResponse {
  int status = 404;
  std::optional<std::string_view> content_type;
  std::string_view body;
};

// The answer to a request for `uri`: its path without scheme, host, query or fragment, with every
// leading slash removed; an empty path means index.html.
AssetResponse serve_ui_asset(std::string_view uri);

// True when the web view may go to `url`: the page's own origin ("app://ui", or "http://app.ui"
// and "https://app.ui" where a web view presents the scheme that way), alone or followed by "/".
// Byte-wise and case-sensitive, so "app://uix" and "https://app.ui@evil.com/" are refused.
bool guard_navigation(std::string_view url);

}  // namespace velqor::desktop
