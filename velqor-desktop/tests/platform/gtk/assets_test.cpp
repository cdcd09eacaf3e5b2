#include "platform/gtk/assets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/gtk/drop.h"

namespace velqor::desktop {
namespace {

namespace fs = std::filesystem;

// The page files as the build embeds them (the build fills in its settings).
const fs::path kPageFolder = VELQOR_UI_STAGED_DIR;

std::string page_file(const std::string& name) {
  std::ifstream in(kPageFolder / name, std::ios::binary);
  // Reads the whole file as binary. A missing file gives an empty string.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ServeUiAsset, PathsFoundWithTheirTypeAndBytes) {
  struct Case {
    std::string uri;
    std::string file;
    std::string type;
  };
  // An empty path or "/" gives index.html, a doubled slash is accepted, and the query and fragment
  // are dropped before lookup.
  const Case cases[] = {
      {"app://ui", "index.html", "text/html; charset=utf-8"},
      {"app://ui/", "index.html", "text/html; charset=utf-8"},
      {"app://ui/index.html", "index.html", "text/html; charset=utf-8"},
      {"app://ui//app.js", "app.js", "text/javascript; charset=utf-8"},
      {"app://ui/app.js?v=2", "app.js", "text/javascript; charset=utf-8"},
      {"app://ui/app.js#top", "app.js", "text/javascript; charset=utf-8"},
      {"app://ui/?x=1", "index.html", "text/html; charset=utf-8"},
  };
  for (const Case& c : cases) {
    const AssetResponse response = serve_ui_asset(c.uri);
    EXPECT_EQ(response.status, 200) << c.uri;
    EXPECT_EQ(response.content_type, std::optional<std::string_view>(c.type)) << c.uri;
    EXPECT_EQ(response.body, page_file(c.file)) << c.uri;
  }
}

TEST(ServeUiAsset, OtherPathsAreNotFound) {
  // Matching is exact and case-sensitive. Percent escapes are not decoded, dot segments are not
  // resolved, and folder paths and trailing slashes are refused.
  for (const std::string uri :
       {"app://ui/App.js", "app://ui/assets/", "app://ui/assets", "app://ui/INDEX.HTML",
        "app://ui/../index.html", "app://ui/index.html/", "app://ui/bridge_init.js",
        "app://ui/ui/index.html", "app://ui/%61pp.js"}) {
    const AssetResponse response = serve_ui_asset(uri);
    EXPECT_EQ(response.status, 404) << uri;
    EXPECT_EQ(response.content_type, std::nullopt) << uri;
    EXPECT_EQ(response.body, "not found") << uri;
  }
}

TEST(GuardNavigation, OnlyThePagesOwnOrigin) {
  for (const std::string url :
       {"app://ui", "app://ui/", "app://ui/index.html", "app://ui/index.html#help", "http://app.ui",
        "http://app.ui/index.html", "https://app.ui", "https://app.ui/app.js"}) {
    EXPECT_TRUE(guard_navigation(url)) << url;
  }
  for (const std::string url :
       {"", "app://uix", "app://ui.evil/", "app://ui.evil", "https://app.ui@evil.com/",
        "https://app.ui.evil.com/", "http://app.uix/", "file:///etc/passwd", "APP://ui/",
        "app://UI/", "https://example.com/", "about:blank", "javascript:alert(1)", " app://ui/"}) {
    EXPECT_FALSE(guard_navigation(url)) << url;
  }
}

TEST(PathsFromUriList, LocalFilesOnlyWithEscapesDecoded) {
  // Comment lines and URIs that are not file URIs are skipped. Lines end in CRLF, and percent
  // escapes are decoded into the path bytes.
  const std::string list =
      "# dragged from the file manager\r\n"
      "file:///home/u/%E7%AC%AC2%E7%AB%A0.docx\r\n"
      "https://example.com/a.docx\r\n"
      "file:///home/u/with%20blank.docx\r\n"
      "mailto:a@b.c\r\n"
      "file:///home/u/%E6%8A%80%E6%9C%AF%E6%A0%87\r\n";
  const std::vector<fs::path> expected{"/home/u/第2章.docx", "/home/u/with blank.docx",
                                       "/home/u/技术标"};
  EXPECT_EQ(paths_from_uri_list(list), expected);
  // Empty input, or input with no file URI, gives an empty list.
  EXPECT_TRUE(paths_from_uri_list("").empty());
  EXPECT_TRUE(paths_from_uri_list("https://example.com/\n").empty());
}

}  // namespace
}  // namespace velqor::desktop
