/*
 * Wraps the toolkit's accessibility interface of a widget in one that passes reads straight
 * through and drops the changing calls it forwards while input is held. Once the factory is
 * installed, the toolkit asks it for an interface; the factory asks the toolkit again under a flag
 * that makes it stand aside, and puts the answer inside the wrapper. The wrapper tests the hold at
 * the moment of each such call, so one made before a hold begins obeys it all the same.
 */
#include "platform/forms/AccessibleHold.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QPointer>

#include "platform/forms/InputHold.h"

namespace tarvo {

namespace {

// The toolkit's own interface for a widget, with the calls that change the control kept back
// while a hold keeps the user's input from its window.
class HeldAccessible final : public QAccessibleInterface,
                             public QAccessibleActionInterface,
                             public QAccessibleValueInterface,
                             public QAccessibleEditableTextInterface {
 public:
  explicit HeldAccessible(QAccessibleInterface* inner)
      : inner_(inner), innerId_(QAccessible::uniqueId(inner)), object_(inner->object()) {}
  // The toolkit's interface goes with this one while the program runs; at its end the toolkit
  // empties its cache of both itself, in any order.
  ~HeldAccessible() override {
    // Releasing by id makes the toolkit's cache delete the interface and drop its entry together;
    // a plain delete would leave the entry pointing at freed memory.
    if (!QCoreApplication::closingDown()) QAccessible::deleteAccessibleInterface(innerId_);
  }

  bool isValid() const override { return inner_->isValid(); }
  QObject* object() const override { return object_.data(); }
  QWindow* window() const override { return inner_->window(); }
  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    return inner_->relations(match);
  }
  QAccessibleInterface* focusChild() const override { return inner_->focusChild(); }
  QAccessibleInterface* childAt(int x, int y) const override { return inner_->childAt(x, y); }
  QAccessibleInterface* parent() const override { return inner_->parent(); }
  QAccessibleInterface* child(int index) const override { return inner_->child(index); }
  int childCount() const override { return inner_->childCount(); }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return inner_->indexOfChild(child);
  }
  QString text(QAccessible::Text t) const override { return inner_->text(t); }
  void setText(QAccessible::Text t, const QString& text) override {
    if (!held()) inner_->setText(t, text);
  }
  QRect rect() const override { return inner_->rect(); }
  QAccessible::Role role() const override { return inner_->role(); }
  QAccessible::State state() const override { return inner_->state(); }
  QColor foregroundColor() const override { return inner_->foregroundColor(); }
  QColor backgroundColor() const override { return inner_->backgroundColor(); }
  void virtual_hook(int id, void* data) override { inner_->virtual_hook(id, data); }
  // An interface is offered only where the inner one has it, which is why the forwarding methods
  // below use the inner pointers without a null test. The result is a bare void*, and each base
  // has its own address within the object, so the cast to the exact base must come first.
  void* interface_cast(QAccessible::InterfaceType t) override {
    switch (t) {
      case QAccessible::ActionInterface:
        return inner_->actionInterface() ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
      case QAccessible::ValueInterface:
        return inner_->valueInterface() ? static_cast<QAccessibleValueInterface*>(this) : nullptr;
      case QAccessible::EditableTextInterface:
        return inner_->editableTextInterface()
                   ? static_cast<QAccessibleEditableTextInterface*>(this)
                   : nullptr;
      default:
        return inner_->interface_cast(t);
    }
  }

  // Actions: press, toggle, show the menu, increase, decrease, take the focus...
  QStringList actionNames() const override { return inner_->actionInterface()->actionNames(); }
  QString localizedActionName(const QString& name) const override {
    return inner_->actionInterface()->localizedActionName(name);
  }
  QString localizedActionDescription(const QString& name) const override {
    return inner_->actionInterface()->localizedActionDescription(name);
  }
  // Dropped, not queued: an action asked for during a hold is not carried out when the hold ends.
  void doAction(const QString& name) override {
    if (!held()) inner_->actionInterface()->doAction(name);
  }
  QStringList keyBindingsForAction(const QString& name) const override {
    return inner_->actionInterface()->keyBindingsForAction(name);
  }

  // A value (a slider, a spin box).
  QVariant currentValue() const override { return inner_->valueInterface()->currentValue(); }
  void setCurrentValue(const QVariant& value) override {
    if (!held()) inner_->valueInterface()->setCurrentValue(value);
  }
  QVariant maximumValue() const override { return inner_->valueInterface()->maximumValue(); }
  QVariant minimumValue() const override { return inner_->valueInterface()->minimumValue(); }
  QVariant minimumStepSize() const override { return inner_->valueInterface()->minimumStepSize(); }

  // A box's text.
  void deleteText(int start, int end) override {
    if (!held()) inner_->editableTextInterface()->deleteText(start, end);
  }
  void insertText(int offset, const QString& text) override {
    if (!held()) inner_->editableTextInterface()->insertText(offset, text);
  }
  void replaceText(int start, int end, const QString& text) override {
    if (!held()) inner_->editableTextInterface()->replaceText(start, end, text);
  }

 private:
  // A destroyed widget counts as held, so changing calls stop before they reach an interface whose
  // control is gone; the order of the test also keeps a null pointer from inputHeldFrom.
  bool held() const { return !object_ || inputHeldFrom(object_.data()); }

  QAccessibleInterface* inner_;
  QAccessible::Id innerId_;
  QPointer<QObject> object_;
};

// Set while the factory queries the toolkit, which asks its factories again for the same object;
// without it heldAccessible would call itself without end.
bool gAskingTheToolkit = false;

// A null return means no answer from this factory, and the toolkit goes on to its other ways of
// making an interface.
QAccessibleInterface* heldAccessible(const QString&, QObject* object) {
  if (gAskingTheToolkit || !object || !object->isWidgetType()) return nullptr;
  // The toolkit's own interface, as it would make it without this factory.
  gAskingTheToolkit = true;
  QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(object);
  gAskingTheToolkit = false;
  return inner ? new HeldAccessible(inner) : nullptr;
}

bool gInstalled = false;

}  // namespace

void installAccessibleHolds() {
  // The flag is set only after the application test passes, so a call made before a QApplication
  // exists changes nothing and a later one can still install.
  if (gInstalled || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  gInstalled = true;
  QAccessible::installFactory(heldAccessible);
}

}  // namespace tarvo
