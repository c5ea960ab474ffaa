#pragma once

#include <QString>
#include <memory>
#include <mutex>
#include <optional>

#include "console/ConsoleServices.h"

namespace tarvo {

// A setting of the console saved whenever the DJ changes it, so that it outlives a crash: the
// save goes to the console's writer (its own thread, in order with the other writes) and the
// event loop never waits for it. The newest value handed in is the one the writer saves: changes
// made while a save waits for the disk go to the disk in one save, never one save each.
class BackgroundSetting {
 public:
  BackgroundSetting(QString section, QString key)
      : section_(std::move(section)), key_(std::move(key)) {}

  // Hands `value` in. When the writer takes a new save for it, `done` runs on the event loop once
  // that save is over (with the error when it failed); a value that joins a save already waiting
  // has that save's report.
  void save(PlayWriter& writer, const QString& value, BackgroundWriter::Report done);

 private:
  struct Waiting {
    std::mutex mutex;
    std::optional<QString> value;  // handed in, not yet taken by the writer
  };
  QString section_, key_;
  std::shared_ptr<Waiting> waiting_ = std::make_shared<Waiting>();
};

}  // namespace tarvo
