#include "platform/forms/Form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHideEvent>
#include <QMenuBar>
#include <QResizeEvent>
#include <unordered_map>

namespace tarvo {

namespace {

std::unordered_map<std::type_index, Form*>& defaults() {
  static std::unordered_map<std::type_index, Form*> map;
  return map;
}

QList<Form*>& loaded() {
  static QList<Form*> list;
  return list;
}

// Removes a form from the default instances and the loaded forms.
void detach(Form* f) {
  auto& map = defaults();
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (it->second == f) {
      map.erase(it);
      break;
    }
  }
  loaded().removeAll(f);
}

}  // namespace

namespace detail {

Form* defaultInstance(std::type_index type) {
  auto it = defaults().find(type);
  return it == defaults().end() ? nullptr : it->second;
}

void setDefaultInstance(std::type_index type, Form* f) { defaults()[type] = f; }

}  // namespace detail

Form::Form() : VbControl<QWidget>(nullptr, Qt::Window) {}

Form::~Form() {
  detach(this);
  FormActivation::instance().forget(this);
}

void Form::Show() {
  show();
  raise();
  activateWindow();
}

int Form::ScaleHeight() const {
  return pixelsToTwips(height() - property(kMenuBarHeightProperty).toInt());
}

QMenuBar* Form::MenuBar() {
  if (menuBar_) return menuBar_;
  // The controls placed so far keep their twips: they move down under the bar.
  const QList<QWidget*> placed = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  QList<QRect> twips;
  for (QWidget* w : placed) twips.append(twipsGeometry(w));
  menuBar_ = new QMenuBar(this);
  menuBar_->setObjectName(QStringLiteral("MenuBar"));
  // The bar's height as it stands with a menu in it (an empty bar reports less).
  QAction* probe = menuBar_->addAction(QStringLiteral("&M"));
  setProperty(kMenuBarHeightProperty, menuBar_->sizeHint().height());
  menuBar_->removeAction(probe);
  delete probe;
  for (int i = 0; i < placed.size(); ++i) {
    const QRect& r = twips[i];
    setTwipsGeometry(placed[i], r.x(), r.y(), r.width(), r.height());
  }
  placeMenuBar();
  menuBar_->show();
  return menuBar_;
}

void Form::placeMenuBar() {
  if (menuBar_) menuBar_->setGeometry(0, 0, width(), property(kMenuBarHeightProperty).toInt());
}

void Form::ZOrder(int position) {
  if (position != 0) {
    lower();
    return;
  }
  if (!isEnabled() || QApplication::activeModalWidget() || QApplication::activePopupWidget())
    return;
  raise();
}

bool Form::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) FormActivation::instance().windowActivated(this);
  return VbControl<QWidget>::event(e);
}

void Form::closeEvent(QCloseEvent* e) {
  // The window's close button unloads through the handlers; the form hides only if they agree.
  // A disabled form ignores close requests, as a disabled window ignores every other input: it
  // is waiting for work that must end first (a modal tool form, the exit backup).
  e->ignore();
  if (!isEnabled()) return;
  if (loaded_) {
    unload(*this, vbFormControlMenu);
  } else {
    hide();
  }
}

void Form::resizeEvent(QResizeEvent* e) {
  VbControl<QWidget>::resizeEvent(e);
  placeMenuBar();
  if (loaded_ && !unloading_) Form_Resize();
}

void Form::hideEvent(QHideEvent* e) {
  VbControl<QWidget>::hideEvent(e);
  if (!e->spontaneous()) FormActivation::instance().forget(this);
}

void loadForm(Form& f) {
  if (f.loaded_) return;
  if (!loaded().contains(&f)) loaded().append(&f);
  f.loaded_ = true;
  if (!f.initialized_) {
    f.initialized_ = true;
    f.Form_Initialize();
  }
  f.Form_Load();
}

bool unload(Form& f, int unloadMode) {
  if (!f.loaded_) return true;
  if (f.unloading_) return false;  // Unload called again from its own handlers
  struct Guard {
    Form& f;
    ~Guard() { f.unloading_ = false; }
  } guard{f};
  f.unloading_ = true;
  int cancel = 0;
  f.Form_QueryUnload(cancel, unloadMode);
  if (cancel != 0) return false;
  f.Form_Unload(cancel);
  if (cancel != 0) return false;
  f.loaded_ = false;
  detach(&f);
  FormActivation::instance().forget(&f);
  f.hide();
  emit f.formUnloaded();
  f.deleteLater();
  return true;
}

QList<Form*> loadedForms() { return loaded(); }

FormActivation& FormActivation::instance() {
  static FormActivation tracker;
  return tracker;
}

void FormActivation::windowActivated(QWidget* window) {
  Form* f = qobject_cast<Form*>(window);
  if (!f || !f->isFormLoaded() || f == active_) return;
  QPointer<Form> previous = active_;
  QPointer<Form> current = f;
  active_ = f;
  if (previous) previous->Form_Deactivate();
  if (current && current->isFormLoaded()) current->Form_Activate();
}

void FormActivation::forget(Form* f) {
  if (active_ == f) active_ = nullptr;
}

}  // namespace tarvo
