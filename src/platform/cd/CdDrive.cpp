/*
 * Finds the CD drives, both system devices and CUE sheets that act as drives, and turns the disc
 * in one into a checked table of contents. For either kind readToc gets a libcdio handle from
 * openDisc, lets tocOf read the tracks and frees the handle. A sheet of one data file goes to
 * libcdio, through links where names differ; a sheet of several is first rewritten as a temporary
 * sheet of one file, and readAudio then fetches sectors from the real files. openDisc has to run
 * before readsAudioItself and readAudio, because it sets the file list they use.
 */
#include "platform/cd/CdDrive.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>

namespace tarvo {

namespace {

// libcdio reports through a log handler; what it says goes into the reasons we give, never to
// the terminal.
thread_local QString tLastCdioMessage;

// Keeps the latest message of warning level or above and drops the rest. The text is held per
// thread, so a reason built on one thread cannot quote what libcdio said on another.
void quietLog(cdio_log_level_t level, const char message[]) {
  if (level >= CDIO_LOG_WARN) tLastCdioMessage = QString::fromUtf8(message).trimmed();
}

// libcdio has one handler for the whole process, so it is set once, however many threads get here
// first. The functions that begin work with libcdio call this before anything else.
void installQuietLog() {
  static std::once_flag once;
  std::call_once(once, [] { cdio_log_set_handler(quietLog); });
}

// Reasons are optional: callers may pass no string, so every reason is stored through this null
// check.
void setWhy(QString* why, const QString& text) {
  if (why) *why = text;
}

// Read by listCdDrives and changed by setSystemCdDrivesListed; atomic, so the two may run on
// different threads.
std::atomic<bool> gSystemDrivesListed{true};

// The tray flags of the image drives, by CUE path: open = true.
std::mutex& trayMutex() {
  static std::mutex m;
  return m;
}
// Hold trayMutex() for as long as the returned reference is used. A path that is not in the table
// counts as a closed tray.
QHash<QString, bool>& imageTrays() {
  static QHash<QString, bool> trays;
  return trays;
}

// Gives a whole table or none: the first bad track rejects the disc. Callers may therefore rely on
// at least one track, starts from 0 upwards in ascending order, no overlaps, and each track ending
// before the lead-out.
std::optional<CdToc> tocOf(CdIo_t* cdio, QString* why) {
  const track_t first = cdio_get_first_track_num(cdio);
  const track_t count = cdio_get_num_tracks(cdio);
  // The invalid marker has to be caught here, or the loop below would take it for a real number of
  // tracks.
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
    setWhy(why, QStringLiteral("The disc has no tracks."));
    return std::nullopt;
  }
  CdToc toc;
  toc.leadoutLsn = cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
  int32_t end = 0;
  // Numbering may start above 1: first 3 and count 2 visit tracks 3 and 4. The counter is an int
  // because track_t is too narrow to count past its own top value.
  for (int t = first; t < first + count; ++t) {
    CdTrack track;
    track.number = t;
    track.firstLsn = cdio_get_track_lsn(cdio, track_t(t));
    const lsn_t last = cdio_get_track_last_lsn(cdio, track_t(t));
    // Both ends are inclusive, hence the 1: sectors 0 to 299 make 300.
    track.sectors = last - track.firstLsn + 1;
    track.audio = cdio_get_track_format(cdio, track_t(t)) == TRACK_FORMAT_AUDIO;
    // A damaged sheet can give tracks before the disc's start, overlapping or empty ones, or
    // tracks past the lead-out: nothing of such a disc is read.
    if (track.firstLsn < end || track.sectors <= 0 || last >= toc.leadoutLsn) {
      setWhy(why, QStringLiteral("The disc's table of contents is damaged (track %1).").arg(t));
      return std::nullopt;
    }
    // The first sector after this track. The next track may start here or later, so a gap is
    // accepted and an overlap is not.
    end = track.firstLsn + track.sectors;
    toc.tracks.append(track);
  }
  return toc;
}

// ---------------------------------------------------------------------------------------------

class SystemCdDrive final : public CdDrive {
 public:
  explicit SystemCdDrive(QString device) : device_(std::move(device)) {}

  QString name() const override { return device_; }
  QString device() const override { return device_; }
  bool isImage() const override { return false; }

  // Asks the kernel on each call and keeps nothing. A failed ioctl returns -1 and lands in the
  // default case, together with the statuses not named here, as NotReady.
  CdDriveState state() override {
    // With O_NONBLOCK Linux opens the device even when no disc is in. Without it an empty or open
    // drive would fail here and could not be told from a busy one.
    const int fd = ::open(QFile::encodeName(device_).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
      // errno is read straight after the failed open, before another call can change it.
      return (errno == EACCES || errno == EPERM) ? CdDriveState::NoAccess : CdDriveState::NotReady;
    }
    const int status = ::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
    ::close(fd);
    switch (status) {
      case CDS_DISC_OK:
        return CdDriveState::Ready;
      case CDS_NO_DISC:
        return CdDriveState::NoDisc;
      case CDS_TRAY_OPEN:
        return CdDriveState::TrayOpen;
      default:
        return CdDriveState::NotReady;
    }
  }

  bool openTray(QString* why) override {
    installQuietLog();
    if (cdio_eject_media_drive(QFile::encodeName(device_).constData()) != DRIVER_OP_SUCCESS) {
      setWhy(why, QStringLiteral("The tray of %1 cannot be opened.").arg(device_));
      return false;
    }
    return true;
  }

  bool closeTray(QString* why) override {
    installQuietLog();
    // cdio_close_tray takes the driver by pointer and may write back the one it used, so it needs
    // a variable.
    driver_id_t driver = DRIVER_DEVICE;
    if (cdio_close_tray(QFile::encodeName(device_).constData(), &driver) != DRIVER_OP_SUCCESS) {
      setWhy(why, QStringLiteral("The tray of %1 cannot be closed.").arg(device_));
      return false;
    }
    return true;
  }

  CdIo_t* openDisc(QString* why) override {
    installQuietLog();
    // The state is asked first so that a missing permission gets its own reason. An open tray and
    // a busy drive are reported as no disc.
    const CdDriveState s = state();
    if (s != CdDriveState::Ready) {
      setWhy(why, s == CdDriveState::NoAccess
                      ? QStringLiteral("No permission to open %1.").arg(device_)
                      : QStringLiteral("No disc in %1.").arg(device_));
      return nullptr;
    }
    CdIo_t* cdio = cdio_open(QFile::encodeName(device_).constData(), DRIVER_DEVICE);
    if (!cdio) setWhy(why, QStringLiteral("%1 cannot be read: %2").arg(device_, tLastCdioMessage));
    return cdio;
  }

  int32_t readableSectors() const override { return INT32_MAX; }
  bool knownLittleEndian() const override { return false; }

 private:
  QString device_;
};

// ---------------------------------------------------------------------------------------------

class ImageCdDrive final : public CdDrive {
 public:
  // The path is made absolute because it is the key of the tray flag and part of the keys of the
  // temporary folders: a relative and an absolute spelling of one sheet then share the same tray.
  explicit ImageCdDrive(QString cue)
      : cue_(QFileInfo(cue).absoluteFilePath()),
        name_(QStringLiteral("Image: ") + QFileInfo(cue).fileName()) {}

  QString name() const override { return name_; }
  QString device() const override { return cue_; }
  bool isImage() const override { return true; }

  // An open tray hides the disc without looking at the files. Otherwise the sheet is read and its
  // files are opened anew, so a file that has gone shows as NoDisc on the next call.
  CdDriveState state() override {
    if (trayOpen()) return CdDriveState::TrayOpen;
    return binFiles(nullptr).isEmpty() ? CdDriveState::NoDisc : CdDriveState::Ready;
  }

  // Sets the flag and nothing else; a handle that openDisc gave out earlier stays open and remains
  // its owner's to destroy.
  bool openTray(QString*) override {
    std::lock_guard lock(trayMutex());
    imageTrays()[cue_] = true;
    return true;
  }

  bool closeTray(QString*) override {
    std::lock_guard lock(trayMutex());
    imageTrays()[cue_] = false;
    return true;
  }

  // Finds the sheet's files, joins them if there are several, and opens the sheet libcdio can
  // follow. Each step that fails leaves its own reason in *why.
  CdIo_t* openDisc(QString* why) override {
    installQuietLog();
    if (trayOpen()) {
      setWhy(why, QStringLiteral("The tray of %1 is open.").arg(name_));
      return nullptr;
    }
    const QStringList bins = binFiles(why);
    if (bins.isEmpty()) return nullptr;
    std::shared_ptr<const JoinedFiles> joined;
    if (bins.size() > 1) {
      joined = joinedFiles(bins, why);
      if (!joined) return nullptr;
    }
    {
      // Stored for a sheet of one file too, as null, so that readsAudioItself speaks of this
      // opening and not of an earlier one.
      std::lock_guard lock(joinedMutex_);
      joined_ = joined;
    }
    // Cleared so that the reason below quotes what libcdio says about this sheet and not an older
    // message.
    tLastCdioMessage.clear();
    const QString sheet = joined ? joined->sheet : sheetBesideItsBin(bins.first());
    CdIo_t* cdio = cdio_open_cue(QFile::encodeName(sheet).constData());
    if (!cdio) {
      setWhy(why,
             QStringLiteral("%1 is no CUE sheet that can be read%2")
                 .arg(cue_, tLastCdioMessage.isEmpty() ? QStringLiteral(".")
                                                       : QStringLiteral(": ") + tLastCdioMessage));
    }
    return cdio;
  }

  int32_t readableSectors() const override {
    const QStringList bins = binFiles(nullptr);
    // With several files the sheet's own lengths come from the files, so nothing is missing.
    if (bins.size() != 1) return bins.isEmpty() ? 0 : INT32_MAX;
    // A sector cut off at the end does not count: 2352100 bytes give 1000 sectors. The limit is
    // applied before the value is narrowed to 32 bits.
    return int32_t(std::min<qint64>(QFileInfo(bins.first()).size() / kCdSectorBytes, INT32_MAX));
  }

  bool knownLittleEndian() const override { return true; }

  bool readsAudioItself() const override {
    std::lock_guard lock(joinedMutex_);
    return joined_ != nullptr;
  }

  // Works through the request file by file, since it may run across the end of one file into the
  // next. On false the buffer may already be partly filled.
  bool readAudio(void* buffer, int32_t lsn, uint32_t sectors) override {
    std::shared_ptr<const JoinedFiles> joined;
    {
      std::lock_guard lock(joinedMutex_);
      // The list is copied out under the lock and the files are read without it. The copy keeps
      // the list alive if openDisc replaces joined_ meanwhile.
      joined = joined_;
    }
    if (!joined || lsn < 0) return false;
    // A read without a buffer only asks whether the sectors are there.
    std::vector<char> scratch;
    if (!buffer) {
      scratch.resize(size_t(sectors) * kCdSectorBytes);
      buffer = scratch.data();
    }
    auto* out = static_cast<char*>(buffer);
    // Zeros go in first because a short read is no error below: whatever the file does not supply
    // stays silent.
    std::memset(out, 0, size_t(sectors) * kCdSectorBytes);
    // Counted in 64 bits, so that a start near the top of the 32-bit range plus the length cannot
    // overflow.
    int64_t at = lsn;
    const int64_t end = int64_t(lsn) + sectors;
    while (at < end) {
      // The spans adjoin, so a sector without one lies past the end of the disc. An empty file has
      // a span of 0 sectors and is passed over.
      const auto span = std::find_if(
          joined->files.begin(), joined->files.end(),
          [at](const FileSpan& f) { return at >= f.first && at < f.first + f.sectors; });
      if (span == joined->files.end()) return false;
      // The part of the request that this file holds. With files of 1000 and 500 sectors, 4
      // sectors from 998 are read as 2 from the first file and, on the next turn, 2 from the start
      // of the second.
      const int64_t n = std::min(end, int64_t(span->first) + span->sectors) - at;
      QFile file(span->path);
      if (!file.open(QIODevice::ReadOnly) || !file.seek((at - span->first) * kCdSectorBytes))
        return false;
      // The last sector of a file that ends inside it is made up with silence.
      if (file.read(out + (at - lsn) * kCdSectorBytes, n * kCdSectorBytes) < 0) return false;
      at += n;
    }
    return true;
  }

 private:
  // One file of a sheet that names several: the disc's sectors it holds.
  struct FileSpan {
    QString path;
    int32_t first = 0;
    int32_t sectors = 0;
  };
  // A sheet of several files as libcdio reads it: a sheet of one file ("disc.bin", as long as all
  // the files together but a hole costing no space) with every INDEX moved on by the sectors of
  // the files before its own. libcdio reads the table of contents from it; the sectors come from
  // the files themselves (readAudio).
  struct JoinedFiles {
    std::shared_ptr<QTemporaryDir> dir;
    QString sheet;
    std::vector<FileSpan> files;
  };

  // Results are kept in a static table for the life of the process, so opening the disc again
  // reuses the temporary folder. On failure nothing is kept, and the next call tries again.
  std::shared_ptr<const JoinedFiles> joinedFiles(const QStringList& bins, QString* why) const {
    // The longest disc the sheet's times can name: 99:59:74.
    constexpr int64_t kMostSectors = 100LL * 60 * kCdSectorsPerSecond - 1;
    std::vector<FileSpan> files;
    // The key takes in the time of the sheet and the path, size and time of each file, so a
    // changed sheet or file gets a new joined sheet instead of the old one.
    QString key =
        cue_ + u'\n' + QString::number(QFileInfo(cue_).lastModified().toMSecsSinceEpoch());
    int64_t total = 0;
    for (const QString& bin : bins) {
      const QFileInfo info(bin);
      // Rounded up, so that a last partial sector belongs to the disc and the next file starts on
      // a whole sector: 2353 bytes take 2 sectors.
      const int64_t sectors = (info.size() + kCdSectorBytes - 1) / kCdSectorBytes;
      // The limit also keeps the casts to int32_t below in range.
      if (total + sectors > kMostSectors) {
        setWhy(why, QStringLiteral("The files of %1 are too long for a disc.").arg(cue_));
        return nullptr;
      }
      files.push_back({bin, int32_t(total), int32_t(sectors)});
      total += sectors;
      key += u'\n' + bin + u'\n' + QString::number(info.size()) + u'\n' +
             QString::number(info.lastModified().toMSecsSinceEpoch());
    }
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<const JoinedFiles>> made;
    // Held until the new folder is in the table, so two threads opening the same sheet do not both
    // build one.
    std::lock_guard lock(mutex);
    if (auto found = made.value(key)) return found;
    const std::optional<QStringList> sheetText = sheetLines();
    if (!sheetText) {
      setWhy(why, QStringLiteral("The CUE sheet %1 cannot be read.").arg(cue_));
      return nullptr;
    }

    QStringList lines;
    // Index into files of the FILE line last seen; -1 until the first one. It matches the order of
    // bins because binFiles picks out the lines with the same fileNameOf.
    int file = -1;
    static const QRegularExpression indexLine(
        QStringLiteral("^(\\s*INDEX\\s+\\S+\\s+)(\\d{1,3}):(\\d{1,2}):(\\d{1,2})\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& line : *sheetText) {
      if (fileNameOf(line)) {
        // The first FILE line becomes the one for the joined file and later ones are dropped,
        // which puts all the tracks under a single file.
        if (++file == 0) lines << QStringLiteral("FILE \"disc.bin\" BINARY");
        continue;
      }
      const auto m = indexLine.match(line);
      if (m.hasMatch() && file >= 0 && file < int(files.size())) {
        // The time is turned into sectors and moved on by the file's start. INDEX 01 00:02:00 in a
        // file that starts at sector 1000 is 150 + 1000 = 1150, written as 00:15:25.
        const int64_t frame = m.captured(2).toLongLong() * 60 * kCdSectorsPerSecond +
                              m.captured(3).toLongLong() * kCdSectorsPerSecond +
                              m.captured(4).toLongLong() + files[size_t(file)].first;
        lines << m.captured(1) + QStringLiteral("%1:%2:%3")
                                     .arg(frame / (60 * kCdSectorsPerSecond), 2, 10, QChar(u'0'))
                                     .arg(frame / kCdSectorsPerSecond % 60, 2, 10, QChar(u'0'))
                                     .arg(frame % kCdSectorsPerSecond, 2, 10, QChar(u'0'));
        continue;
      }
      lines << line;
    }
    auto joined = std::make_shared<JoinedFiles>();
    joined->dir = std::make_shared<QTemporaryDir>();
    joined->sheet = joined->dir->filePath(QStringLiteral("disc.cue"));
    joined->files = std::move(files);
    QFile sheet(joined->sheet);
    QFile bin(joined->dir->filePath(QStringLiteral("disc.bin")));
    // The checks run left to right and stop at the first failure. On return both files are closed,
    // which flushes the sheet before openDisc passes its path to libcdio; after a failure the
    // folder goes away with joined.
    if (!joined->dir->isValid() || !sheet.open(QIODevice::WriteOnly) ||
        sheet.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8()) < 0 ||
        !bin.open(QIODevice::WriteOnly) || !bin.resize(total * kCdSectorBytes)) {
      setWhy(why, QStringLiteral("The files of %1 cannot be joined into one disc.").arg(cue_));
      return nullptr;
    }
    made.insert(key, joined);
    return joined;
  }

  // Takes the tray lock itself, so it must not be called with that lock held.
  bool trayOpen() const {
    std::lock_guard lock(trayMutex());
    return imageTrays().value(cue_, false);
  }

  // libcdio reads the BIN named like the sheet ("x.cue" -> "x.bin") whatever the sheet says. A
  // sheet whose BIN is named otherwise is read through links of those names in a private folder
  // that lasts as long as the program.
  QString sheetBesideItsBin(const QString& bin) const {
    const QFileInfo sheet(cue_);
    // Compared as exact text: for /m/a.b.cue the name wanted is /m/a.b.bin. Another spelling of
    // the same path just takes the way through the links.
    if (sheet.absolutePath() + u'/' + sheet.completeBaseName() + QStringLiteral(".bin") == bin)
      return cue_;
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<QTemporaryDir>> links;
    std::lock_guard lock(mutex);
    // The BIN is part of the key because an edited sheet may name another one, and then needs new
    // links.
    const QString key = cue_ + u'\n' + bin;
    auto& dir = links[key];
    if (!dir) {
      dir = std::make_shared<QTemporaryDir>();
      QFile::link(cue_, dir->filePath(QStringLiteral("disc.cue")));
      QFile::link(bin, dir->filePath(QStringLiteral("disc.bin")));
    }
    return dir->filePath(QStringLiteral("disc.cue"));
  }

  // The lines of the CUE sheet (its first MiB), without their line ends; nullopt when it cannot
  // be read.
  std::optional<QStringList> sheetLines() const {
    QFile f(cue_);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    // The pair comes first in the pattern, so that CR LF counts as one line end and not as two.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    return QString::fromUtf8(f.read(1 << 20)).split(lineEnd);
  }

  // The file a FILE line names; nullopt for another line.
  static std::optional<QString> fileNameOf(const QString& line) {
    // Group 2 is a quoted name, which may hold blanks, and group 3 a bare one: FILE "My Disc.bin"
    // BINARY gives My Disc.bin. A word has to follow the name, but which one is not checked.
    static const QRegularExpression fileLine(
        QStringLiteral("^\\s*FILE\\s+(\"([^\"]*)\"|(\\S+))\\s+\\S+"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = fileLine.match(line);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(2).isEmpty() ? m.captured(3) : m.captured(2);
  }

  // The files the CUE sheet names, when the sheet and every one of them can be read; otherwise
  // an empty list and the reason.
  QStringList binFiles(QString* why) const {
    const std::optional<QStringList> lines = sheetLines();
    if (!lines) {
      setWhy(why, QStringLiteral("The CUE sheet %1 cannot be read.").arg(cue_));
      return {};
    }
    QStringList files;
    const QDir folder = QFileInfo(cue_).absoluteDir();
    for (const QString& line : *lines) {
      const std::optional<QString> name = fileNameOf(line);
      if (!name) continue;
      // A relative name is taken from the sheet's folder, not from the working directory; an
      // absolute one stays as it is.
      const QString path = folder.absoluteFilePath(*name);
      QFile bin(path);
      if (!bin.open(QIODevice::ReadOnly)) {
        setWhy(why, QStringLiteral("The image file %1 cannot be read.").arg(path));
        return {};
      }
      files.append(path);
    }
    if (files.isEmpty()) setWhy(why, QStringLiteral("%1 names no image file.").arg(cue_));
    return files;
  }

  QString cue_;
  QString name_;
  // Guards joined_; mutable because the const readsAudioItself locks it as well.
  mutable std::mutex joinedMutex_;
  std::shared_ptr<const JoinedFiles> joined_;  // the disc last opened, when it has several files
};

}  // namespace

// The answer for drives whose audio comes through the libcdio handle.
bool CdDrive::readAudio(void*, int32_t, uint32_t) { return false; }

// ---------------------------------------------------------------------------------------------

std::optional<CdToc> CdDrive::readToc(QString* why) {
  // On an image this also renews the file list that readAudio uses, just as a direct call of
  // openDisc does.
  CdIo_t* cdio = openDisc(why);
  if (!cdio) return std::nullopt;
  auto toc = tocOf(cdio, why);
  cdio_destroy(cdio);
  return toc;
}

QList<CdTrack> CdToc::audioTracks() const {
  QList<CdTrack> audio;
  for (const CdTrack& t : tracks)
    if (t.audio) audio.append(t);
  return audio;
}

bool CdToc::hasAudio() const {
  return std::any_of(tracks.begin(), tracks.end(), [](const CdTrack& t) { return t.audio; });
}

// The pointer leads into tracks, so it holds only as long as that list is neither changed nor
// destroyed.
const CdTrack* CdToc::track(int number) const {
  for (const CdTrack& t : tracks)
    if (t.number == number) return &t;
  return nullptr;
}

// Packs three values: the digit sums of the track starts in seconds, the playing time and the
// track count. Tracks at sectors 0 and 15000 with the lead-out at 30000 start at seconds 2 and
// 202, so the sum is 2 + 4 = 6; the time is 402 - 2 = 400, or 0x190; the id is 06019002.
QString CdToc::discId() const {
  auto digitSum = [](int n) {
    int s = 0;
    for (; n > 0; n /= 10) s += n % 10;
    return s;
  };
  int n = 0;
  for (const CdTrack& t : tracks) n += digitSum((t.firstLsn + 150) / kCdSectorsPerSecond);
  const int first = tracks.isEmpty() ? 0 : (tracks.first().firstLsn + 150) / kCdSectorsPerSecond;
  const int total = (leadoutLsn + 150) / kCdSectorsPerSecond - first;
  const uint32_t id =
      (uint32_t(n % 0xff) << 24) | (uint32_t(total & 0xffff) << 8) | uint32_t(tracks.size() & 0xff);
  return QStringLiteral("%1").arg(id, 8, 16, QLatin1Char('0'));
}

QString CdToc::cddbQuery() const {
  QStringList parts{discId(), QString::number(tracks.size())};
  for (const CdTrack& t : tracks) parts.append(QString::number(t.firstLsn + 150));
  parts.append(QString::number((leadoutLsn + 150) / kCdSectorsPerSecond));
  return parts.join(QLatin1Char(' '));
}

// Reads the settings as INI text. Keys are sorted as numbers, so 10 comes after 2, and gaps do not
// matter. When a key appears twice the later value wins, unless it is empty.
QStringList imageDrivePaths(const QString& settingsFile) {
  QFile f(settingsFile);
  if (!f.open(QIODevice::ReadOnly)) return {};
  std::map<long long, QString> byKey;
  bool inImages = false;
  const QStringList lines =
      QString::fromUtf8(f.readAll()).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  for (QString line : lines) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
    if (line.startsWith(u'[')) {
      inImages = line.compare(QStringLiteral("[Images]"), Qt::CaseInsensitive) == 0;
      continue;
    }
    if (!inImages) continue;
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) continue;
    bool ok = false;
    const long long key = line.left(eq).trimmed().toLongLong(&ok);
    if (!ok || key < 1) continue;
    QString value = line.mid(eq + 1).trimmed();
    // Quotes are taken off as a pair; the size check stops a lone quote from counting as both.
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
      value = value.mid(1, value.size() - 2);
    if (!value.isEmpty()) byKey[key] = value;
  }
  QStringList paths;
  for (const auto& [key, path] : byKey) paths.append(path);
  return paths;
}

QStringList systemCdDevices() {
  installQuietLog();
  QStringList devices;
  // The list ends with a null pointer and belongs to the caller, so it is freed once the names are
  // copied.
  char** list = cdio_get_devices(DRIVER_DEVICE);
  if (!list) return devices;
  for (char** p = list; *p; ++p) devices.append(QString::fromUtf8(*p));
  cdio_free_device_list(list);
  return devices;
}

void setSystemCdDrivesListed(bool listed) { gSystemDrivesListed = listed; }

// Nothing is opened here; a device that does not exist shows up later, in state().
std::shared_ptr<CdDrive> systemCdDrive(const QString& device) {
  return std::make_shared<SystemCdDrive>(device);
}

std::shared_ptr<CdDrive> imageCdDrive(const QString& cuePath) {
  return std::make_shared<ImageCdDrive>(cuePath);
}

// Each call makes new drive objects. An image's tray stays as it was, because its flag is kept by
// path outside the object.
std::vector<std::shared_ptr<CdDrive>> listCdDrives(const QString& settingsFile) {
  std::vector<std::shared_ptr<CdDrive>> drives;
  if (gSystemDrivesListed)
    for (const QString& device : systemCdDevices()) drives.push_back(systemCdDrive(device));
  for (const QString& cue : imageDrivePaths(settingsFile)) drives.push_back(imageCdDrive(cue));
  return drives;
}

// Emptying the table closes the trays, since a path without an entry counts as closed.
void resetImageTrays() {
  std::lock_guard lock(trayMutex());
  imageTrays().clear();
}

}  // namespace tarvo
