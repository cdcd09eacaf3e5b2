/*
 * Keeps a process-wide registry of fixed patterns. Each BuiltinPatternBase adds itself on
 * construction and removes itself on destruction under the registry's mutex, and builtin_patterns
 * returns a copy of the list. with_white_class expands templates before compiling.
 */
#include "checks/common/patterns.h"

namespace velqor {

namespace {

constexpr std::string_view kWhitePlaceholder = "{0}";

struct Registry {
  std::mutex lock;
  std::vector<const BuiltinPatternBase*> patterns;
};

// A function-local static, built on first use, so patterns defined at namespace scope in any file
// can register whatever the initialization order.
Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

// "[{0}]*" becomes "[\s\x1C-\x1F]*"; a template without "{0}" comes back unchanged.
std::string with_white_class(std::string_view pattern_template) {
  std::string out;
  out.reserve(pattern_template.size() + 16);
  std::size_t from = 0;
  for (std::size_t at = pattern_template.find(kWhitePlaceholder); at != std::string_view::npos;
       at = pattern_template.find(kWhitePlaceholder, from)) {
    out.append(pattern_template.substr(from, at - from));
    out.append(kCheckWhiteClass);
    from = at + kWhitePlaceholder.size();
  }
  out.append(pattern_template.substr(from));
  return out;
}

RunError pattern_run_error() { return RunError::message("正则"); }

BuiltinPatternBase::BuiltinPatternBase(std::string_view pattern_template, PatternOptions options)
    : template_(pattern_template), options_(options) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.patterns.push_back(this);
}

BuiltinPatternBase::~BuiltinPatternBase() {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  std::erase(r.patterns, this);
}

std::vector<const BuiltinPatternBase*> builtin_patterns() {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.patterns;
}

// Stops at the first pattern that fails to compile; an empty list succeeds.
Result<void, RunError> patterns_ready(std::initializer_list<const BuiltinPatternBase*> patterns) {
  for (const BuiltinPatternBase* pattern : patterns) {
    if (Result<void, RunError> ready = pattern->ready(); !ready) return ready;
  }
  return {};
}

}  // namespace velqor
