#pragma once

// Puts the library browser into the console: the browser's controls go into the console's browser
// and track panels (where the console's layout places them), the busy panel onto the form, and the
// console's hooks reach the browser (activation, display tick, panel layout) while the browser's
// hooks reach the console (fade display mode, slider readouts, track popup, play queue).

namespace tarvo {

class frmCons;
class LibraryBrowser;

// Creates the console's browser once and connects it; a second call returns the same browser.
// The browser is owned by the console and dies with it. Exactly one control of each browser
// name exists in the console afterwards: the console's own stand-ins are replaced.
LibraryBrowser& attachLibraryBrowser(frmCons& console);

// The browser attached to the console, nullptr when none is.
LibraryBrowser* libraryBrowserOf(const frmCons& console);

}  // namespace tarvo
