#include "app/json_reader.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace velqor::desktop {

using nlohmann::ordered_json;

namespace {

// A member of an object being read. The library's own object looks up every key it is given,
// which makes an object of n keys cost n² comparisons; members are gathered here instead, and
// the object is made once at its end.
using Member = std::pair<std::string, ordered_json>;

// Objects of up to this many members find repeated keys by comparing every pair; larger ones by
// sorting.
constexpr std::size_t kPairwiseMembers = 16;

// Calls `take` with (first, later) for each later member of a key already seen, later members of
// one key in their order. The members' indices are sorted by key, then by index: n log n key
// comparisons whatever the keys are (a hash table would let keys chosen to collide make it n²).
template <typename Index, typename Take>
void find_repeated_by_sorting(const std::vector<Member>& members, Take take) {
  std::vector<Index> order(members.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<Index>(i);
  std::sort(order.begin(), order.end(), [&](Index a, Index b) {
    const int by_key = members[a].first.compare(members[b].first);
    return by_key != 0 ? by_key < 0 : a < b;
  });
  std::size_t first = 0;
  for (std::size_t i = 1; i < order.size(); ++i) {
    if (members[order[i]].first == members[order[first]].first) {
      take(order[first], order[i]);
    } else {
      first = i;
    }
  }
}

// Of each key, keeps the first member holding the value of the last one, as the library's own
// object would after being given every member in turn; the order is otherwise unchanged.
void merge_repeated_keys(std::vector<Member>& members) {
  const std::size_t count = members.size();
  if (count < 2) return;
  std::vector<bool> later(count, false);
  bool any = false;
  const auto take = [&](std::size_t first, std::size_t repeat) {
    members[first].second = std::move(members[repeat].second);
    later[repeat] = true;
    any = true;
  };
  if (count <= kPairwiseMembers) {
    for (std::size_t i = 1; i < count; ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (members[j].first == members[i].first) {
          take(j, i);
          break;
        }
      }
    }
  } else if (count <= std::numeric_limits<std::uint32_t>::max()) {
    find_repeated_by_sorting<std::uint32_t>(members, take);
  } else {
    find_repeated_by_sorting<std::size_t>(members, take);
  }
  if (!any) return;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (later[i]) continue;
    if (kept != i) members[kept] = std::move(members[i]);
    ++kept;
  }
  members.resize(kept);
}

// Builds the value of a SAX parse, but never deeper than its limit: deeper arrays and objects
// are read to their end and left out. Only the innermost open container ever grows, so the
// places of the ones around it stay valid.
class TreeBuilder {
 public:
  using number_integer_t = ordered_json::number_integer_t;
  using number_unsigned_t = ordered_json::number_unsigned_t;
  using number_float_t = ordered_json::number_float_t;
  using string_t = ordered_json::string_t;
  using binary_t = ordered_json::binary_t;

  explicit TreeBuilder(std::size_t max_depth) : max_depth_(max_depth) {}

  bool null() { return add(ordered_json(nullptr)); }
  bool boolean(bool value) { return add(ordered_json(value)); }
  bool number_integer(number_integer_t value) { return add(ordered_json(value)); }
  bool number_unsigned(number_unsigned_t value) { return add(ordered_json(value)); }
  bool number_float(number_float_t value, const string_t&) { return add(ordered_json(value)); }
  bool string(string_t& value) { return add(ordered_json(std::move(value))); }
  bool binary(binary_t& value) { return add(ordered_json::binary(std::move(value))); }
  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(string_t& name) {
    if (skipped_ == 0) key_ = std::move(name);
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const ordered_json::exception& error) {
    error_ = JsonSyntaxError{position, error.what()};
    return false;
  }

  // What was read; the containers still open where the text stopped being JSON are closed.
  JsonRead take() {
    skipped_ = 0;
    while (!open_.empty()) close();
    return JsonRead{std::move(root_), std::move(error_), too_deep_};
  }

 private:
  struct OpenContainer {
    ordered_json* value;  // an array, or an object that receives its members when it closes
    bool is_object;
  };

  // Places a value in the innermost open container (under the last key) and returns it.
  ordered_json* place(ordered_json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    const OpenContainer& parent = open_.back();
    if (parent.is_object) {
      std::vector<Member>& members = members_.back();
      members.emplace_back(std::move(key_), std::move(value));
      return &members.back().second;
    }
    parent.value->push_back(std::move(value));
    return &parent.value->back();
  }
  bool add(ordered_json value) {
    if (skipped_ == 0) place(std::move(value));
    return true;
  }
  bool open(bool is_object) {
    if (skipped_ > 0 || open_.size() >= max_depth_) {
      ++skipped_;
      too_deep_ = true;
      return true;
    }
    ordered_json* value = place(is_object ? ordered_json::object() : ordered_json::array());
    open_.push_back({value, is_object});
    if (is_object) members_.emplace_back();
    return true;
  }
  bool close() {
    if (skipped_ > 0) {
      --skipped_;
      return true;
    }
    if (open_.empty()) return true;
    const OpenContainer closed = open_.back();
    open_.pop_back();
    if (closed.is_object) {
      std::vector<Member> members = std::move(members_.back());
      members_.pop_back();
      merge_repeated_keys(members);
      closed.value->get_ref<ordered_json::object_t&>() = ordered_json::object_t(
          std::make_move_iterator(members.begin()), std::make_move_iterator(members.end()));
    }
    return true;
  }

  std::size_t max_depth_;
  ordered_json root_;
  std::vector<OpenContainer> open_;
  std::vector<std::vector<Member>> members_;  // of each open object, innermost last
  string_t key_;
  std::size_t skipped_ = 0;  // depth inside the part left out
  bool too_deep_ = false;
  std::optional<JsonSyntaxError> error_;
};

}  // namespace

JsonRead read_json(std::string_view text, std::size_t max_depth) {
  TreeBuilder builder(max_depth);
  (void)ordered_json::sax_parse(text.begin(), text.end(), &builder,
                                ordered_json::input_format_t::json, /*strict=*/true,
                                /*ignore_comments=*/false);
  return builder.take();
}

}  // namespace velqor::desktop
