/*
 * Writes files onto discs through libisoburn, behind one system object and one object per grabbed
 * drive. The library is started on first need; a scan yields addresses, and opening an address
 * yields its drive. On a drive the order is prepare, start the write, poll the progress, finish; a
 * prepared session can be dropped until the write starts. All of this shares one message queue,
 * which is emptied before opening, preparing or writing so that a text read after a failure
 * belongs to that failure. Failures to start, open, prepare or write leave as exceptions carrying
 * the library's text.
 */
#include "platform/burn/DiscBurner.h"

// libisofs and libisoburn need uint8_t and uint32_t declared before their headers.
#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

#include <cstdint>
#include <cstdlib>
using namespace burn;  // libisoburn.h names libburn's types without the C++ namespace
#include <libisoburn/libisoburn.h>

#include <QFileInfo>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

namespace tarvo {

namespace {

// The library's messages: the queue keeps errors for us to read, nothing is printed.
constexpr const char* kQueueSeverity = "SORRY";

// The most severe of the messages waiting in the library's queue (the last of equal ones), or
// `fallback` when there is none. Empties the queue.
QString takeMessage(const QString& fallback) {
  // Mildest first: a position here is the rank, so MISHAP is 1 and FATAL is 3. A word not listed
  // ranks -1.
  static const char* const kOrder[] = {"SORRY", "MISHAP", "FAILURE", "FATAL", "ABORT"};
  auto rank = [](const char* severity) {
    for (int i = 0; i < 5; ++i)
      if (qstrcmp(severity, kOrder[i]) == 0) return i;
    return -1;
  };
  QString best;
  int bestRank = -1;
  int code = 0;
  int osErrno = 0;
  char text[BURN_MSGS_MESSAGE_LEN];
  char severity[80];
  while (burn_msgs_obtain(const_cast<char*>(kQueueSeverity), &code, text, &osErrno, severity) > 0) {
    const int r = rank(severity);
    // Starting from -1 and accepting equal ranks keeps even a message of unlisted severity until a
    // listed one comes. FAILURE, SORRY, FAILURE leaves the second FAILURE.
    if (r >= bestRank) {
      bestRank = r;
      best = QString::fromUtf8(text).trimmed();
    }
  }
  return best.isEmpty() ? fallback : best;
}

[[noreturn]] void fail(const QString& fallback) { throw BurnFailure(takeMessage(fallback)); }

QString phaseText(burn_drive_status status) {
  switch (status) {
    case BURN_DRIVE_IDLE:
      return QStringLiteral("Done");
    case BURN_DRIVE_SPAWNING:
      return QStringLiteral("Starting");
    case BURN_DRIVE_WRITING_LEADIN:
      return QStringLiteral("Writing lead-in");
    case BURN_DRIVE_WRITING_LEADOUT:
      return QStringLiteral("Writing lead-out");
    case BURN_DRIVE_WRITING_PREGAP:
      return QStringLiteral("Writing pre-gap");
    case BURN_DRIVE_CLOSING_TRACK:
      return QStringLiteral("Closing track");
    case BURN_DRIVE_CLOSING_SESSION:
      return QStringLiteral("Closing session");
    case BURN_DRIVE_FORMATTING:
      return QStringLiteral("Formatting");
    case BURN_DRIVE_GRABBING:
      return QStringLiteral("Opening the drive");
    // Plain writing and each status without a case of its own share this text, so the phase is not
    // left blank.
    default:
      return QStringLiteral("Writing");
  }
}

// Owns the grabbed drive, its info list and the parts of at most one session.
class LibburnDrive final : public BurnDrive {
 public:
  // Takes over the info list; the grabbed drive is its first entry.
  LibburnDrive(QString address, burn_drive_info* info)
      : address_(std::move(address)), info_(info), drive_(info[0].drive) {}

  ~LibburnDrive() override {
    if (writing_) {
      // Only reached when the caller gave up on a running write: stop it before letting go.
      burn_drive_cancel(drive_);
      burn_progress p;
      // The cancel is only a request. The write still uses the session's objects until the drive
      // is idle, so freeing them has to wait.
      while (burn_drive_get_status(drive_, &p) != BURN_DRIVE_IDLE)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      // cancelPrepared() returns at once while this is set, and the session would leak.
      writing_ = false;
    }
    // The order matters: revoking a session needs the drive still grabbed, and drive_ was taken
    // from the info list, which therefore goes last.
    cancelPrepared();
    isoburn_drive_release(drive_, 0);
    burn_drive_info_free(info_);
    takeMessage(QString());
  }

  QString address() const override { return address_; }

  DiscMedia media() override {
    DiscMedia m;
    int number = 0;
    char name[80] = {0};
    if (burn_disc_get_profile(drive_, &number, name) > 0) m.profile = QString::fromUtf8(name);
    switch (isoburn_disc_get_status(drive_)) {
      case BURN_DISC_BLANK:
        m.state = DiscState::Blank;
        break;
      case BURN_DISC_APPENDABLE:
        m.state = DiscState::Appendable;
        break;
      case BURN_DISC_FULL:
        m.state = DiscState::Closed;
        break;
      case BURN_DISC_EMPTY:
        m.state = DiscState::NoDisc;
        break;
      default:
        m.state = DiscState::Unsuitable;
        break;
    }
    // Free space is asked for only where a session can go; the other states keep 0. The throwaway
    // options are built like those of the real write, so the figure fits it.
    if (m.state == DiscState::Blank || m.state == DiscState::Appendable) {
      burn_write_opts* opts = newWriteOptions();
      m.freeBytes = qint64(isoburn_disc_available_space(drive_, opts));
      burn_write_opts_free(opts);
    }
    // Leftover messages would otherwise be blamed on a later operation.
    takeMessage(QString());
    return m;
  }

  qint64 prepare(const QStringList& files, const QString& volumeId) override {
    // Drops a session prepared earlier, whose objects would leak once the members below are set
    // anew.
    cancelPrepared();
    takeMessage(QString());

    isoburn_read_opts* readOpts = nullptr;
    if (isoburn_ropt_new(&readOpts, 0) <= 0) fail(QStringLiteral("Out of memory"));
    isoburn_ropt_set_extensions(readOpts, isoburn_ropt_noiso1999 | isoburn_ropt_noaaip |
                                              isoburn_ropt_noacl | isoburn_ropt_noea);
    isoburn_ropt_set_input_charset(readOpts, const_cast<char*>("UTF-8"));
    // Blank media give an empty tree, appendable media the tree of the earlier sessions; the files
    // are added to whichever it is.
    const int read = isoburn_read_image(drive_, readOpts, &image_);
    isoburn_ropt_destroy(&readOpts, 0);
    if (read <= 0) {
      // Null keeps later clean-up from releasing an image that was not delivered.
      image_ = nullptr;
      fail(QStringLiteral("The disc's earlier sessions cannot be read."));
    }

    IsoDir* root = iso_image_get_root(image_);
    for (const QString& file : files) {
      const QString name = QFileInfo(file).fileName();
      // Running before each add, this also settles clashes within the list: of a/Song.wav and
      // b/song.wav only the second stays.
      removeNamed(root, name);
      IsoNode* node = nullptr;
      const int r = iso_tree_add_new_node(image_, root, name.toUtf8().constData(),
                                          file.toUtf8().constData(), &node);
      // The reason comes from the returned code here, not from the message queue.
      if (r < 0) {
        const QString why = QString::fromUtf8(iso_error_to_msg(r));
        cancelPrepared();
        throw BurnFailure(QStringLiteral("Cannot add \"%1\" to the disc: %2").arg(file, why));
      }
    }
    iso_image_set_volume_id(image_, volumeId.toUtf8().constData());

    if (isoburn_igopt_new(&imageOpts_, 0) <= 0) {
      cancelPrepared();
      fail(QStringLiteral("Out of memory"));
    }
    isoburn_igopt_set_extensions(imageOpts_, isoburn_igopt_rockridge | isoburn_igopt_joliet);
    isoburn_igopt_set_relaxed(imageOpts_, isoburn_igopt_joliet_long_names);
    isoburn_igopt_set_out_charset(imageOpts_, const_cast<char*>("UTF-8"));
    if (isoburn_prepare_disc(drive_, &disc_, imageOpts_) <= 0) {
      disc_ = nullptr;
      // Taken before the clean-up, whose own calls could queue further messages.
      const QString why = takeMessage(QStringLiteral("The session could not be prepared."));
      cancelPrepared();
      throw BurnFailure(why);
    }
    writeOpts_ = newWriteOptions();
    // Data sectors hold 2048 bytes, so 1000 sectors give 2,048,000. Widening before the product
    // keeps sizes beyond 2 GiB from overflowing.
    return qint64(burn_disc_get_sectors(disc_)) * 2048;
  }

  // May be repeated: with nothing prepared each step meets a null pointer. During a write it does
  // nothing, as the library's thread is using these objects.
  void cancelPrepared() override {
    if (writing_) return;
    if (disc_) {
      // Preparing may already have set the image's generation going, so it is revoked before the
      // disc object is freed.
      isoburn_cancel_prepared_write(drive_, nullptr, 0);
      burn_disc_free(disc_);
      disc_ = nullptr;
    }
    releaseSession();
  }

  void startWrite() override {
    if (!disc_ || !writeOpts_) throw BurnFailure(QStringLiteral("No session is prepared."));
    takeMessage(QString());
    writing_ = true;
    isoburn_disc_write(writeOpts_, disc_);
  }

  BurnProgress progress() override {
    BurnProgress p;
    burn_progress bp{};
    const burn_drive_status status = burn_drive_get_status(drive_, &bp);
    // Also true when no write was started, so a polling loop ends instead of waiting for nothing.
    p.done = !writing_ || status == BURN_DRIVE_IDLE;
    p.phase = phaseText(status);
    p.sectorsDone = bp.sector;
    p.sectorsTotal = bp.sectors;
    return p;
  }

  void finishWrite() override {
    if (!writing_) throw BurnFailure(QStringLiteral("No write has been started."));
    burn_progress bp{};
    // Waits by itself: a call before progress() reports done blocks the caller but does not cut
    // the write short.
    while (burn_drive_get_status(drive_, &bp) != BURN_DRIVE_IDLE)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    writing_ = false;
    // Idle only means the drive has stopped; this tells whether the data went out well. The
    // session is activated only after a good write.
    const bool good = isoburn_drive_wrote_well(drive_) > 0;
    QString why;
    if (!good) why = takeMessage(QStringLiteral("The disc could not be written."));
    if (good && isoburn_activate_session(drive_) <= 0)
      why = takeMessage(QStringLiteral("The new session could not be completed."));
    // Both outcomes free the session before anything is thrown, so the drive can take another
    // prepare().
    burn_disc_free(disc_);
    disc_ = nullptr;
    releaseSession();
    if (!why.isEmpty()) throw BurnFailure(why);
  }

 private:
  burn_write_opts* newWriteOptions() {
    burn_write_opts* opts = burn_write_opts_new(drive_);
    burn_write_opts_set_multi(opts, 1);  // the disc stays appendable
    // Lets the drive pause and resume when data arrives late, instead of spoiling the disc.
    burn_write_opts_set_underrun_proof(opts, 1);
    return opts;
  }

  // Takes every entry whose name equals `name` in any case spelling out of the folder: the disc
  // never holds two names that differ only in case.
  static void removeNamed(IsoDir* dir, const QString& name) {
    IsoDirIter* iter = nullptr;
    if (iso_dir_get_children(dir, &iter) < 0) return;
    IsoNode* node = nullptr;
    // Matches are gathered first and removed after the walk, because removing a node would upset
    // the iterator standing on it.
    QList<IsoNode*> found;
    while (iso_dir_iter_next(iter, &node) == 1) {
      if (QString::fromUtf8(iso_node_get_name(node)).compare(name, Qt::CaseInsensitive) == 0)
        found.append(node);
    }
    iso_dir_iter_free(iter);
    for (IsoNode* n : found) iso_node_remove(n);
  }

  // Frees in reverse order of creation. disc_ is not handled here: callers free it beforehand.
  void releaseSession() {
    if (writeOpts_) burn_write_opts_free(writeOpts_);
    writeOpts_ = nullptr;
    if (imageOpts_) isoburn_igopt_destroy(&imageOpts_, 0);
    imageOpts_ = nullptr;
    if (image_) iso_image_unref(image_);
    image_ = nullptr;
  }

  QString address_;
  burn_drive_info* info_;
  burn_drive* drive_;
  IsoImage* image_ = nullptr;
  isoburn_imgen_opts* imageOpts_ = nullptr;
  burn_disc* disc_ = nullptr;
  burn_write_opts* writeOpts_ = nullptr;
  // True from startWrite() until finishWrite() or the destructor has seen the drive idle.
  bool writing_ = false;
};

// Where the library's drive scan leaves its answer (see LibburnSystem::recorders).
struct ScanAnswer {
  burn_drive_info* list = nullptr;
  unsigned int count = 0;
};

ScanAnswer& scanAnswer() {
  static ScanAnswer answer;
  return answer;
}

// Held for a whole scan, since all callers share the one answer.
std::mutex& scanMutex() {
  static std::mutex m;
  return m;
}

// Long enough for a machine with several drives to answer; the scan itself has no limit.
constexpr std::chrono::seconds kScanLimit{30};

class LibburnSystem final : public BurnSystem {
 public:
  void start() override {
    std::lock_guard lock(mutex_);
    if (started_) return;
    char message[1024] = {0};
    if (isoburn_initialize(message, 0) <= 0) {
      const QString why = QString::fromUtf8(message).trimmed();
      throw BurnFailure(why.isEmpty() ? QStringLiteral("The burning library could not start.")
                                      : why);
    }
    burn_msgs_set_severities(const_cast<char*>(kQueueSeverity), const_cast<char*>("NEVER"),
                             const_cast<char*>("tarvo: "));
    // File names on Linux are UTF-8 whatever the locale says.
    iso_set_local_charset(const_cast<char*>("UTF-8"), 0);
    // Set only on success, so a failed start can be tried again and the exit handler is registered
    // just once.
    started_ = true;
    std::atexit([] { isoburn_finish(); });
  }

  QStringList recorders() override {
    // Takes and releases its own lock before the scan's lock is taken, so the two are not held
    // together.
    start();
    QStringList found;
    std::lock_guard lock(scanMutex());
    // The library scans on a thread of its own and writes its answer through the pointers the
    // call that began the scan gave it, whenever the scan ends; the call answers 0 until then. So
    // the answer lands in storage that outlives every caller, and the scan is asked again until
    // it has ended. A scan that outlasts the limit is taken up again by the next call.
    ScanAnswer& answer = scanAnswer();
    const auto limit = std::chrono::steady_clock::now() + kScanLimit;
    int r = 0;
    while ((r = burn_drive_scan(&answer.list, &answer.count)) == 0) {
      if (std::chrono::steady_clock::now() >= limit) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Emptying the shared answer gives the next scan a clean slot and leaves this call the only
    // one to free the list.
    burn_drive_info* list = std::exchange(answer.list, nullptr);
    const unsigned int count = std::exchange(answer.count, 0u);
    if (r < 0 || !list) {
      if (list) burn_drive_info_free(list);
      takeMessage(QString());
      return found;
    }
    for (unsigned int i = 0; i < count; ++i) {
      // A drive counts when it writes CD-R or CD-RW; either is enough.
      if (!list[i].write_cdr && !list[i].write_cdrw) continue;
      char adr[BURN_DRIVE_ADR_LEN] = {0};
      if (burn_drive_get_adr(&list[i], adr) > 0) found.append(QString::fromUtf8(adr));
    }
    burn_drive_info_free(list);
    takeMessage(QString());
    return found;
  }

  std::unique_ptr<BurnDrive> open(const QString& address) override {
    start();
    takeMessage(QString());
    burn_drive_info* info = nullptr;
    // A local copy, because the library wants a writable character buffer.
    QByteArray adr = address.toUtf8();
    // bit 0: close the tray of a real drive when it is open.
    const int r = isoburn_drive_aquire(&info, adr.data(), 1);
    if (r <= 0) {
      const QString why = takeMessage(QStringLiteral("The drive cannot be opened."));
      throw BurnFailure(QStringLiteral("%1: %2").arg(address, why));
    }
    // From here the drive object owns the info list and releases the drive.
    return std::make_unique<LibburnDrive>(address, info);
  }

 private:
  std::mutex mutex_;
  bool started_ = false;
};

// Guards the installed pointer against a swap during a lookup.
std::mutex& systemMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<BurnSystem>& installed() {
  static std::shared_ptr<BurnSystem> system;
  return system;
}

}  // namespace

BurnSystem& burnSystem() {
  // Built even when another system is installed, but that costs little: the library itself waits
  // for start().
  static LibburnSystem libburn;
  std::lock_guard lock(systemMutex());
  if (installed()) return *installed();
  return libburn;
}

void setBurnSystem(std::shared_ptr<BurnSystem> system) {
  std::lock_guard lock(systemMutex());
  installed() = std::move(system);
}

}  // namespace tarvo
