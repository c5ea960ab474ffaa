#pragma once

// The console's screen lock over its controls: while it is locked the controls it covers are
// disabled, whatever else asks to enable them. Every path of the console that enables or disables
// a covered control goes through setEnabled, which records the state the control wants and applies
// it only while the lock is open; unlocking gives each control the state it wants by then (not
// "all on"), so a fade that ends or begins during the lock leaves the panels as it wants them.

#include <QAction>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace tarvo {

class ScreenLock {
 public:
  // Adds a control to those the lock covers.
  void cover(QWidget* control);
  void cover(QAction* control);
  bool covers(const QObject* control) const;

  bool locked() const { return locked_; }
  // Records each covered control's own state as the state it wants and disables it.
  void lock();
  // Gives each covered control the state it wants.
  void unlock();

  // Enables or disables a control: a covered one records `on` and takes it only while unlocked;
  // any other takes `on` at once.
  void setEnabled(QWidget* control, bool on);
  void setEnabled(QAction* control, bool on);
  // The state a covered control wants; for any other, its own state.
  bool wanted(const QObject* control) const;

 private:
  struct Entry {
    QPointer<QObject> control;
    bool wanted = true;
  };
  Entry* find(const QObject* control);
  const Entry* find(const QObject* control) const;
  void setEnabled(QObject* control, bool on);

  std::vector<Entry> covered_;
  bool locked_ = false;
};

}  // namespace tarvo
