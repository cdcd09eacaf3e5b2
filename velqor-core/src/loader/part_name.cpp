/*
 * Builds part names and the paths they come from. The constructor strips leading slashes, and
 * normalize_part_path collapses "." and ".." pieces by text alone. The two relationship helpers
 * derive a source's relationships part name and resolve a Target against the source's folder,
 * normalising a relative result the same way.
 */
#include "loader/part_name.h"

#include <vector>

namespace velqor {

PartName::PartName(std::string_view name) {
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  text_ = name;
}

std::string normalize_part_path(std::string_view path) {
  if (path.empty()) return ".";
  std::size_t slashes = 0;
  while (slashes < path.size() && path[slashes] == '/') ++slashes;
  // Two leading slashes are kept as "//", while one, or three and more, collapse to "/": "///a"
  // gives "/a", "//a" stays "//a".
  std::string_view prefix = slashes == 0 ? "" : (slashes == 2 ? "//" : "/");
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // The <= lets the piece after the last "/" be read; start then passes the size and the loop
  // ends.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view piece = path.substr(start, end - start);
    start = end + 1;
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      // A ".." that cannot cancel anything is kept: at the start of a relative path, or after
      // another kept "..". Under a leading slash it is dropped, so "/../a" gives "/a" while "../a"
      // stays.
      if ((pieces.empty() && prefix.empty()) || (!pieces.empty() && pieces.back() == "..")) {
        pieces.push_back(piece);
      } else if (!pieces.empty()) {
        pieces.pop_back();
      }
      continue;
    }
    pieces.push_back(piece);
  }
  std::string out(prefix);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(pieces[i]);
  }
  return out.empty() ? "." : out;
}

PartName rels_part_name(const PartName& source) {
  const std::string_view name = source;
  if (name.empty()) return PartName("_rels/.rels");
  std::size_t slash = name.rfind('/');
  // A root-level source has its relationships under the root's _rels folder: "a.xml" gives
  // "_rels/a.xml.rels".
  if (slash == std::string_view::npos) return PartName("_rels/" + std::string(name) + ".rels");
  return PartName(std::string(name.substr(0, slash)) + "/_rels/" +
                  std::string(name.substr(slash + 1)) + ".rels");
}

PartName resolve_rel_target(const PartName& source, std::string_view target) {
  // A package-absolute target skips normalisation: the constructor only strips the slashes, so
  // "/word/../x.xml" keeps its "..".
  if (!target.empty() && target.front() == '/') return PartName(target);
  const std::string_view name = source;
  std::size_t slash = name.rfind('/');
  std::string_view folder =
      slash == std::string_view::npos ? std::string_view() : name.substr(0, slash);
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  std::string joined =
      folder.empty() ? std::string(target) : std::string(folder) + "/" + std::string(target);
  return PartName(normalize_part_path(joined));
}

}  // namespace velqor
