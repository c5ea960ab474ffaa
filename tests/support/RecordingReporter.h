#pragma once

#include <QString>
#include <QStringList>
#include <exception>

#include "platform/forms/EventBoundary.h"
#include "platform/vb/VbError.h"

namespace tarvo::test {

// Installed while it lives: records what the program's error handler would show for the errors
// handlers leave unhandled, as "procedure: description".
class RecordingReporter : public HandlerErrorReporter {
 public:
  RecordingReporter() { before_ = setHandlerErrorReporter(this); }
  ~RecordingReporter() override { setHandlerErrorReporter(before_); }
  RecordingReporter(const RecordingReporter&) = delete;
  RecordingReporter& operator=(const RecordingReporter&) = delete;
  void report(const QString& procedure, const std::exception& error) noexcept override {
    const auto* vb = dynamic_cast<const VbError*>(&error);
    reports << procedure + QStringLiteral(": ") +
                   (vb ? vb->description() : QString::fromUtf8(error.what()));
  }
  QStringList reports;

 private:
  HandlerErrorReporter* before_ = nullptr;
};

}  // namespace tarvo::test
