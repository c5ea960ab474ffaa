#pragma once
// What a timer's tick has reported of its failures. A tick runs again and again, so a failure
// that repeats every tick is reported once; once a tick runs cleanly the record is cleared, so the
// same failure coming back later is reported again. A different failure is always reported.

#include <QString>
#include <QStringList>

namespace tarvo {

class TickErrors {
 public:
  // A run of the tick starts.
  void begin() { failed_ = false; }
  // The run failed with `description`: true when it is to be reported (not reported since the
  // last clean run).
  bool report(const QString& description) {
    failed_ = true;
    if (shown_.contains(description)) return false;
    shown_ << description;
    return true;
  }
  // The run ends: a run without a failure clears the record.
  void end() {
    if (!failed_) shown_.clear();
  }

 private:
  QStringList shown_;
  bool failed_ = false;
};

}  // namespace tarvo
