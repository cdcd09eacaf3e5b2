// Commented copies of real-world documents open in LibreOffice with their comments.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "docx_builder.h"
#include "findings/summary.h"
#include "loader/package.h"
#include "loader/parts.h"
#include "model/walker.h"
#include "report/annotate.h"
#include "report_test_util.h"

// Declared here so that posix_spawnp can hand the test's own environment, PATH included, to the
// child it starts.
extern char** environ;

namespace velqor {
namespace {

namespace fs = std::filesystem;

// Documents of the corpus with different shapes: existing comments, a main part that is not
// word/document.xml, directory entries and other prefixes, tables, notes.
const char* const kCorpusDocuments[] = {
    "pandoc/test_docx_comments.docx",      "pandoc/test_docx_alternate_document_path.docx",
    "pandoc/test_docx_ns0-reference.docx", "pandoc/test_docx_golden_tables.docx",
    "pandoc/test_docx_notes.docx",
};
// Seconds a conversion may take before the test gives up on it.
constexpr const char* kConversionTimeout = "180";

// The full path of a program on PATH, or empty.
std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  // With PATH unset, the search falls back to /usr/bin and /bin.
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // The `<=` also visits the piece after a trailing colon. An empty entry, as in "a::b", leaves
  // just the bare name, which access then checks against the working directory.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    // The first executable match wins, so the PATH order decides between two copies of the
    // program.
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

// Runs a program with these arguments (no shell), its output discarded; its exit status or -1.
int run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // posix_spawnp takes non-const char pointers. The strings stay alive because `args` outlives the
  // call.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both stdout and stderr go to /dev/null, so LibreOffice's messages never reach the test log.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Each failure becomes -1: a spawn error, a failed wait, or a child killed by a signal. A run
  // that exceeds timeout's limit ends with timeout's own nonzero status instead.
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One annotated copy of a corpus document, with the texts that must survive conversion.
struct Prepared {
  fs::path copy;
  std::vector<std::string> tokens;  // texts that must appear in the converted document
};

TEST(LibreOffice, CommentedCorpusCopiesOpenWithTheirComments) {
  const fs::path corpus = VELQOR_CORPUS_DIR;
  if (corpus.empty() || !fs::is_directory(corpus)) GTEST_SKIP() << "corpus absent";
  const std::string soffice = find_program("soffice");
  if (soffice.empty()) GTEST_SKIP() << "soffice absent";

  testdocx::TempDir dir;
  const fs::path copies = fs::path(dir.path()) / "copies";
  const fs::path converted = fs::path(dir.path()) / "odt";
  std::vector<Prepared> prepared;
  for (std::size_t d = 0; d < std::size(kCorpusDocuments); ++d) {
    const fs::path source = corpus / kCorpusDocuments[d];
    if (!fs::exists(source)) continue;
    Result<DocxPackage> package = open_docx_package(source.string());
    ASSERT_TRUE(package.ok()) << package.error();
    Result<DocumentParts> parts = collect_standard_parts(*package);
    ASSERT_TRUE(parts.ok()) << parts.error();
    Result<std::vector<Paragraph>> body =
        walk_story(*parts, "document", parts->main, paragraph_heading_level);
    ASSERT_TRUE(body.ok()) << body.error();
    // A non-empty body is required because `count - 1` would wrap around when count is zero.
    ASSERT_FALSE(body->empty()) << source;

    Prepared p;
    // The index `d` keeps each copy's name, and so its .odt name, distinct.
    p.copy = copies / ("doc" + std::to_string(d) + "-带批注.docx");
    std::vector<Finding> findings;
    const std::uint32_t count = static_cast<std::uint32_t>(body->size());
    // The anchors are the first, middle and last paragraphs: count 7 gives 0, 3 and 6. A
    // one-paragraph body gives 0 three times.
    for (std::uint32_t index : {0u, count / 2, count - 1}) {
      p.tokens.push_back("VQ" + std::to_string(d) + "P" + std::to_string(index) + "号批注");
      findings.push_back(reporttest::make_finding("document", index, "rule" + std::to_string(index),
                                                  p.tokens.back() + " <&> \"引号\""));
    }
    p.tokens.push_back("VQ" + std::to_string(d) + "页眉问题");
    findings.push_back(reporttest::make_finding("header1", 0, "h", p.tokens.back()));
    FindingSummary summary = summarize_findings(findings, 0);
    std::vector<Finding> anchored;
    const SortedFindings sorted = summary.sorted(findings);
    // `summary.anchored` indexes into the sorted list, so only the findings it keeps are passed
    // on, in sorted order.
    for (std::size_t i : summary.anchored) anchored.push_back(sorted[i]);
    AnnotateSource who{std::nullopt, source, "检查 & \"工具\"", "JC"};
    Result<AnnotateOutcome> outcome =
        annotate_document(who, *parts, anchored, p.copy, overview_context(summary, findings, 0));
    ASSERT_TRUE(outcome.ok()) << source << ": " << outcome.error();
    prepared.push_back(std::move(p));
  }
  ASSERT_FALSE(prepared.empty());

  // `timeout` limits the whole conversion. The UserInstallation option points LibreOffice at a new
  // profile inside the temporary directory, and a single call converts every copy.
  std::vector<std::string> args = {
      "timeout",      kConversionTimeout,
      soffice,        "-env:UserInstallation=file://" + dir.path() + "/profile",
      "--headless",   "--norestore",
      "--convert-to", "odt",
      "--outdir",     converted.string()};
  for (const Prepared& p : prepared) args.push_back(p.copy.string());
  ASSERT_EQ(run(args), 0);

  for (const Prepared& p : prepared) {
    // Each output is expected under the copy's stem with .odt, inside the output directory.
    const fs::path odt = converted / p.copy.filename().replace_extension(".odt");
    ASSERT_TRUE(fs::exists(odt)) << odt;
    const auto entries = reporttest::read_archive(odt.string());
    const reporttest::ReadEntry* content = reporttest::find_entry(entries, "content.xml");
    ASSERT_NE(content, nullptr);
    // content.xml must hold at least two annotations, and every token must appear somewhere in it.
    EXPECT_GE(reporttest::count_of(content->data, "<office:annotation"), 2u) << odt;
    for (const std::string& token : p.tokens) {
      EXPECT_NE(content->data.find(token), std::string::npos) << token << " in " << odt;
    }
  }
}

}  // namespace
}  // namespace velqor
