#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <mutex>
#include <vector>

namespace tarvo {

// Makes a batch of file writes durable with one flush of the disk at its end, instead of one per
// file.
//
// While a batch is open on a thread, SaveBytesAtomic there (and WriteLines, WriteTextFile and the
// other whole-file savers built on it) still writes every file atomically, a temporary file
// renamed into place, so a crash never leaves a half-written file; it only no longer waits for the
// disk. commit() then flushes every file system the batch wrote to, once each, and only when it
// returns is the batch's work known to be on the disk. Files written some other way (a copied
// music file) join the batch with add(path).
//
// A batch opened while another is open on the same thread joins the outer one: only the
// outermost batch flushes. Work for a batch may also be done on other threads: there a batch made
// from the shared one joins it (see below); the shared batch must outlive that work, and is
// committed once the work has ended.
class DurableBatch {
 public:
  DurableBatch();
  // Joins `shared`, opened on another thread, for the saves of this thread while this object
  // lives: they are flushed by the outermost batch of `shared`. Saves before and after it are not.
  explicit DurableBatch(DurableBatch& shared);
  // Flushes what commit() did not (errors are then ignored: the caller that cares commits).
  ~DurableBatch();
  DurableBatch(const DurableBatch&) = delete;
  DurableBatch& operator=(const DurableBatch&) = delete;

  // The file system holding `path` (a file or a folder; a missing file counts by its folder) is
  // flushed at the end.
  void add(const QString& path);

  // A file was written into `folder` (its path in the system's encoding) on the file system
  // `device`. Costs nothing when the batch already flushes that file system; a new one is opened
  // through the folder.
  void addWritten(dev_t device, const QByteArray& folder);

  // The file systems the batch flushes at its end, by device number.
  std::vector<dev_t> devices() const;

  // Flushes every file system the batch wrote to. VbError 75 (or 61 when the disk is full) when
  // the system cannot confirm that everything written is on the disk. The batch then starts
  // anew, empty.
  void commit();

  // The outermost batch open on this thread (or joined from another), or nullptr.
  static DurableBatch* current();

  // While one lives, no batch is open on this thread: what runs meanwhile (an event handler that
  // a wait of the batch's own procedure lets in) saves as if there were none, each save on the
  // disk before it returns, and a batch it opens is its own. The batch is open again at its end.
  class SetAside {
   public:
    SetAside();
    ~SetAside();
    SetAside(const SetAside&) = delete;
    SetAside& operator=(const SetAside&) = delete;

   private:
    DurableBatch* batch_;
  };

 private:
  struct Target {
    dev_t device;
    int fd;        // an open folder on that file system; -1: flush the whole system
    QString path;  // the path it was opened for, named in an error
  };
  void flush(bool raise);
  bool knows(dev_t device) const;
  void addOpened(int fd, const QString& path);

  DurableBatch* outer_ = nullptr;     // the batch this one joined, or nullptr for the outermost
  bool shared_ = false;               // made from a batch of another thread
  DurableBatch* previous_ = nullptr;  // this thread's batch before it, put back at its end
  mutable std::mutex mutex_;          // targets_, written from every thread that joined
  std::vector<Target> targets_;
};

}  // namespace tarvo
