#include "desktop/overlay_panel.h"

#include <mutex>

namespace desktop {

namespace {

struct Panel {
  std::mutex mutex;
  bool visible = false;
  std::vector<Paint> paints;
  std::vector<Rect> screens{Rect{0, 0, 1440, 900}};
};

Panel& panel() {
  static auto* p = new Panel();
  return *p;
}

}  // namespace

void overlay_paint(Paint paint) {
  std::lock_guard lock(panel().mutex);
  panel().visible = true;
  panel().paints.push_back(std::move(paint));
}

void overlay_hide() {
  std::lock_guard lock(panel().mutex);
  panel().visible = false;
}

bool overlay_visible() {
  std::lock_guard lock(panel().mutex);
  return panel().visible;
}

std::vector<Paint> overlay_paints() {
  std::lock_guard lock(panel().mutex);
  return panel().paints;
}

void overlay_clear_paints() {
  std::lock_guard lock(panel().mutex);
  panel().paints.clear();
}

std::vector<Rect> screens() {
  std::lock_guard lock(panel().mutex);
  return panel().screens;
}

void set_screens(std::vector<Rect> frames) {
  std::lock_guard lock(panel().mutex);
  panel().screens = std::move(frames);
}

}  // namespace desktop
