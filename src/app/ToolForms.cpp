/*
 * Maps form names to two callbacks, one that yields the form and one that only looks whether it is
 * loaded, and answers lookups, launcher states and openings through them. Opening looks up the
 * name, ties the opener to the form's unload signal and then shows the form. Registration has to
 * come before launchers are enabled, because their state is set once per call and does not follow
 * later changes of the map.
 */
#include "app/ToolForms.h"

#include <QHash>
#include <QPointer>

#include "app/globals.h"

namespace tarvo {

namespace {
QHash<QString, detail::ToolFormType>& registry() {
  // Built on the first call, so it exists even for a registration made during static
  // initialisation.
  static QHash<QString, detail::ToolFormType> forms;
  return forms;
}
}  // namespace

void detail::registerToolFormType(const QString& name, ToolFormType type) {
  registry().insert(name, std::move(type));
}

void unregisterToolForms() { registry().clear(); }

bool isRegistered(const QString& name) { return registry().contains(name); }

QStringList registeredToolFormNames() {
  QStringList names = registry().keys();
  names.sort();
  return names;
}

Form* toolForm(const QString& name) {
  auto it = registry().constFind(name);
  if (it == registry().constEnd()) return nullptr;
  return &it->instance();
}

Form* loadedToolForm(const QString& name) {
  auto it = registry().constFind(name);
  if (it == registry().constEnd()) return nullptr;
  return it->loaded();
}

QString toolFormName(const Form& f) {
  for (auto it = registry().constBegin(); it != registry().constEnd(); ++it) {
    // Asks loaded() and not instance(), which would create each form that the search passes.
    if (it->loaded() == &f) return it.key();
  }
  return QString();
}

void reenableOnUnload(Form& opened, QWidget* opener) {
  if (!opener) return;
  QPointer<QWidget> weak(opener);
  QObject::connect(
      &opened, &Form::formUnloaded, opener,
      [weak] {
        if (!weak) return;
        weak->setEnabled(true);
        if (weak->isVisible()) {
          weak->activateWindow();
          weak->setFocus();
        }
      },
      Qt::SingleShotConnection);
}

Form* openForm(const QString& name, QWidget* opener) {
  Form* f = toolForm(name);
  if (!f) return nullptr;
  // Connected before Show, so that an unload during Show still re-enables the opener.
  reenableOnUnload(*f, opener);
  f->Show();
  return f;
}

bool enableLauncher(QWidget* launcher, const QString& formName) {
  const bool registered = isRegistered(formName);
  if (launcher) {
    launcher->setEnabled(registered);
    if (!registered) launcher->setToolTip(kNotAvailableTip);
  }
  return registered;
}

bool enableLauncher(QAction* launcher, const QString& formName) {
  const bool registered = isRegistered(formName);
  if (launcher) {
    launcher->setEnabled(registered);
    if (!registered) launcher->setToolTip(kNotAvailableTip);
  }
  return registered;
}

void ToolFormClosed(Form& closing) {
  Form* active = gActiveToolForm.data();
  if (active == &closing || !active || !active->isFormLoaded()) {
    gToolFormOpen = false;
    gActiveToolForm = nullptr;
  }
}

}  // namespace tarvo
