// The walk that gives each element below a list of paragraphs to the paragraph it belongs to.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/content_wrappers.h"
#include "model/own_elements.h"
#include "model_fixture.h"
#include "text_boxes.h"
#include "xml/xml_ns.h"

namespace velqor::model_test {
namespace {

using ::testing::ElementsAre;

struct Walked {
  OpenedDocx docx;
  std::vector<Paragraph> paragraphs;
};

Walked walk_body(const std::string& body) {
  testdocx::DocxBuilder doc;
  doc.body(body);
  Walked walked{open_built(doc), {}};
  auto paragraphs = walk_all_stories(*walked.docx.parts, heading_level_closure);
  EXPECT_TRUE(paragraphs.ok());
  if (paragraphs) walked.paragraphs = std::move(*paragraphs);
  return walked;
}

// "name paragraph/top/outside_formula_from[ unshown]" of each w:t, w:br and v:imagedata met,
// with the w:t's text or the imagedata's r:id as its name.
std::vector<std::string> marks(std::span<const Paragraph> paragraphs, ParagraphNesting* nesting) {
  std::vector<std::string> out;
  const auto index = [](std::size_t i) {
    return i == kNoParagraph ? std::string("-") : std::to_string(i);
  };
  ParagraphNesting found = for_each_own_element(paragraphs, [&](const OwnElement& own) {
    std::string name;
    if (own.element.is(ns::w, "t")) {
      name = own.element.text_content();
    } else if (own.element.is(ns::v, "imagedata")) {
      name = std::string(own.element.attribute(ns::r, "id").value_or(""));
    } else if (own.element.is(ns::w, "br")) {
      name = "br";
    } else {
      return;
    }
    out.push_back(name + " " + index(own.paragraph) + "/" + index(own.top) + "/" +
                  index(own.outside_formula_from) + (own.in_unshown_branch ? " unshown" : ""));
  });
  if (nesting != nullptr) *nesting = std::move(found);
  return out;
}

std::string run(std::string_view text) { return "<w:r><w:t>" + std::string(text) + "</w:t></w:r>"; }

// Each element once, to the nearest paragraph around it; a formula hides what it holds from the
// paragraphs outside it, not from a text box's paragraph inside it; the fallback copy of a text
// box is its holder's, text and all, in a branch Word does not show.
TEST(OwnElements, EachElementOnceToTheNearestParagraph) {
  using testdocx::TextBoxKind;
  const std::string equation_box =
      "<w:r><w:object><v:shape><v:imagedata r:id=\"preview\"/><v:textbox><w:txbxContent><w:p>" +
      run("in-equation") +
      "</w:p></w:txbxContent></v:textbox></v:shape>"
      "<w:objectEmbed w:progId=\"Equation.3\"/></w:object></w:r>";
  const std::string alternate =
      "<mc:AlternateContent><mc:Choice Requires=\"wps\">" +
      testdocx::text_box_run(TextBoxKind::drawing, "<w:p>" + run("shown") + "</w:p>") +
      "</mc:Choice><mc:Fallback>" +
      testdocx::text_box_run(TextBoxKind::vml, "<w:p>" + run("copy") + "</w:p>") +
      "</mc:Fallback></mc:AlternateContent>";
  const Walked walked = walk_body(
      "<w:p>" + run("a") +
      testdocx::text_box_run(
          TextBoxKind::vml,
          "<w:p>" + run("b") +
              testdocx::text_box_run(
                  TextBoxKind::bare,
                  "<w:p>" + run("c") + "<w:r><w:br w:type=\"page\"/></w:r></w:p>") +
              "</w:p><w:tbl><w:tr><w:tc><w:p>" + run("cell") + "</w:p></w:tc></w:tr></w:tbl>") +
      run("d") + "</w:p>" + "<w:p>" + equation_box + run("e") + "</w:p>" + "<w:p>" + alternate +
      "</w:p>");
  ASSERT_EQ(walked.paragraphs.size(), 8u);
  ParagraphNesting nesting;
  EXPECT_THAT(marks(walked.paragraphs, &nesting),
              ElementsAre("a 0/0/0", "b 1/0/0", "c 2/0/0", "br 2/0/0", "cell 3/0/0", "d 0/0/0",
                          "preview 4/4/-", "in-equation 5/4/5", "e 4/4/4", "shown 7/6/6",
                          "copy 6/6/6 unshown"));
  EXPECT_THAT(nesting.end, ElementsAre(4, 3, 3, 4, 6, 6, 8, 8));
  EXPECT_THAT(nesting.parent, ElementsAre(kNoParagraph, 0, 1, 0, kNoParagraph, 4, kNoParagraph, 6));
  // Totals over each paragraph's subtree: here, its own w:t elements and those nested in it.
  EXPECT_THAT(nesting.subtree_totals({2, 1, 1, 1, 1, 1, 1, 1}),
              ElementsAre(5, 2, 1, 1, 2, 1, 2, 1));

  // A list that leaves out a text box's paragraph gives its elements to the paragraph around it;
  // a paragraph alone is walked whole.
  const std::vector<Paragraph> outer_and_innermost = {walked.paragraphs[0], walked.paragraphs[2]};
  EXPECT_THAT(marks(outer_and_innermost, nullptr),
              ElementsAre("a 0/0/0", "b 0/0/0", "c 1/0/0", "br 1/0/0", "cell 0/0/0", "d 0/0/0"));
  EXPECT_THAT(marks(std::span(walked.paragraphs).subspan(1, 1), nullptr),
              ElementsAre("b 0/0/0", "c 0/0/0", "br 0/0/0"));
}

// A visit that answers false ends the walk there.
TEST(OwnElements, AVisitEndsTheWalk) {
  const Walked walked =
      walk_body("<w:p>" + run("a") + run("b") + "</w:p><w:p>" + run("c") + "</w:p>");
  std::vector<std::string> met;
  for_each_own_element(walked.paragraphs, [&](const OwnElement& own) {
    if (!own.element.is(ns::w, "t")) return true;
    met.push_back(own.element.text_content());
    return met.size() < 2;
  });
  EXPECT_THAT(met, ElementsAre("a", "b"));
}

// A branch of an mc:AlternateContent holding a run of this text.
std::string branch(std::string_view kind, std::string_view text, std::string_view attributes = "") {
  return "<mc:" + std::string(kind) + std::string(attributes) + ">" + run(text) +
         "</mc:" + std::string(kind) + ">";
}

std::string alternate(std::string_view branches) {
  return "<mc:AlternateContent>" + std::string(branches) + "</mc:AlternateContent>";
}

// The texts of the w:t elements below the paragraphs that a branch Word shows holds (or that no
// branch holds), as the walk of their elements tells them.
std::vector<std::string> shown_by_the_walk(std::span<const Paragraph> paragraphs) {
  std::vector<std::string> shown;
  for_each_own_element(paragraphs, [&](const OwnElement& own) {
    if (own.element.is(ns::w, "t") && !own.in_unshown_branch) {
      shown.push_back(own.element.text_content());
    }
  });
  return shown;
}

// Word shows one branch of an mc:AlternateContent: the first mc:Choice wherever it stands, else
// the first mc:Fallback; a choice's Requires is not read, and what a branch Word does not show
// holds is not shown, though it be the shown branch of an mc:AlternateContent of its own. The
// walk of a paragraph's elements, the question asked of single elements (in document order or
// not) and the paragraph's text agree.
TEST(OwnElements, TheBranchWordShows) {
  struct Case {
    const char* name;
    std::string content;  // of the paragraph
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      {"a choice first", alternate(branch("Choice", "a") + branch("Fallback", "b")), {"a"}},
      {"fallbacks alone", alternate(branch("Fallback", "a") + branch("Fallback", "b")), {"a"}},
      {"a choice after fallbacks",
       alternate(branch("Fallback", "a") + branch("Choice", "b") + branch("Choice", "c") +
                 branch("Fallback", "d")),
       {"b"}},
      {"a choice that requires what no reader knows",
       alternate(branch("Choice", "a", R"( Requires="x-unknown")") + branch("Fallback", "b")),
       {"a"}},
      {"nested",
       alternate("<mc:Choice>" + alternate(branch("Fallback", "a") + branch("Choice", "b")) +
                 "</mc:Choice><mc:Fallback>" + alternate(branch("Choice", "c")) + "</mc:Fallback>"),
       {"b"}},
      {"in a run, beside text",
       run("x") + "<w:r>" +
           alternate(
               "<mc:Fallback><w:t>a</w:t></mc:Fallback><mc:Fallback><w:t>b</w:t></mc:Fallback>") +
           "</w:r>",
       {"x", "a"}},
      {"a branch outside mc:AlternateContent",
       branch("Fallback", "a") + branch("Choice", "b"),
       {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Walked walked = walk_body("<w:p>" + c.content + "</w:p>");
    ASSERT_EQ(walked.paragraphs.size(), 1u);
    EXPECT_EQ(shown_by_the_walk(walked.paragraphs), c.shown);

    std::vector<XmlNode> texts;
    for (XmlNode t : walked.paragraphs[0].node.descendants(ns::w, "t")) texts.push_back(t);
    std::vector<std::string> asked;
    wml::UnshownBranches in_order;
    for (XmlNode t : texts) {
      if (!in_order.contains(t)) asked.push_back(t.text_content());
    }
    EXPECT_EQ(asked, c.shown);
    asked.clear();
    wml::UnshownBranches backwards;
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
      if (!backwards.contains(*it)) asked.insert(asked.begin(), it->text_content());
    }
    EXPECT_EQ(asked, c.shown);

    std::string text;
    for (const std::string& piece : c.shown) text += piece;
    EXPECT_EQ(paragraph_text(walked.paragraphs[0]).text, text);
  }
}

// Many branches, the choice last: each branch is known as shown or not without reading its
// siblings, so the walk costs what the branches are. The yardstick is the same branches with the
// choice first (found at once, whoever looks for it), walked in the same run, so that a slow
// machine or a sanitizer build slows both alike; the goal is about the same time, the limit ten
// times that. Each branch looking for the choice among its siblings took some 2,000 times as long.
TEST(OwnElements, ManyBranchesEachReadOnce) {
  constexpr int kFallbacks = 20'000;
  const auto walked_in = [&](bool choice_first, std::vector<std::string>& shown) {
    std::string branches;
    for (int i = 0; i < kFallbacks; ++i) branches += "<mc:Fallback/>";
    branches = choice_first ? branch("Choice", "c") + branches : branches + branch("Choice", "c");
    const Walked walked = walk_body("<w:p>" + alternate(branches) + "</w:p>");
    auto best = std::chrono::steady_clock::duration::max();
    for (int round = 0; round < 3; ++round) {
      const auto start = std::chrono::steady_clock::now();
      shown = shown_by_the_walk(walked.paragraphs);
      best = std::min(best, std::chrono::steady_clock::now() - start);
    }
    return best;
  };
  std::vector<std::string> first_shown;
  std::vector<std::string> last_shown;
  const auto first = walked_in(true, first_shown);
  const auto last = walked_in(false, last_shown);
  EXPECT_THAT(first_shown, ElementsAre("c"));
  EXPECT_THAT(last_shown, ElementsAre("c"));
  EXPECT_LT(last, 10 * first) << "the choice first: "
                              << std::chrono::duration<double, std::milli>(first).count() << " ms";
}

}  // namespace
}  // namespace velqor::model_test
