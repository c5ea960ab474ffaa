#pragma once
// Tool forms by name. Every secondary window that a console launcher, a menu or the library
// manager opens is registered here under its form name by the program's start-up (main.cpp), so
// that no folder includes a later subsystem's header to open a form: a launcher names the form it
// wants and asks the registry. A launcher whose form is not registered is disabled with the tool
// tip kNotAvailableTip.

#include <QAction>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "platform/forms/Form.h"

namespace tarvo {

// Tool tip of a launcher whose form is not part of this build.
inline const QString kNotAvailableTip = QStringLiteral("Not available in this version");

namespace detail {
struct ToolFormType {
  std::function<Form&()> instance;  // the default instance, created on first reference
  std::function<Form*()> loaded;    // the default instance when loaded, else nullptr
};
void registerToolFormType(const QString& name, ToolFormType type);
}  // namespace detail

// Registers the default instance of F under the form name `name` (a second registration of the
// same name replaces the first).
template <class F>
void registerToolForm(const QString& name) {
  detail::registerToolFormType(
      name, {[]() -> Form& { return form<F>(); },
             []() -> Form* { return isLoaded<F>() ? static_cast<Form*>(&form<F>()) : nullptr; }});
}

// Forgets every registration: no launcher finds a form until forms are registered again.
void unregisterToolForms();

// True when a form is registered under the name (names compare exactly).
bool isRegistered(const QString& name);

// Every name a form is registered under, sorted.
QStringList registeredToolFormNames();

// The default instance of the form registered under the name, created (Initialize, then Load) when
// it is not loaded; nullptr when no form is registered under the name. Does not show it.
Form* toolForm(const QString& name);

// The loaded default instance of the form registered under the name, or nullptr. Never creates.
Form* loadedToolForm(const QString& name);

// The name the form is registered under, or "" when it is no registered default instance.
QString toolFormName(const Form& f);

// Shows the form registered under the name (creating it when needed) and returns it; nullptr when
// no form is registered under the name. When an opener is given, the opened form re-enables and
// focuses it when it unloads (the opener is held weakly: an opener gone by then is skipped).
Form* openForm(const QString& name, QWidget* opener = nullptr);

// The opened form re-enables and focuses the opener when it unloads (what openForm arranges).
void reenableOnUnload(Form& opened, QWidget* opener);

// Enables a launcher when its form is registered; otherwise disables it and sets the tool tip
// kNotAvailableTip. Returns whether the form is registered.
bool enableLauncher(QWidget* launcher, const QString& formName);
// The same for a menu item.
bool enableLauncher(QAction* launcher, const QString& formName);

// Every tool form calls this at the end of its unload. It frees the console's active tool-form slot
// (gToolFormOpen, gActiveToolForm) when the closing form is the active tool form, or when the
// active slot holds no loaded form any more; a hidden form that closes leaves the shown one active.
void ToolFormClosed(Form& closing);

// Asks the console's tool-form manager (app/ToolFormManager.h) to show the form named in
// gRequestedToolForm, one tool form at a time; true when it was shown.
bool ShowToolForm();

}  // namespace tarvo
