#pragma once

// A disk that answers no read of one file until the test lets it go: what a disk that spins up,
// or a network share, does to a window that reads the file. The file layer's readers read a file
// as the changes queued for it leave it; an unchanged rewrite of the file is queued behind a job
// that keeps the writer of the queued saves busy, and every reader of the file waits in it for
// the disk. A read on the writer's own thread is not held. Like HeldDisk, it gives up after a
// minute: a read that holds the event loop then fails its test instead of hanging it.

#include <QString>
#include <atomic>
#include <memory>
#include <optional>

#include "platform/fso/BackgroundWriter.h"
#include "platform/fso/QueuedSave.h"
#include "support/OtherWriters.h"
#include "support/WriteWaitWatch.h"

namespace tarvo::test {

class HeldRead {
 public:
  explicit HeldRead(const QString& path) {
    QueueChanges(
        QueuedChanges().edit(path,
                             [hold = disk_.hold(), reads = reads_](
                                 const std::optional<QByteArray>&) -> std::optional<QByteArray> {
                               if (!BackgroundWriter::onWriterThread()) {
                                 ++*reads;
                                 hold();
                               }
                               return std::nullopt;  // the file as it is
                             }),
        QStringLiteral("HeldRead"));
  }
  HeldRead(const HeldRead&) = delete;
  HeldRead& operator=(const HeldRead&) = delete;
  ~HeldRead() { letGo(); }

  void letGo() {
    disk_.letGo();
    busy_.letGo();
  }
  // True until the test lets the disk go on or it gives up.
  bool stillHolds() const { return disk_.stillHolds(); }
  // The reads of the file that have reached the disk so far.
  int reads() const { return reads_->load(); }

 private:
  WriterBusy busy_;
  HeldDisk disk_;
  std::shared_ptr<std::atomic<int>> reads_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace tarvo::test
