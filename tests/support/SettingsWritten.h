#pragma once

#include <QCoreApplication>
#include <QEvent>

#include "platform/fso/BackgroundWriter.h"

namespace tarvo::test {

// Waits until every change of the settings handed to a writer (as every change made on the event
// loop's thread is) has been written or refused, and runs the reports of their ends.
inline void settingsWritten() {
  BackgroundWriter::waitForAll();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

}  // namespace tarvo::test
