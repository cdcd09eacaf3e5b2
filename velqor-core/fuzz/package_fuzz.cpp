// libFuzzer target: every input is opened as a package (the ZIP reader's limits and entry names
// over arbitrary bytes), its standard parts collected and every part read back.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "loader/package.h"
#include "loader/parts.h"
#include "text/pystr.h"

namespace {

[[noreturn]] void broken(const char* property, std::string_view name = {}) {
  std::fprintf(stderr, "broken property: %s %.*s\n", property, static_cast<int>(name.size()),
               name.data());
  std::abort();
}

// Properties of a part name the package index hands out.
void check_part_name(std::string_view name) {
  if (name.empty()) broken("empty part name");
  if (name.front() == '/') broken("part name with a leading slash", name);
  if (name.find('\\') != std::string_view::npos) broken("part name with a backslash", name);
  if (name.find('\0') != std::string_view::npos) broken("part name with a NUL", name);
  if (velqor::normalize_part_path(name) != name) broken("part name not normalised", name);
  if (name == ".." || name.starts_with("../")) broken("part name leaving the root", name);
  if (!velqor::is_valid_utf8(name)) broken("part name not UTF-8", name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The reader opens files, as the program does: the input becomes an unnamed file in memory.
  const int fd = memfd_create("package", MFD_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = write(fd, data + written, size - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  velqor::Result<velqor::DocxPackage> package = velqor::open_docx_package(path);
  close(fd);
  if (!package) {
    if (package.error().empty()) broken("a refusal without a message");
    return 0;
  }
  for (const auto& entry : package->part_index) {
    check_part_name(entry.first);
    velqor::Result<std::string> bytes = velqor::read_part_bytes(*package, entry.first);
    if (bytes && bytes->size() > package->limits.max_entry_bytes) {
      broken("a part larger than the entry limit", entry.first);
    }
    if (!bytes && bytes.error().empty()) broken("a read failure without a message", entry.first);
  }
  velqor::Result<velqor::DocumentParts> parts = velqor::collect_standard_parts(*package);
  if (!parts && parts.error().empty()) broken("a parts failure without a message");
  return 0;
}
