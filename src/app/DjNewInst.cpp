/*
 * Sets up the eight data folders. Form_Load puts a default parent folder in each row,
 * Command3_Click opens the picker for one row, and Command1_Click runs Install, which turns the
 * row captions into full paths, creates the folders, adds sample content and saves the result.
 * gPaths is shared state that changes meaning on the way: it holds parent folders until Install
 * creates the data folders, and their full paths afterwards. Form_Initialize has to run before
 * Install, which uses the progress bar without a null check.
 */
#include "app/DjNewInst.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>

#include "app/DeclairStart.h"
#include "app/Dialog1.h"
#include "app/Mp3TagRead.h"
#include "app/ProgramFiles.h"
#include "app/globals.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/settings/App.h"
#include "platform/settings/Settings.h"
#include "platform/shell/KnownFolders.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

// Endings of the eight data folder names, in gPaths order.
constexpr std::array<const char*, 8> kFolderEndings = {"_Playlists", "_Jingles",    "_Music files",
                                                       "_Extra",     "_Categories", "_Artists",
                                                       "_Albums",    "_Utility"};

constexpr std::array<const char*, 4> kPlaylistCategories = {"Wedding Reception", "Stag Night",
                                                            "Hen Night", "Old Farts Gathering"};

const QString kStartup = QStringLiteral("Startup");

// Restores the cursor when the installation ends, however it ends.
struct WaitCursor {
  // Qt stacks override cursors, so each setOverrideCursor needs one restoreOverrideCursor; the
  // destructor supplies it even when Install throws.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

const QString DjNewInst::kSampleBandName = QStringLiteral("The Sample Rock Band");

// k counts from 1 and the array from 0: k = 1 gives "_Playlists", k = 8 "_Utility". The range is
// not checked here, so callers must keep to it.
QString DjNewInst::FolderName(int k) {
  return App::FileDescription() + QLatin1String(kFolderEndings[size_t(k - 1)]);
}

QString DjNewInst::DefaultParentFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
  if (folder.isEmpty() || folder == QDir::homePath()) folder = MyDocumentsFolder();
  // Leaves no trailing slash (except for the root), so that the last "/" Install looks for stands
  // before the folder's own name.
  folder = QDir::cleanPath(folder);
  QDir().mkpath(folder);
  return folder;
}

DjNewInst::DjNewInst() {
  setObjectName(QStringLiteral("DjNewInst"));
  resize(twipsToPixels(8400), twipsToPixels(5400));
  Label5 = new Label(this, QStringLiteral("Label5"));
  Label5->Move(240, 120, 7900, 300);
  for (size_t i = 0; i < kRows; ++i) {
    // The last row starts at 540 + 6 * 420 = 3060 and its button ends at 3420, above Picture1 at
    // 3600; more rows or wider spacing mean moving what is below.
    const double top = 540 + double(i) * 420;
    auto* name = new Label(this, QStringLiteral("Label6"));
    name->Move(240, top + 60, 2200, 300);
    auto* parent = new Label(this, QStringLiteral("Label10"));
    parent->Move(2520, top + 60, 4320, 300);
    parent->setToolTip(QString());
    auto* change = new CommandButton(this, QStringLiteral("Command3"));
    change->setCaption(QStringLiteral("Change"));
    change->Move(6960, top, 1095, 360);
    // i is captured by value, so each button keeps its own row number, 0 to 6, after the loop has
    // moved on.
    change->onClick = [this, i] { Command3_Click(int(i)); };
    Label6.push_back(name);
    Label10.push_back(parent);
    Command3.push_back(change);
  }
  Picture1 = new PictureBox(this, QStringLiteral("Picture1"));
  Picture1->Move(240, 3600, 7815, 375);
  Command1 = new CommandButton(this, QStringLiteral("Command1"));
  Command1->setCaption(QStringLiteral("Continue Settup"));
  Command1->Move(4560, 4200, 1695, 495);
  Command1->onClick = [this] { Command1_Click(); };
  Command2 = new CommandButton(this, QStringLiteral("Command2"));
  Command2->setCaption(QStringLiteral("Cancel"));
  Command2->Move(6360, 4200, 1695, 495);
  Command2->onClick = [this] { Command2_Click(); };
  Label1 = new Label(this, QStringLiteral("Label1"));
  Label1->setVisible(false);
}

DjNewInst::~DjNewInst() = default;

void DjNewInst::Form_Initialize() {
  bar_ = std::make_unique<cProgressBar>();
  bar_->setValue(0);
  bar_->setMax(0);
  bar_->setDrawObject(Picture1);
}

void DjNewInst::Form_Load() {
  setCaption(App::Title() + QStringLiteral(" New Installation Settings"));
  gStopRequested = false;
  Label5->setCaption(App::Title() +
                     QStringLiteral(" Will Create Directories On The Following Paths :"));
  const QString parent = DefaultParentFolder();
  for (size_t i = 0; i < kRows; ++i) {
    Label6[i]->setCaption(FolderName(int(i) + 1));
    Label10[i]->setCaption(parent);
    gPaths[i + 1] = parent;
  }
  Label1->setCaption(QString());
}

void DjNewInst::Form_Unload(int& cancel) {
  // The bar draws into Picture1, so it lets go of it before it is destroyed.
  if (bar_) bar_->setDrawObject(nullptr);
  bar_.reset();
}

void DjNewInst::Command3_Click(int index) {
  try {
    // The form is still disabled when this method returns, so no second row can be changed
    // meanwhile; only a failure to open the picker enables it here.
    setEnabled(false);
    Dialog1& picker = form<Dialog1>();
    picker.Show();
    picker.Label1->setCaption(QString::number(index));
    picker.Label4->setCaption(Label1->Caption().isEmpty() ? Label10[size_t(index)]->Caption()
                                                          : Label1->Caption());
    // Activation shows the start folder as well; doing it here does not wait for the window
    // system.
    picker.ShowStartFolder();
  } catch (const VbError& e) {
    MsgBox(e.description(), vbOKOnly);
    setEnabled(true);
  } catch (const std::exception& e) {
    MsgBox(QString::fromLocal8Bit(e.what()), vbOKOnly);
    setEnabled(true);
  }
}

void DjNewInst::Command2_Click() { unload(*this); }

void DjNewInst::Command1_Click() {
  setEnabled(false);
  bool done = false;
  try {
    // The cursor object lives inside the try block, so the normal cursor is back before a message
    // box in a catch handler opens.
    WaitCursor wait;
    done = Install();
  } catch (const VbError& e) {
    MsgBox(QString::number(e.number()) + QStringLiteral(" : ") + e.description(), vbOKOnly);
  } catch (const std::exception& e) {
    MsgBox(QStringLiteral("51 : ") + QString::fromLocal8Bit(e.what()), vbOKOnly);
  }
  if (!done) {
    // The user can correct a row or cancel; what was created so far stays.
    setEnabled(true);
    return;
  }
  const QString title = App::Title();
  MsgBox(title + QStringLiteral(" New Installation Setup Completed ") + QLatin1Char('\n') +
             QStringLiteral("Please Restart Your PC To Finish ") + title +
             QStringLiteral(" Installation.") + QLatin1Char('\n') + QStringLiteral("Thank You ! "),
         vbInformation);
  unload(*this);
}

bool DjNewInst::Install() {
  // The parents: a row whose chosen folder is the data folder itself uses that folder's parent.
  for (size_t i = 0; i < kRows; ++i) {
    QString parent = Label10[i]->Caption();
    const int slash = parent.lastIndexOf(QLatin1Char('/'));
    // With i = 1 and the caption "/music/Tarvo2007_Jingles" the last "/" is at 6, the rest equals
    // the row's folder name, and the parent becomes "/music"; otherwise a second Tarvo2007_Jingles
    // would be made inside the first. A slash at 0 would leave an empty parent, hence "/".
    if (slash >= 0 && parent.mid(slash + 1) == FolderName(int(i) + 1))
      parent = slash == 0 ? QStringLiteral("/") : parent.left(slash);
    // Every slot is set anew from the captions, so a second try does not build on full paths that
    // a failed run left in gPaths.
    gPaths[i + 1] = parent;
  }
  gPaths[8] = App::Path();

  // Every full path is checked before anything is created: "Paths" cannot hold a comma.
  std::array<QString, 9> full;
  for (int k = 1; k <= 8; ++k) {
    full[size_t(k)] = gFso.BuildPath(gPaths[size_t(k)], FolderName(k));
    if (RefuseCommaInPath(full[size_t(k)])) return false;
  }

  int alreadyThere = 0;
  for (int k = 1; k <= 8; ++k) {
    const QString& path = full[size_t(k)];
    if (gFso.FolderExists(path))
      ++alreadyThere;
    else
      gFso.CreateFolder(path);
    // The spelling on disk, when an existing folder differs only in case.
    gPaths[size_t(k)] = gFso.ResolvePath(path);
  }

  // One missing folder out of the eight is enough to add the samples. They go under gPaths slots
  // 1, 5, 6 and 7, which hold full paths only after the loop above.
  if (alreadyThere < 8) CreateSampleContent();
  // The help and the default warning sound go in the program folder.
  InstallProgramFiles(App::Path());

  QStringList parts;
  for (int k = 1; k <= 8; ++k) {
    parts << gPaths[size_t(k)];
    bar_->setValue(k);
  }
  // Saved last, so that a failure while creating folders or installing files leaves the stored
  // paths untouched.
  SaveSettings(kStartup, {{QStringLiteral("Paths"), parts.join(QLatin1Char(','))},
                          {QStringLiteral("Disclaim"), QStringLiteral("0")},
                          {QStringLiteral("DmanAccess"), QStringLiteral("True")}});
  return true;
}

// Skipping a folder that exists lets a repeated installation carry on where an earlier one
// stopped, without an error for what is already there.
void DjNewInst::MakeFolder(const QString& parent, const QString& name) {
  const QString path = gFso.BuildPath(parent, name);
  if (!gFso.FolderExists(path)) gFso.CreateFolder(path);
}

void DjNewInst::CreateSampleContent() {
  const QString& playlists = gPaths[1];
  const QString& categories = gPaths[5];
  const QString& artists = gPaths[6];
  const QString& albums = gPaths[7];

  bar_->setValue(0);
  bar_->setMax(131);
  // Genre numbers 0 to 131 make 132 folders; the bar's maximum is 131 because it shows the number,
  // not the count.
  for (int g = 0; g <= 131; ++g) {
    MakeFolder(categories, GetGenreName(g));
    bar_->setValue(g);
  }
  MakeFolder(categories, QStringLiteral("~ALL CATEGORIES"));

  bar_->setValue(0);
  bar_->setMax(10);
  for (int n = 1; n <= 10; ++n) {
    MakeFolder(artists, QStringLiteral("Artist-Band ") + QString::number(n));
    bar_->setValue(n);
  }
  MakeFolder(artists, kSampleBandName);
  MakeFolder(artists, QStringLiteral("~ALL ARTISTS"));

  bar_->setValue(0);
  bar_->setMax(10);
  for (int n = 1; n <= 10; ++n) {
    MakeFolder(albums, QStringLiteral("Album ") + QString::number(n));
    bar_->setValue(n);
  }
  MakeFolder(albums, QStringLiteral("~ALL ALBUMS"));

  bar_->setValue(0);
  bar_->setMax(4);
  for (size_t i = 0; i < kPlaylistCategories.size(); ++i) {
    MakeFolder(playlists, QLatin1String(kPlaylistCategories[i]));
    if (i + 1 < kPlaylistCategories.size()) bar_->setValue(int(i) + 1);
  }
  // Gives the closing loop of Install its range: it moves the bar from 1 to 8.
  bar_->setValue(0);
  bar_->setMax(8);
}

}  // namespace tarvo
