#pragma once

// How the start-up routine reaches the windows it hands over to when they live in folders that
// this one may not depend on (the one-time data upgrade of the library store) or are written
// beside it (the splash). The program's main() sets the hooks before Main runs.

#include <QString>
#include <functional>

namespace tarvo {

// Shows the one-time data upgrade form modeless and sets the caption of its label Label4.
inline std::function<void(const QString& label4)> gShowUpgradeFormHook;
// Shows the splash form modeless.
inline std::function<void()> gShowSplashHook;
// Shows the console modeless (the splash's hand-over); nothing is shown while it is not set.
inline std::function<void()> gShowConsoleHook;
// Enables the console and gives it the focus (a tool window closing); nothing while not set.
inline std::function<void()> gReturnToConsoleHook;

// Run the hooks; each returns false (and shows nothing) when its hook is not set.
bool showUpgradeForm(const QString& label4);
bool showSplash();

}  // namespace tarvo
