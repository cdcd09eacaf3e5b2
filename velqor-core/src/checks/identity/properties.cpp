// Document properties: title, author, company and the like, which Word shows to anyone who
// right-clicks the file.
#include <array>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "checks/identity/identity.h"
#include "loader/parts.h"
#include "text/pystr.h"
#include "text/text_case.h"

namespace velqor::identity {

namespace {

struct PropertyElement {
  std::string_view local_name;  // compared exactly, in any namespace
  std::string_view label;
};

constexpr std::array<PropertyElement, 10> PROPERTY_ELEMENTS = {{
    {"title", "标题"},
    {"subject", "主题"},
    {"creator", "作者"},
    {"keywords", "关键词"},
    {"category", "类别"},
    {"description", "备注"},
    {"lastModifiedBy", "最后修改者"},
    {"Company", "公司"},
    {"Manager", "管理者"},
    {"Template", "模板"},
}};

// Values that the authoring program writes by itself and that say nothing about the bidder.
constexpr std::array<std::string_view, 4> IGNORED_VALUES = {"wps", "normal", "normal.dotm",
                                                            "microsoft office word"};

constexpr std::string_view kMessage =
    "文件属性的「{0}」是 {1}，在 Word 里右键文件即可看到，属于身份痕迹，请在「文件 → 信息 → "
    "检查文档」中清除。";

const PropertyElement* property_element(std::string_view local_name) {
  for (const PropertyElement& element : PROPERTY_ELEMENTS) {
    if (element.local_name == local_name) return &element;
  }
  return nullptr;
}

bool is_ignored_value(std::string_view value) {
  const std::string lower = py_lower(value);
  for (std::string_view ignored : IGNORED_VALUES) {
    if (lower == ignored) return true;
  }
  return false;
}

void examine(const CheckContext& context, XmlNode element, std::vector<Finding>& out) {
  const PropertyElement* property = property_element(element.local_name());
  if (property == nullptr) return;
  const std::string content = element.text_content();
  const std::string_view value = py_strip(content);
  if (value.empty() || is_ignored_value(value)) return;
  Finding finding = finding_new_message_string(
      context, fmt::format("identity.property.{}", property->local_name), Severity::Blocking,
      location_in_part("docProps", "文档属性", "文件属性"),
      fmt::format(fmt::runtime(kMessage), property->label, value));
  out.push_back(finding_with_values_actual_string(std::move(finding), "留空或与投标人无关",
                                                  fmt::format("{} = {}", property->label, value)));
}

}  // namespace

StepResult check_doc_properties(const CheckContext& context, std::vector<Finding>& out) {
  for (const auto* name :
       {&context.parts.core_props, &context.parts.app_props, &context.parts.custom_props}) {
    if (!name->has_value()) continue;
    Result<const XmlDocument*> tree = part_xml(context.parts, **name);
    if (!tree) return unexpected(RunError::message(tree.error()));
    const XmlNode root = (*tree)->root_element();
    if (!root) continue;
    examine(context, root, out);
    for (XmlNode element : root.descendant_elements()) examine(context, element, out);
  }
  return {};
}

}  // namespace velqor::identity
