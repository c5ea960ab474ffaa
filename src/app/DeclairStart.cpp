#include "app/DeclairStart.h"

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <cmath>

#include "app/DjNewInst.h"
#include "app/DmanPassword.h"
#include "app/ProgramFiles.h"
#include "app/StartupForms.h"
#include "app/basHandleError.h"
#include "app/cProgressBar.h"
#include "app/globals.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/Form.h"
#include "platform/fso/AtomicSave.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/LockHolder.h"
#include "platform/fso/ProgramLock.h"
#include "platform/settings/App.h"
#include "platform/settings/Settings.h"
#include "platform/system/CpuClock.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

const QString kStartup = QStringLiteral("Startup");

// Removes the temporary files that the program's own writes leave behind when they are cut short
// (a kill, a power cut): in the settings folder (those of the settings file only: other programs
// keep their files there too), in the program folder and in the eight data folders, down to the
// playlists' entries. Run at the start, before anything of the program writes. Each file removed
// is written in the error log.
void RemoveLeftoversOfWrites() {
  const QFileInfo settings(settingsFilePath());
  QStringList removed =
      RemoveLeftoverTemporaryFiles(settings.absolutePath(), 0, settings.fileName());
  removed << RemoveLeftoverTemporaryFiles(App::Path(), 3);
  for (int k = 1; k <= 8; ++k) {
    if (!gPaths[size_t(k)].isEmpty())
      removed << RemoveLeftoverTemporaryFiles(gFso.ResolvePath(gPaths[size_t(k)]), 2);
  }
  for (const QString& path : removed)
    LogError(QStringLiteral("Start: removed a temporary file left by a write cut short: ") + path);
}

// What a start refused by another copy of the program says of that copy. It may show no window
// (still starting, or writing its last changes at its end, or stuck): the DJ is told how to end
// it then, by the process the system's lock table names. A copy of another user of the computer
// cannot be ended from this session, and one on another computer sharing the library not from
// this computer: the DJ is told whose it is, or where it runs.
QString OtherCopyText(const QString& lockedPath, bool onAnotherComputer = false) {
  long long process = LockHolderProcess(lockedPath);
  if (process <= 0) process = FolderLockHolderProcess(lockedPath);
  const long long user = ProcessUser(process);
  if (user >= 0 && user != static_cast<long long>(::getuid()))
    return QStringLiteral(
               "\r\n\r\nThat Copy Belongs To Another User Of This Computer, %1 ( It Is "
               "Process %2 ): Only That User, Or The Computer's Administrator, Can End "
               "It.")
        .arg(UserName(user))
        .arg(process);
  if (process <= 0 && onAnotherComputer)
    return QStringLiteral(
        "\r\n\r\nThat Copy Runs On Another Computer That Shares This Library: End It There.");
  return QStringLiteral(
             "\r\n\r\nIf No Window Of That Copy Is Open, It May Be Starting Or Writing Its "
             "Last Changes: Wait A Moment And Start Again. If It Still Shows No Window, End It "
             "With The System's Task Manager") +
         (process > 0 ? QStringLiteral(" ( It Is Process %1 ).").arg(process)
                      : QStringLiteral("."));
}

// One program works on a library at a time, whatever its settings: a second one on other settings
// over the same library (or the same program folder) would settle, repair or sweep up what the
// first one has under way. Takes the locks of `folders` for this program, or says that another
// copy works on one of them and returns false: the start then ends before it touches anything.
// What the system would not lock is added to `passedOver` and `unguarded`.
bool HoldLibraryFolders(const QStringList& folders, QStringList& passedOver,
                        QStringList& unguarded) {
  const FolderLocks locks = HoldFolderLocks(folders);
  passedOver << locks.passedOver;
  unguarded << locks.unguarded;
  if (locks.heldElsewhere.isEmpty()) return true;
  MsgBox(App::Title() +
             QStringLiteral(" Is Already Running On This Library.\r\n\r\nAnother Copy, Started "
                            "With Other Settings, Works On The Folder\r\n") +
             QDir::toNativeSeparators(locks.heldElsewhere) +
             QStringLiteral("\r\nOnly One Copy Can Work On A Library At A Time: Use That Copy, "
                            "Or End It First.") +
             OtherCopyText(locks.heldElsewhere, locks.heldOnAnotherComputer),
         vbOKOnly + vbExclamation, App::Title());
  return false;
}

// The library's folders as the settings name them, those that are there: locked with the program
// folder before the start writes anything, so that a second copy over the same library ends having
// written nothing (the folders put right at the start are locked once they are).
QStringList StoredLibraryFolders() {
  QStringList folders;
  for (const QString& path : GetSetting(kStartup, QStringLiteral("Paths"), QString())
                                 .split(QLatin1Char(','), Qt::SkipEmptyParts))
    folders << gFso.ResolvePath(path);
  return folders;
}

// Says what of the locks could not be taken, once this program holds its program folder and
// library (`told` holds what was said already): each lock passed over in the error log, and the
// folders that no lock keeps a second copy off also to the DJ, who is the one left to keep it off.
void TellLocksPassedOver(const QStringList& passedOver, const QStringList& unguarded,
                         QStringList& told) {
  for (const QString& line : passedOver) {
    if (told.contains(line)) continue;
    told << line;
    LogError(QStringLiteral("Start: a lock that keeps a second copy of the program off the "
                            "settings or the library could not be taken, and was passed over: ") +
             line);
  }
  QStringList unsaid;
  for (const QString& line : unguarded) {
    if (told.contains(line)) continue;
    told << line;
    unsaid << line;
    LogError(QStringLiteral("Start: a second copy of the program is not kept off a folder of the "
                            "library: ") +
             line);
  }
  if (unsaid.isEmpty()) return;
  MsgBox(App::Title() +
             QStringLiteral(" Cannot Keep A Second Copy Of Itself Off These Folders:\r\n") +
             unsaid.join(QStringLiteral("\r\n")) +
             QStringLiteral("\r\n\r\nThis Copy Goes On, But While It Runs Start No Other Copy "
                            "On This Library, On This Computer Or Another: Two Copies Would Write "
                            "Over Each Other's Changes."),
         vbOKOnly + vbExclamation, App::Title());
}

// Shows the description of the exception being handled followed by the procedure's tag.
void ReportError(const QString& tag) {
  QString description;
  try {
    throw;
  } catch (const VbError& e) {
    description = e.description();
  } catch (const std::exception& e) {
    description = QString::fromLocal8Bit(e.what());
  } catch (...) {
    description = QStringLiteral("Unknown error");
  }
  MsgBox(description + QLatin1Char(' ') + tag, vbOKOnly);
}

// The folder check of the start-up routine: the element (1 to 8) of the first data folder that
// does not exist, or 0 when all exist.
int FirstMissingFolder() {
  for (int i = 1; i <= 8; ++i) {
    if (!gFso.FolderExists(gPaths[size_t(i)])) return i;
  }
  return 0;
}

// True when the setting's text is a number equal to 1 (missing: 0, so false).
bool SettingEqualsOne(const QString& key) {
  const QString text = GetSetting(kStartup, key, QStringLiteral("0"));
  try {
    return CDbl(text) == 1.0;
  } catch (const VbError&) {
    return false;
  }
}

}  // namespace

int32_t GetSettingLong(const QString& section, const QString& key, int32_t defaultValue) {
  const QString text = GetSetting(section, key, QString::number(defaultValue));
  try {
    return CLng(text);
  } catch (const VbError&) {
    return defaultValue;
  }
}

int GetSettingInt(const QString& section, const QString& key, int defaultValue) {
  const QString text = GetSetting(section, key, QString::number(defaultValue));
  try {
    return CInt(text);
  } catch (const VbError&) {
    return defaultValue;
  }
}

bool GetSettingBool(const QString& section, const QString& key, bool defaultValue) {
  const QString text =
      GetSetting(section, key, defaultValue ? QStringLiteral("True") : QStringLiteral("False"));
  const QString trimmed = text.trimmed();
  if (trimmed.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
  if (trimmed.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
  try {
    return CDbl(text) != 0.0;
  } catch (const VbError&) {
    return defaultValue;
  }
}

bool RefuseCommaInPath(const QString& path) {
  if (!path.contains(QLatin1Char(','))) return false;
  MsgBox(QStringLiteral("The Folder Path ") + path + QStringLiteral(" Contains A Comma ( , ) !") +
             QLatin1Char('\n') +
             QStringLiteral("Data Folder Paths Cannot Hold Commas, Please Choose Another Folder."),
         vbOKOnly + vbExclamation);
  return true;
}

int32_t GetCpuMHz() { return readCpuMHz(); }

bool InitCommonControlClasses() { return true; }

void PathReset(QString& path, int& index, bool& goOn) {
  try {
    QString answer = InputBox(QStringLiteral("The Folder Path ") + path +
                                  QStringLiteral(" Cannot Be Located !") + QLatin1Char('\n') +
                                  QStringLiteral("Please Enter The Path To This Folder"),
                              QStringLiteral("Path error"), path);
    if (Trim(answer).isEmpty()) {
      // Only an explicit No goes on; any other way of closing the question gives up.
      if (MsgBox(QStringLiteral("Cancel resetting Paths ?"), vbYesNo + vbQuestion) != vbNo) {
        goOn = false;
        return;
      }
    }
    if (RefuseCommaInPath(answer)) return;
    if (!answer.isEmpty() && gFso.FolderExists(answer)) {
      // Stored as an absolute path so that it means the same folder at the next start.
      gPaths[size_t(index)] = gFso.GetAbsolutePathName(answer);
      QStringList parts;
      for (int i = 1; i <= 8; ++i) parts << gPaths[size_t(i)];
      SaveSetting(kStartup, QStringLiteral("Paths"), parts.join(QLatin1Char(',')));
    }
  } catch (...) {
    ReportError(QStringLiteral("PathReset"));
  }
}

void Main() {
  try {
    // One program at a time on these settings: a second one (the icon double-clicked twice) would
    // settle the changes the first one is making and fight it for the sound devices. It says so
    // and ends.
    const QFileInfo settings(settingsFilePath());
    QStringList locksPassedOver;
    const QString lock =
        settings.absolutePath() + u'/' + settings.completeBaseName() + QStringLiteral(".lock");
    if (!HoldProgramLock(lock, &locksPassedOver)) {
      MsgBox(App::Title() +
                 QStringLiteral(" Is Already Running.\r\n\r\nOnly One Copy Can Run At A Time On "
                                "These Settings: Use That Copy, Or End It First.") +
                 OtherCopyText(lock),
             vbOKOnly + vbExclamation, App::Title());
      return;
    }
    InitAppFolder();
    const QString programFolder = App::Path();
    // The program folder holds the utility folder, the error log and the journals of earlier
    // versions, and its leftovers are swept at the start: a copy on other settings sharing it is
    // a second program on the same library. Taken with the library's folders before anything is
    // written.
    QStringList unguarded, told;
    if (!HoldLibraryFolders(QStringList{programFolder} + StoredLibraryFolders(), locksPassedOver,
                            unguarded))
      return;
    TellLocksPassedOver(locksPassedOver, unguarded, told);
    gCpuMHz = GetCpuMHz();
    gHelpFile = programFolder + QStringLiteral("/tarvo2007.hlp");
    // An installation made before the program carried them gets the help and warning sound now.
    if (GetSetting(kStartup, QStringLiteral("Paths"), QString()).size() > 0)
      InstallProgramFiles(programFolder);
    gFFwFRev = GetSettingLong(kStartup, QStringLiteral("FFwFRev"), 5);
    gJukeLag = GetSettingInt(kStartup, QStringLiteral("JukeLag"), 2);
    InitCommonControlClasses();
    gDmanAccess = GetSettingBool(kStartup, QStringLiteral("DmanAccess"), true);
    gDmanPassword.clear();
    if (!gDmanAccess) gDmanPassword = ReadDmanPassword();
    // gFso and gWsh are the program's single file-system and shell objects; nothing to create.

    gLibraryChanged = false;
    gRefillCategoryList = false;
    gDefaultStartStyle = 1;
    gDefaultEndStyle = 0;
    gDefaultFade = 0;
    gDefaultFadeSpeed = 25;
    gDefaultDelta = 3;
    gDefaultFade = GetSettingInt(kStartup, QStringLiteral("DefaultFade"), gDefaultFade);
    gDefaultFadeSpeed =
        GetSettingInt(kStartup, QStringLiteral("DefaultFadeSpeed"), gDefaultFadeSpeed);
    gDefaultDelta = GetSettingInt(kStartup, QStringLiteral("DefaultDelta"), gDefaultDelta);
    gAudioWarningFile = GetSetting(kStartup, QStringLiteral("AudioWarningFilePath"),
                                   programFolder + QStringLiteral("/ello.Mp3"));
    gAudioWarnings = SettingEqualsOne(QStringLiteral("AudioWarnings"));

    const QString paths = GetSetting(kStartup, QStringLiteral("Paths"), QStringLiteral("NoPaths"));
    if (paths == QLatin1String("NoPaths")) {
      form<DjNewInst>().Show();
      return;
    }
    const QStringList parts = paths.split(QLatin1Char(','));
    if (parts.size() > 9)
      throw VbError(vbErrSubscriptOutOfRange, QStringLiteral("Main"),
                    QStringLiteral("Subscript out of range"));
    for (int k = 0; k < parts.size(); ++k) gPaths[size_t(k + 1)] = parts[k];

    for (int i = FirstMissingFolder(); i != 0; i = FirstMissingFolder()) {
      const int answer = MsgBox(QStringLiteral("Cannot Find path ") + gPaths[size_t(i)] +
                                    QStringLiteral(" Run Install Again ?"),
                                vbYesNo + vbInformation);
      if (answer == vbYes) {
        form<DjNewInst>().Show();
        return;
      }
      if (answer != vbNo) return;  // the question was closed without an answer: stop
      QString missing = gPaths[size_t(i)];
      int element = i;
      bool goOn = true;
      PathReset(missing, element, goOn);
      if (!goOn) return;
    }

    QStringList library;
    for (int k = 1; k <= 8; ++k) library << gFso.ResolvePath(gPaths[size_t(k)]);
    QStringList libraryLocksPassedOver, libraryUnguarded;
    if (!HoldLibraryFolders(library, libraryLocksPassedOver, libraryUnguarded)) return;
    TellLocksPassedOver(libraryLocksPassedOver, libraryUnguarded, told);

    RemoveLeftoversOfWrites();

    // The one-time upgrade is offered while any file of the old layout is left (an upgrade that
    // was interrupted, or old files put back later), not only when the first file is one. The
    // check reads the folder's entries once, unsorted, and stops at the first old file.
    if (HasFileWithOtherExtension(gPaths[4], QStringLiteral("tvf"))) {
      showUpgradeForm(QStringLiteral("Main"));
    } else {
      showSplash();
    }
  } catch (...) {
    ReportError(QStringLiteral("Main"));
  }
}

int RunWhileFormsLoaded() {
  if (loadedForms().isEmpty()) return 0;
  QApplication::setQuitOnLastWindowClosed(false);
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [] {
    if (loadedForms().isEmpty()) QApplication::quit();
  });
  watch.start(100);
  return QApplication::exec();
}

VbColorValue BlendColor(VbColorValue a, VbColorValue b, int alpha) {
  const QPalette palette = QApplication::palette();
  const int64_t ta = cProgressBar::TranslateColor(a, palette);
  const int64_t tb = cProgressBar::TranslateColor(b, palette);
  const uint32_t ca = ta < 0 ? 0xFFFFFFu : uint32_t(ta);
  const uint32_t cb = tb < 0 ? 0xFFFFFFu : uint32_t(tb);
  VbColorValue out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double va = double((ca >> shift) & 0xFF), vb = double((cb >> shift) & 0xFF);
    const double v = vb * (255 - alpha) / 255.0 + va * alpha / 255.0;
    out |= VbColorValue(std::nearbyint(v)) << shift;  // the default rounding: halves to even
  }
  return out;
}

}  // namespace tarvo
