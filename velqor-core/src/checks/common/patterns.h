// The fixed patterns of the check groups: written once as templates, compiled on first use and
// shared read-only by every run of the process.
//
// A template writes the white-space class of the checks as "{0}" inside a bracket class
// ("[{0}]*"); it becomes kCheckWhiteClass, which the pattern helper turns into the 29 code points
// that py_strip removes. Every other character, \d included, goes to the pattern helper as
// written (\d becomes any Unicode decimal digit there).
//
// The patterns are constants, so a compile failure is a programming fault: the test of every
// group compiles all of them, and a template whose placeholder was not filled in (any "{…}" left
// that is no repetition count) counts as one that does not compile. Should one still fail at run
// time, the group returns a RunError with the text "正则" instead of aborting the process.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/common/context.h"
#include "result.h"
#include "text/pattern.h"

namespace velqor {

// The class text of the checks' white space: Unicode White_Space plus U+001C..U+001F.
inline constexpr std::string_view kCheckWhiteClass = R"(\s\x1C-\x1F)";

// The template with every "{0}" replaced by kCheckWhiteClass.
std::string with_white_class(std::string_view pattern_template);

// The error every group returns when one of its fixed patterns does not compile.
RunError pattern_run_error();

// What the registry of fixed patterns knows of each one, whatever its engine.
class BuiltinPatternBase {
 public:
  BuiltinPatternBase(const BuiltinPatternBase&) = delete;
  BuiltinPatternBase& operator=(const BuiltinPatternBase&) = delete;

  // The template as written.
  std::string_view pattern_template() const { return template_; }
  // Compiles on the first call; the engine's error text when it does not compile.
  virtual std::optional<std::string> compile_error() const = 0;
  // Success, or pattern_run_error() when the pattern does not compile.
  Result<void, RunError> ready() const {
    if (compile_error()) return unexpected(pattern_run_error());
    return {};
  }

 protected:
  BuiltinPatternBase(std::string_view pattern_template, PatternOptions options);
  ~BuiltinPatternBase();

  std::string_view template_;
  PatternOptions options_;
};

// One fixed pattern on one engine (Re2Pattern: linear time; Pcre2Pattern: look-around with the
// match limit). Define it at namespace scope; it is listed by builtin_patterns() while it
// lives. Compilation waits for the first use and happens once, safely from several threads.
template <class Engine>
class BuiltinPattern final : public BuiltinPatternBase {
 public:
  explicit BuiltinPattern(std::string_view pattern_template, PatternOptions options = {})
      : BuiltinPatternBase(pattern_template, options) {}

  // The compiled pattern; one that matches nothing when it does not compile (which ready()
  // reports, so a group that checked ready() never meets it).
  const Engine& get() const {
    compile_once();
    return compiled_;
  }

  std::optional<std::string> compile_error() const override {
    compile_once();
    return error_;
  }

 private:
  void compile_once() const {
    std::call_once(once_, [this] {
      const std::string source = with_white_class(template_);
      // An unfilled placeholder would compile as literal braces and never match what it means.
      if (leftover_placeholder(source)) {
        error_ = "template placeholder left in " + source;
        return;
      }
      Result<Engine> compiled = Engine::compile(source, options_);
      if (compiled) {
        compiled_ = std::move(*compiled);
      } else {
        error_ = std::move(compiled).error();
      }
    });
  }

  mutable std::once_flag once_;
  mutable Engine compiled_;
  mutable std::optional<std::string> error_;
};

using LinearPattern = BuiltinPattern<Re2Pattern>;
using BacktrackingPattern = BuiltinPattern<Pcre2Pattern>;

// Every fixed pattern defined in the program so far, in definition order (for the tests that
// compile them all).
std::vector<const BuiltinPatternBase*> builtin_patterns();

// Success when every listed pattern compiles, else pattern_run_error(): a group calls it once
// at its start for the patterns it uses.
Result<void, RunError> patterns_ready(std::initializer_list<const BuiltinPatternBase*> patterns);

}  // namespace velqor
