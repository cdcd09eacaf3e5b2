// The identity check group (身份痕迹), its sub-checks and what they share. Each sub-check appends
// its findings to the group's list in the order it makes them; group.cpp runs them in their order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/common/context.h"
#include "checks/common/patterns.h"
#include "model/walker.h"
#include "result.h"

namespace velqor {

// The group function (id identity, 身份痕迹): the sub-checks below in their order, each behind
// its own switch of the rule set's identity section. Fails only when a part it needs cannot be
// read or parsed, or the pictures of a paragraph cannot be located.
FindingsResult check_identity(const CheckContext& context);

}  // namespace velqor

namespace velqor::identity {

// What a sub-check that reads parts returns: nothing, or the error that ends the group.
using StepResult = Result<void, RunError>;

// The elements of every story part (each part once, in story order) that may carry an author:
// comments, tracked changes (records_revision) and range starts, of any namespace. Found on the
// first call, for the two sub-checks that look at them; the walk stops at the first story part
// that cannot be read or parsed, whose error every call then returns.
class AuthoredElements {
 public:
  explicit AuthoredElements(const CheckContext& context) : context_(context) {}
  Result<const std::vector<XmlNode>*, RunError> get();

 private:
  const CheckContext& context_;
  bool walked_ = false;
  std::vector<XmlNode> elements_;
  std::optional<RunError> failure_;
};

// ---- Sub-checks, in run order ---------------------------------------------------------------

// Identifying values in the core, extended and custom properties parts.
StepResult check_doc_properties(const CheckContext& context, std::vector<Finding>& out);

// The keyword list: blacklist entries stripped, blank ones dropped, duplicates kept.
std::vector<std::string> keyword_list(const std::vector<std::string>& blacklist);

// Keywords, then identifying number patterns, in every non-blank paragraph of every story.
StepResult scan_paragraphs(const CheckContext& context, const std::vector<std::string>& keywords,
                           std::vector<Finding>& out);

// Keywords, the telephone, e-mail and web-address patterns and local paths where a reader finds
// them outside the paragraph text: VML watermark and WordArt text, SmartArt and chart text,
// picture alt texts, hyperlink targets (HYPERLINK fields included) and the files of linked
// pictures, linked objects and subdocuments of each paragraph; custom properties, the people
// part, revision and comment authors, the attached template's path, the mail-merge data source,
// the hyperlink base and the customXml data stores of the package. Each finding names its place.
StepResult scan_places(const CheckContext& context, const std::vector<std::string>& keywords,
                       AuthoredElements& authored, std::vector<Finding>& out);

// Place names in address phrases and province-plus-city names of the body, minus the allow-list.
StepResult check_place_names(const CheckContext& context,
                             const std::vector<std::string>& allow_list, std::vector<Finding>& out);

// Unaccepted revisions of every kind in every story, with their authors.
StepResult check_revisions(const CheckContext& context, AuthoredElements& authored,
                           std::vector<Finding>& out);

// Comments left in the comments part.
StepResult check_comments(const CheckContext& context, std::vector<Finding>& out);

// Local file paths inside field instructions.
StepResult check_field_paths(const CheckContext& context, std::vector<Finding>& out);

// Long body passages that also stand in another document.
StepResult check_cross_document(const CheckContext& context, std::string_view cross_check_with,
                                std::vector<Finding>& out);

// Identifying EXIF fields of pictures and the count of pictures to look through.
StepResult check_pictures(const CheckContext& context, std::vector<Finding>& out);

// ---- Shared by the sub-checks ---------------------------------------------------------------

// The pattern of search_local_path, for the sub-checks to learn once that it compiles.
const LinearPattern& local_path_pattern();

// The first local path at or after byte `start` (the text's start, or the end of an earlier
// match): a drive path (C:\… or C:/…, with no letter or digit before its drive letter), a macOS
// home folder, a classic Mac path into a home folder (Macintosh HD:Users:jkr:…, from its volume's
// name, which may hold spaces) or a network share, up to white space or a double quote (straight,
// curly or full-width). None inside a web address (http://host/…, www.host/…, host.cn/…): a folder
// of a server is none of the author's computer. A web address ends at the first character no
// address holds (a quote, a backslash, white space, Chinese punctuation, a Han character glued to
// an ASCII letter or digit; a host or folder named in Chinese is the address's own), at a drive
// path written with a backslash, at a drive or a share after a Han character and at a local path
// after one of its separators (, ; ( ) '), so a path after it is found. In a text that is
// `one_address` (a link's target, its escapes decoded, spaces and all), a web address runs to the
// text's end.
std::optional<MatchSpan> search_local_path(std::string_view text, std::size_t start = 0,
                                           bool one_address = false);

// Whether a drive path names nothing of the author: a file of Windows or of an installed
// program, one in a folder every account shares (ProgramData, All Users, Public, Default), or a
// template in Office's own folder of an account Windows named by itself. Slashes may lean
// either way, backslashes come doubled in a field instruction, a space may be written %20. A
// classic Mac path names nobody in the home folder every account shares (…:Users:Shared:…).
bool names_nothing_of_the_author(std::string_view path);

// A value as a finding shows it: whole, or its first `chars` characters followed by "…".
std::string shown_prefix(std::string_view value, std::size_t chars);

// Whether a WordprocessingML element of this local name records one tracked change.
bool records_revision(std::string_view local_name);

// The first occurrence of `needle` in `text` at or after byte `from`, npos when none: the C
// library's byte search, several times faster than std::string_view::find on Chinese text, where
// the needle's first byte (a common lead byte) is met at nearly every character.
std::size_t find_bytes(std::string_view text, std::string_view needle, std::size_t from);

// A property or data-store text as stored: the _xHHHH_ escapes of Office XML strings decoded
// (_x000D_ a carriage return, _x005F_ an underscore that starts a literal "_x..._").
std::string decode_office_escapes(std::string_view text);

// A stored text as a reader is shown it: escapes decoded, each run of line breaks and tabs as one
// space, private-use characters (symbol-font glyphs without a meaning of their own) left out.
std::string shown_text(std::string_view text);

// The first run, in run order, whose characters overlap [start, end); none when no run does.
std::optional<std::uint32_t> hit_run(const Paragraph& paragraph, std::size_t start,
                                     std::size_t end);

}  // namespace velqor::identity
