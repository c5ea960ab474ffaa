// The input scope strip's own layout (ConsLayout::Picture6_Resize).
#include <algorithm>
#include <array>
#include <cmath>

#include "console/frmConsLayout.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/vb/VbError.h"

namespace tarvo {

void ConsLayout::Picture6_Resize() {
  try {
    const QString left = QStringLiteral("Label48"), scopeL = QStringLiteral("Scope3(0)"),
                  banner = QStringLiteral("Text4"), scopeR = QStringLiteral("Scope3(1)"),
                  right = QStringLiteral("Label49");
    const double total =
        nearestEven(double(W(scopeL)) + W(left) + W(banner) + W(scopeR) + W(right));
    const double strip = W(QStringLiteral("Picture6"));
    const bool shrink = strip < total;
    const double d = nearestEven(shrink ? total - strip : strip - total);
    const double share = nearestEven(d / 3);
    // Every new value is worked out before any is set, so an error keeps the sizes from before.
    std::array<double, 3> widths{};
    const QString flexible[3] = {scopeL, scopeR, banner};
    for (int i = 0; i < 3; ++i) {
      const double w = double(W(flexible[i])) + (shrink ? -share : share);
      // A very narrow strip: the flexible controls keep a smallest width instead of turning
      // negative.
      widths[size_t(i)] = std::max<double>(w, kScopeMinWidth);
    }
    for (int i = 0; i < 3; ++i) at(flexible[i]).w = static_cast<float>(widths[size_t(i)]);
    setL(scopeL, double(L(left)) + W(left));
    setL(banner, double(L(scopeL)) + W(scopeL));
    setL(scopeR, double(L(banner)) + W(banner));
    setL(right, double(L(scopeR)) + W(scopeR));
    ScopeScaleHeight = 1024;
  } catch (const VbError& e) {
    MsgBox(e.description(), vbOKOnly);
  }
}

}  // namespace tarvo
