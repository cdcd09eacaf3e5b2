// Files for the tests: a file's bytes, the names in a folder, and the .docx files of the corpus.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace velqor::testdocx {

// The whole file; empty when it cannot be read.
inline std::string read_file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names in a folder, sorted; none when the folder does not exist. For checking what a run
// left behind.
inline std::vector<std::string> folder_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  if (!std::filesystem::exists(folder, ec)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

#ifdef VELQOR_CORPUS_DIR
// The .docx files below the corpus folder of the build (VELQOR_CORPUS_DIR), sorted; none when no
// such folder is configured, and a test over the corpus is then skipped.
inline std::optional<std::vector<std::filesystem::path>> corpus_docx_files() {
  const std::filesystem::path root = VELQOR_CORPUS_DIR;
  std::error_code ec;
  if (root.empty() || !std::filesystem::is_directory(root, ec)) return std::nullopt;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec)) {
    if (entry.is_regular_file() && entry.path().extension() == ".docx") {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}
#endif

}  // namespace velqor::testdocx
