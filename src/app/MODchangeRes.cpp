#include "app/MODchangeRes.h"

#include <cmath>
#include <cstdint>

#include "platform/system/DisplayModes.h"

namespace tarvo {

namespace {

// The one display-mode record the three procedures share: each enumeration step overwrites it
// with the mode reported, ChangeRes sets the size it asks for.
struct DisplayModeRecord {
  std::uint32_t fields = 0;
  int width = 0;
  int height = 0;
};
constexpr std::uint32_t kFieldWidth = 0x80000;
constexpr std::uint32_t kFieldHeight = 0x100000;

DisplayModeRecord& modeRecord() {
  static DisplayModeRecord record;
  return record;
}

// The modes of the display in its own order; where they cannot be listed, its current size.
std::vector<DisplayMode> adapterModes() {
  DisplayModeList list = displayModes().listModes();
  if (list.status == DisplayModeStatus::Ok && !list.modes.empty()) return std::move(list.modes);
  if (list.current.isValid() && !list.current.isEmpty())
    return {DisplayMode{list.current.width(), list.current.height(), 0}};
  return {};
}

// Reads the modes in order until one of at least width x height turns up.
bool supportsAtLeast(int width, int height) {
  DisplayModeRecord& record = modeRecord();
  for (const DisplayMode& mode : adapterModes()) {
    record.width = mode.width;
    record.height = mode.height;
    if (record.width >= width && record.height >= height) return true;
  }
  return false;
}

// Nearest whole number, halves to even; nothing for values no display can have.
bool toPixels(float value, int& out) {
  if (!std::isfinite(value)) return false;
  const double r = std::nearbyint(static_cast<double>(value));
  if (r < 1 || r > 1'000'000) return false;
  out = static_cast<int>(r);
  return true;
}

}  // namespace

bool SupportsScreen1024x768() { return supportsAtLeast(1024, 768); }

bool SupportsScreen1280x1024() { return supportsAtLeast(1280, 1024); }

bool ChangeRes(float width, float height) {
  DisplayModeRecord& record = modeRecord();
  record.fields = kFieldWidth | kFieldHeight;
  int w = 0, h = 0;
  if (!toPixels(width, w) || !toPixels(height, h)) return false;
  record.width = w;
  record.height = h;
  return displayModes().setSize(record.width, record.height) == DisplayModeStatus::Ok;
}

}  // namespace tarvo
