#include "app/DJSplash.h"

#include <exception>

#include "app/AudioPeriod.h"
#include "app/CMixer.h"
#include "app/EndProgram.h"
#include "app/MODchangeRes.h"
#include "app/ScreenPointer.h"
#include "app/StartupForms.h"
#include "app/basHandleError.h"
#include "app/globals.h"
#include "app/mMixer.h"
#include "platform/audio/DeviceList.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/fso/TextFile.h"
#include "platform/settings/App.h"
#include "platform/settings/Settings.h"
#include "platform/vb/Vb.h"

namespace tarvo {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Prefixes of MP3 files laid into the program folder, and where each kind goes.
const QString kQuizMixerPrefix = QStringLiteral("ROZEROD-");
const QString kQuizIntroPrefix = QStringLiteral("TARVOIN-");
const QString kJinglePrefix = QStringLiteral("TARVOJG-");

std::function<OSVersionRecord()>& osRecordSource() {
  static std::function<OSVersionRecord()> f;
  return f;
}

cSysMetrics::MetricSource& metricSource() {
  static cSysMetrics::MetricSource f;
  return f;
}

std::unique_ptr<OSInfo> makeOSInfo() {
  if (osRecordSource()) return std::make_unique<OSInfo>(osRecordSource()());
  return std::make_unique<OSInfo>();
}

std::unique_ptr<cSysMetrics> makeSysMetrics() {
  if (osRecordSource() || metricSource()) {
    OSVersionRecord record;
    if (osRecordSource()) {
      record = osRecordSource()();
    } else {
      record.platformId = OSVersionRecord::kLinux;
    }
    return std::make_unique<cSysMetrics>(record, metricSource());
  }
  return std::make_unique<cSysMetrics>();
}

QString errorText(const std::exception& e) {
  if (const auto* vb = dynamic_cast<const VbError*>(&e)) return vb->description();
  return QString::fromLocal8Bit(e.what());
}

// The description, " src: " and the source, as failures of the mixer class are shown.
QString errorWithSource(const std::exception& e) {
  if (const auto* vb = dynamic_cast<const VbError*>(&e))
    return vb->description() + QStringLiteral(" src: ") + vb->source();
  return QString::fromLocal8Bit(e.what()) + QStringLiteral(" src: ");
}

}  // namespace

void DJSplash::setSystemSources(std::function<OSVersionRecord()> osRecord,
                                cSysMetrics::MetricSource metrics) {
  osRecordSource() = std::move(osRecord);
  metricSource() = std::move(metrics);
}

QStringList DJSplash::defaultRequestEntries(const QString& fileName) {
  if (fileName == QLatin1String("NamesMale.txt"))
    return {QStringLiteral("John"),  QStringLiteral("Michael"), QStringLiteral("David"),
            QStringLiteral("James"), QStringLiteral("Robert"),  QStringLiteral("Peter"),
            QStringLiteral("Paul")};
  if (fileName == QLatin1String("NamesFem.txt"))
    return {QStringLiteral("Mary"),  QStringLiteral("Sarah"), QStringLiteral("Emma"),
            QStringLiteral("Susan"), QStringLiteral("Anne"),  QStringLiteral("Helen")};
  if (fileName == QLatin1String("Messages.txt"))
    return {QStringLiteral("Happy Birthday"), QStringLiteral("Happy Anniversary"),
            QStringLiteral("Congratulations On New Baby")};
  return {};
}

DJSplash::DJSplash() {
  setObjectName(QStringLiteral("DJSplash"));
  setWindowFlag(Qt::FramelessWindowHint);
  resize(520, 330);
  setStyleSheet(QStringLiteral("DJSplash { border: 2px solid palette(dark); }"));

  auto place = [this](const QString& name, int x, int y, int w, int h) {
    auto* l = new Label(this, name);
    l->setObjectName(name);
    l->setGeometry(x, y, w, h);
    l->setWordWrap(true);
    return l;
  };
  Label1 = place(QStringLiteral("Label1"), 20, 16, 480, 40);
  QFont big = Label1->font();
  big.setPointSize(big.pointSize() + 10);
  big.setBold(true);
  Label1->setFont(big);
  lblProductName = place(QStringLiteral("lblProductName"), 20, 60, 480, 22);
  lblPlatform = place(QStringLiteral("lblPlatform"), 20, 84, 480, 22);
  Label3 = place(QStringLiteral("Label3"), 20, 112, 480, 150);
  Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lblCompany = place(QStringLiteral("lblCompany"), 20, 270, 480, 20);
  lblCompany->setCaption(QStringLiteral("Source Owner"));
  lblDisclaimer = place(QStringLiteral("lblDisclaimer"), 20, 292, 480, 20);
  lblDisclaimer->setCaption(QStringLiteral("Legal Notice"));

  Timer1 = new VbTimer(this, QStringLiteral("Timer1"));
  Timer1->setInterval(0);
  Timer1->setHandler([this] { Timer1_Timer(); });
}

// A. Identity and self-show.
void DJSplash::Form_Load() {
  noMixer_ = false;
  try {
    setCaption(App::Title());
    Show();
    repaint();
    ScreenPointer::setMousePointer(ScreenPointer::kHourglass);
    lblProductName->setCaption(App::Title() + QStringLiteral(" Version ") + CStr(App::Major()) +
                               QStringLiteral(".") + CStr(App::Minor()) + QStringLiteral(".") +
                               CStr(App::Revision()) + QStringLiteral(" - ") + App::Comments());
    lblPlatform->setCaption(makeOSInfo()->PlatformDescription());
    Label1->setCaption(App::ProductName());
    lblCompany->setCaption(lblCompany->Caption() + QStringLiteral(" ") + App::CompanyName());
    lblDisclaimer->setCaption(lblDisclaimer->Caption() + QStringLiteral(" ") +
                              App::LegalCopyright());
  } catch (const std::exception& e) {
    MsgBox(errorText(e));
    setEnabled(true);
  }
}

// B. The check sequence. It runs once: a later activation of the splash does not ask the
// display question or move files again.
void DJSplash::Form_Activate() { RunChecks(); }

// The checks also run once the splash is shown when the window system does not make it the
// active window (a window manager may keep the keyboard where the user's hand last was, the
// close box of the window before): the start never waits for an activation that does not come.
void DJSplash::showEvent(QShowEvent* e) {
  Form::showEvent(e);
  singleShotHandler(0, this, "Activate", [this] {
    if (isFormLoaded()) RunChecks();
  });
}

void DJSplash::RunChecks() {
  if (sequenceRan_) return;
  sequenceRan_ = true;
  if (!CheckOperatingSystem()) return;
  if (!CheckDisplay()) return;
  CheckSound();
  PrepareQuizMedia();
  PrepareRequestFiles();
  Timer1->setInterval(10000);  // H.
}

// C.
bool DJSplash::CheckOperatingSystem() {
  std::unique_ptr<OSInfo> os = makeOSInfo();
  if (os->IsNT()) {
    Label3->setCaption(QStringLiteral("Platform ") + os->OSName() + QStringLiteral(" : ") +
                       CStr(os->OSBuildNumber()) + QStringLiteral(" : ") +
                       CStr(os->OSMajorVersion()) + QStringLiteral(" : ") +
                       CStr(os->OSMinorVersion()) + QStringLiteral(" : ") + os->PSSInfo() + kCrLf);
    return true;
  }
  MsgBox(App::Title() + QStringLiteral("Cannot be Run On ") + os->OSName() +
             QStringLiteral(" Platform"),
         vbOKOnly, App::Title());
  ended_ = true;
  EndProgram(1);
  return false;
}

// D. The display is measured on the primary display, the one a mode switch changes, so that the
// size put back when the console closes is a size that display offers.
bool DJSplash::CheckDisplay() {
  try {
    gDisplayModeChanged = false;
    std::unique_ptr<cSysMetrics> metrics = makeSysMetrics();
    gScreenWidth = CStr(metrics->ScreenWidth());
    gScreenHeight = CStr(metrics->ScreenHeight());
    const QString title = App::Title();

    if (!SupportsScreen1024x768()) {
      MsgBox(QStringLiteral("Your Pc Cannot Display At The Minimum Display Resolution of 1024 x "
                            "768 Required By ") +
                 title + QStringLiteral(" To Function Correctly !") + kCrLf +
                 QStringLiteral("The video card on this p.c. may require upgrading!"),
             vbOKOnly);
      ended_ = true;
      EndProgram(1);
      return false;
    }
    if (!SupportsScreen1280x1024()) {
      MsgBox(QStringLiteral("Your P.C. Cannot Display At The Optimum Resolution of 1280 x 1024!") +
                 kCrLf + QStringLiteral("To Get the full benefit of ") + title +
                 QStringLiteral("'s display, your video card may require upgrading."),
             vbOKOnly);
      return true;
    }
    const double width = Val(gScreenWidth);
    const double height = Val(gScreenHeight);
    if (width >= 1280 && height >= 1024) return true;

    const QString question =
        QStringLiteral("Your Current Screen Resolution Is Set To ") + gScreenWidth +
        QStringLiteral(" x ") + gScreenHeight + kCrLf + QStringLiteral("For Optimum Display, ") +
        title + QStringLiteral(" Requires A Resolution Of 1280 x 1024 !") + kCrLf +
        QStringLiteral("Would You Like ") + title + QStringLiteral(" to Change The Resolution ?") +
        kCrLf + QStringLiteral("( Your Origenal Settings Will Be Restored After You Exit ") +
        title + QStringLiteral(" ) !") + kCrLf + QStringLiteral("-- CRITICAL WARNING -- ") + kCrLf +
        QStringLiteral(
            "Although your video card is capable of displaying at this resolution, "
            "your MONITOR may not be !!") +
        kCrLf +
        QStringLiteral(
            "To Avoid SERIOUS MONITOR DAMAGE, Ensure That Your MONITOR Is Capable of "
            "Displaying at 1280 x 1024 Resolution ! !");
    if (MsgBox(question, vbOKCancel + vbExclamation) == vbOK) {
      // Only a switch that took effect is put back when the console closes.
      gDisplayModeChanged = ChangeRes(1280, 1024);
      return true;
    }
    if (width >= 1024 && height >= 768) return true;
    MsgBox(title + QStringLiteral(" Cannot Continue at The Current Display Settings !"), vbOKOnly);
    ended_ = true;
    EndProgram(1);
    return false;
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("Rescheck"), e);
    setEnabled(true);
    return true;
  }
}

// E. The sound output devices decide whether pre-fade listen is available.
void DJSplash::CheckSound() {
  ApplyAudioPeriodSetting();
  // A sound server that stops answering would hold the device list for half a minute and then
  // leave a list of devices that do not exist: the list is asked in the background, the splash
  // keeps drawing and gives up after about two seconds, as it does when there is no device.
  if (!mixerDevicesAnswer(kDeviceListTimeoutMs)) {
    MsgBox(QStringLiteral("The Sound Server Does Not Answer! "), vbCritical, App::Title());
    noMixer_ = true;
    return;
  }

  std::unique_ptr<CMixer> mixer;
  try {
    mixer = std::make_unique<CMixer>();
    setCursor(Qt::WaitCursor);
  } catch (const std::exception& e) {
    HandleError(QStringLiteral("PflSet"), e);
    setEnabled(true);
    return;
  }

  int count = 0;
  try {
    count = mixer->Create();
  } catch (const std::exception&) {
    count = 0;
  }
  if (count <= 0) {
    unsetCursor();
    MsgBox(QStringLiteral("No Audio Mixers Were Detected! "), vbCritical, App::Title());
    noMixer_ = true;
    return;
  }

  QStringList names;
  for (int i = 0; i < mixer->numMixerDevs(); ++i) {
    try {
      mixer->MixerID(i);
      names.append(mixer->MixerName());
    } catch (const std::exception& e) {
      MsgBox(errorWithSource(e), vbOKOnly);
      unsetCursor();
      return;
    }
  }
  unsetCursor();

  QString status = QStringLiteral("Default Output Device is ") + names.value(0) + kCrLf;
  if (names.size() == 1) {
    status += QStringLiteral("Single Sound Output Device Installed : PFL Was Not Enabled !");
    gPflEnabled = false;
  } else {
    gPflEnabled = true;
    status += CStr(names.size()) +
              QStringLiteral(" Sound Output Devices Installed: PFL Was Enabled. ") + kCrLf;
    try {
      gPflDevice = CLng(
          GetSetting(QStringLiteral("Startup"), QStringLiteral("PFLDevice"), QStringLiteral("-1")));
    } catch (const std::exception&) {
      gPflDevice = -1;  // a stored value that is not a whole number counts as none
    }
    gPflDeviceName = StoredPflDeviceName();
    if (gPflDeviceName == kNoPflDevice)
      status += QStringLiteral("(Please Select PFL Device In Configuration)");
    else
      status += QStringLiteral(" Current PFL Device is ") + gPflDeviceName;
  }
  Label3->setCaption(Label3->Caption() + kCrLf + status);
}

// F. On the first start the quiz media folders are made and the prefixed MP3 files laid into
// the program folder are moved where they belong. A failing action is skipped.
void DJSplash::PrepareQuizMedia() {
  const QString app = App::Path();
  const QString mixers = gFso.BuildPath(app, QStringLiteral("Quiz Mixers"));
  const QString intros = gFso.BuildPath(app, QStringLiteral("Quiz Intros"));
  try {
    if (gFso.FolderExists(mixers)) return;
    gFso.CreateFolder(mixers);
  } catch (const std::exception&) {
  }
  try {
    if (!gFso.FolderExists(intros)) gFso.CreateFolder(intros);
  } catch (const std::exception&) {
  }

  QStringList files;
  try {
    files = gFso.Files(app);
  } catch (const std::exception&) {
    return;
  }
  for (const QString& name : files) {
    if (gFso.GetExtensionName(name).toUpper() != QLatin1String("MP3")) continue;
    const QString prefix = name.left(8).toUpper();
    QString target;
    if (prefix == kQuizMixerPrefix)
      target = mixers;
    else if (prefix == kQuizIntroPrefix)
      target = intros;
    else if (prefix == kJinglePrefix)
      target = gPaths[2];
    else
      continue;
    const QString newName = name.mid(8);
    if (target.isEmpty() || gFso.GetBaseName(newName).isEmpty()) continue;
    try {
      const QString to = gFso.BuildPath(target, newName);
      if (!gFso.FileExists(to)) gFso.MoveFile(gFso.BuildPath(app, name), to);
    } catch (const std::exception&) {
    }
  }
}

// G. The request list files and the Info Bank folder. Existing files are never changed.
void DJSplash::PrepareRequestFiles() {
  const QString app = App::Path();
  try {
    const QString folder = gFso.BuildPath(app, QStringLiteral("RequestFiles"));
    if (!gFso.FolderExists(folder)) gFso.CreateFolder(folder);
    DoEvents();
    for (const QString& name : {QStringLiteral("NamesMale.txt"), QStringLiteral("NamesFem.txt"),
                                QStringLiteral("Messages.txt")}) {
      const QString path = gFso.BuildPath(folder, name);
      if (!gFso.FileExists(path)) WriteLines(path, defaultRequestEntries(name));
    }
    const QString infoBank = gFso.BuildPath(app, QStringLiteral("Info Bank"));
    if (!gFso.FolderExists(infoBank)) gFso.CreateFolder(infoBank);
  } catch (const std::exception& e) {
    MsgBox(errorText(e));
  }
}

void DJSplash::Timer1_Timer() { unload(*this); }

// I. Hand-over to the console, or the end when no sound device exists.
void DJSplash::Form_Unload(int& cancel) {
  Timer1->setInterval(0);
  if (ended_) return;
  if (noMixer_) {
    MsgBox(QStringLiteral("A Critical Error Occured While Evaluating Audio Capabilities") + kCrLf +
               App::Title() + QStringLiteral(" Needs To Close Down !"),
           vbOKOnly);
    // The question that switched the display promised the old settings back at exit.
    if (gDisplayModeChanged) {
      ChangeRes(static_cast<float>(Val(gScreenWidth)), static_cast<float>(Val(gScreenHeight)));
      gDisplayModeChanged = false;
    }
    ended_ = true;
    EndProgram(1);
    return;
  }
  if (gShowConsoleHook) gShowConsoleHook();
  gStopRequested = false;
}

}  // namespace tarvo
