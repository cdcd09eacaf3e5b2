// The entry of the window module (velqor-check-gui.so): the GTK window layer the program loads
// when it opens its window.
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/gtk/loop.h"
#include "platform/gtk/window.h"
#include "platform/window_layer.h"

namespace velqor::desktop {
namespace {

class GtkWindowLayer final : public WindowLayer {
 public:
  bool open_display() override { return desktop::open_display(); }
  bool display_is_open() const override { return desktop::display_is_open(); }
  void show_message_box(MessageKind kind, std::string_view text) override {
    desktop::show_message_box(kind, text);
  }
  Result<std::unique_ptr<LayerWindow>> create_window() override {
    auto created = AppWindow::create();
    if (!created) return fail(std::move(created.error()));
    return std::unique_ptr<LayerWindow>(std::move(*created));
  }
  void invoke_on_ui_thread(std::function<void()> work) override {
    desktop::invoke_on_ui_thread(std::move(work));
  }
};

}  // namespace
}  // namespace velqor::desktop

// The only symbol the module exports.
extern "C" __attribute__((visibility("default"))) velqor::desktop::WindowLayer* velqor_window_layer(
    std::uint32_t version) {
  static velqor::desktop::GtkWindowLayer layer;
  return version == velqor::desktop::kWindowLayerVersion ? &layer : nullptr;
}
static_assert(std::is_same_v<decltype(&velqor_window_layer), velqor::desktop::WindowLayerEntry>);
