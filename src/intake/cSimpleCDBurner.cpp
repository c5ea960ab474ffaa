/*
 * Burns the files of the staging folder to one recorder while a window shows the progress.
 * Initialise must succeed first; the recorder is then looked for once, and its address and
 * usability are kept for later calls. Burn refuses in turn a missing recorder, an empty folder, an
 * unsuitable disc and too little space before it starts writing. Failures of the burning library
 * during a burn are turned into VbError.
 */
#include "intake/cSimpleCDBurner.h"

#include <QThread>
#include <cmath>

#include "app/globals.h"
#include "intake/BurnProgressWindow.h"
#include "platform/burn/DiscBurner.h"
#include "platform/forms/DoEvents.h"
#include "platform/settings/App.h"
#include "platform/settings/Settings.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

enum : int { kErrObjectNotSet = 91 };

QString source() { return App::EXEName() + QStringLiteral(".cSimpleCDBurner"); }

[[noreturn]] void raise(int number, const QString& description) {
  throw VbError(number, source(), description);
}

QString mediaRefusal(const QString& address, const DiscMedia& media) {
  const QString kind =
      media.profile.isEmpty() ? QString() : QStringLiteral(" (") + media.profile + u')';
  switch (media.state) {
    case DiscState::NoDisc:
      return QStringLiteral("There is no disc in the recorder %1.").arg(address);
    case DiscState::Closed:
      return QStringLiteral("The disc in %1%2 is closed: it takes no more files.")
          .arg(address, kind);
    default:
      // Burn asks only about discs that are neither blank nor appendable, so those two states do
      // not end up here.
      return QStringLiteral("The disc in %1%2 cannot be written.").arg(address, kind);
  }
}

// While it lives the owner window is disabled and the burn window shown.
class BurnWindow {
 public:
  BurnWindow(QWidget* owner, const QString& address)
      : owner_(owner), window_(std::make_unique<BurnProgressWindow>(address)) {
    if (owner_) owner_->setEnabled(false);
    window_->show();
    window_->raise();
    DoEvents();
  }
  // Runs on an exception too, so a failed burn does not leave the owner window disabled.
  ~BurnWindow() {
    window_->setFinished();
    window_->close();
    if (owner_) owner_->setEnabled(true);
  }
  void show(const BurnProgress& p) { window_->showProgress(p); }

 private:
  // Turns null if the owner is destroyed while events are processed, which the destructor checks
  // for.
  QPointer<QWidget> owner_;
  std::unique_ptr<BurnProgressWindow> window_;
};

}  // namespace

cSimpleCDBurner::cSimpleCDBurner() = default;
cSimpleCDBurner::~cSimpleCDBurner() = default;

void cSimpleCDBurner::Initialise(QWidget* owner) {
  // Cleared first, so a failed start leaves Burn and the recorder queries refusing, and a repeated
  // call makes the recorder be looked for anew.
  initialised_ = false;
  searched_ = false;
  usable_ = false;
  address_.clear();
  try {
    burnSystem().start();
  } catch (const BurnFailure&) {
    raise(kCdBurnErrInitialise, QStringLiteral("Failed to instantiate CDBurn implementation"));
  }
  owner_ = owner;
  initialised_ = true;
}

void cSimpleCDBurner::requireInitialised(const char* member) const {
  if (!initialised_)
    throw VbError(kErrObjectNotSet, source() + u'.' + QLatin1String(member),
                  QStringLiteral("Object variable or With block variable not set"));
}

QString cSimpleCDBurner::BurnStagingAreaFolder() const {
  const QString folder = App::Path() + QStringLiteral("/CD Burning");
  try {
    if (!gFso.FolderExists(folder)) gFso.CreateFolder(folder);
    return gFso.ResolvePath(folder);
  } catch (const std::exception&) {
    return QString();
  }
}

bool cSimpleCDBurner::findRecorder() {
  if (searched_) return usable_;
  // Set before the search, so a failure is remembered as well; a recorder connected later is not
  // noticed until Initialise runs again.
  searched_ = true;
  const QString configured = GetSetting(QStringLiteral("CDBurner"), QStringLiteral("Drive"));
  if (!configured.trimmed().isEmpty()) {
    address_ = configured.trimmed();
    try {
      burnSystem().open(address_);  // grabbed and let go at once: it can be used
      usable_ = true;
    } catch (const BurnFailure&) {
      // A configured drive that cannot be opened does not lead to the scan; its address stays for
      // RecorderDriveLetter.
      usable_ = false;
    }
    return usable_;
  }
  const QStringList found = burnSystem().recorders();
  address_ = found.isEmpty() ? QString() : found.first();
  usable_ = !address_.isEmpty();
  return usable_;
}

bool cSimpleCDBurner::HasRecordableDrive() {
  requireInitialised("HasRecordableDrive");
  return findRecorder();
}

QString cSimpleCDBurner::RecorderDriveLetter() {
  requireInitialised("RecorderDriveLetter");
  findRecorder();
  return address_;
}

void cSimpleCDBurner::Burn() {
  requireInitialised("Burn");
  if (!findRecorder())
    raise(kCdBurnErrBurn, QStringLiteral("No Recordable Drive Found On Your System."));
  const QString folder = BurnStagingAreaFolder();
  if (folder.isEmpty())
    raise(kCdBurnErrBurn,
          QStringLiteral("The staging folder \"%1/CD Burning\" cannot be made.").arg(App::Path()));
  QStringList files;
  for (const QString& name : gFso.Files(folder)) files.append(gFso.BuildPath(folder, name));
  if (files.isEmpty()) raise(kCdBurnErrBurn, QStringLiteral("Nothing is staged to burn."));

  try {
    std::unique_ptr<BurnDrive> drive = burnSystem().open(address_);
    const DiscMedia media = drive->media();
    if (media.state != DiscState::Blank && media.state != DiscState::Appendable)
      raise(kCdBurnErrBurn, mediaRefusal(address_, media));
    const qint64 bytes = drive->prepare(files, App::Title());
    if (bytes > media.freeBytes) {
      drive->cancelPrepared();
      constexpr double kMB = 1048576.0;
      // The need is rounded up and the free space down, so the two figures differ: with 734003201
      // bytes needed and 734003200 free the message says 701 MB and 700 MB.
      raise(kCdBurnErrBurn, QStringLiteral("The staged files need %1 MB, the disc has %2 MB free.")
                                .arg(qint64(std::ceil(double(bytes) / kMB)))
                                .arg(qint64(std::floor(double(media.freeBytes) / kMB))));
    }
    // Declared after the drive, so it is destroyed first: on a failure the window is closed and
    // the owner enabled before the error reaches the caller.
    BurnWindow window(owner_, address_);
    drive->startWrite();
    // The last state is shown before the loop ends. When waitAtLeast gives false the thread sleeps
    // instead, so the drive is not polled without a pause.
    for (;;) {
      const BurnProgress p = drive->progress();
      window.show(p);
      if (p.done) break;
      // The library writes on its own thread; this one keeps the windows painted meanwhile.
      if (!waitAtLeast(100)) QThread::msleep(100);
    }
    drive->finishWrite();
  } catch (const BurnFailure& e) {
    raise(kCdBurnErrBurn, e.message());
  }
}

}  // namespace tarvo
