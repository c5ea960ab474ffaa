/*
 * Lists the tracks of another library in a window, giving each MP3 or WAV file a row and looking
 * up its data text and categories by name. Form_Load chooses the source from gMergeSource; for
 * "Zel", ReadZelPaths fills zelPaths_, which the listing methods read, so it has to come before a
 * run. The listing runs inside the button's click handler, and its DoEvents call lets a second
 * click set the shared gStopRequested. A folder or data file that cannot be read leaves its part
 * blank and the walk goes on.
 */
#include "library/ImportSpecial.h"

#include <QFileInfo>
#include <exception>

#include "app/ToolForms.h"
#include "app/cProgressBar.h"
#include "app/globals.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/ColumnFit.h"
#include "platform/forms/DoEvents.h"
#include "platform/fso/TextFile.h"
#include "platform/settings/Settings.h"

namespace tarvo {

namespace {

// Sub-item positions in ListView1. The file name is the row's own text, so 1 is the second
// heading.
enum Column : int { colArtist = 1, colMonth = 2, colYear = 3, colHi = 4, colData = 5 };

// Later steps split and cut paths at "/" only, so stored paths with backslashes must pass through
// here first.
QString toSlashes(QString path) { return path.replace(u'\\', u'/'); }

// The last component of a path ("" for an empty path).
QString lastComponent(const QString& path) {
  // Without this, "Music/Data/" would give "" instead of "Data".
  QString p = path;
  while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
  return p.section(u'/', -1);
}

// Names of the subfolders, or of the files, of a folder; empty when it cannot be listed.
QStringList subFoldersOf(const QString& folder) {
  // A folder that cannot be listed counts as empty, so one bad folder does not end a whole walk.
  try {
    return gFso.SubFolders(folder);
  } catch (const std::exception&) {
    return {};
  }
}

QStringList filesOf(const QString& folder) {
  try {
    return gFso.Files(folder);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

ImportSpecial::ImportSpecial() {
  setObjectName(QStringLiteral("ImportSpecial"));
  setCaption(QStringLiteral("Merge / Convert Data Base"));
  Move(0, 0, 11000, 7600);
  auto label = [this](const char* name, const char* caption, int l, int t, int w) {
    auto* lab = new Label(this, QLatin1String(name));
    lab->setCaption(QLatin1String(caption));
    lab->Move(l, t, w, 285);
    return lab;
  };
  Label1 = label("Label1", "", 120, 120, 10600);
  Label2 = label("Label2", "Conversion / Merge Progress", 120, 450, 4000);
  Picture3 = new PictureBox(this, QStringLiteral("Picture3"));
  Picture3->Move(120, 780, 10600, 360);
  Label4 = label("Label4", "Currently Processing File", 120, 1230, 4000);
  Label3 = label("Label3", "", 120, 1530, 10600);
  ListView1 = new ListView(this, QStringLiteral("ListView1"));
  ListView1->Move(120, 1900, 7400, 5000);
  for (const char* heading : {"File Name", "Artist", "Mth", "Yr", "Hi", "Data", "path"})
    ListView1->ColumnHeaders().Add(0, QString(), QLatin1String(heading));
  fitColumnsToList(ListView1);  // every heading in view
  Label5 = label("Label5", "Genres Found", 7680, 1900, 3000);
  List1 = new ListBox(this, QStringLiteral("List1"));
  List1->Move(7680, 2200, 3000, 1500);
  Label6 = label("Label6", "Comments Field", 7680, 3800, 3000);
  Text1 = new TextBox(this, QStringLiteral("Text1"), true);
  Text1->Move(7680, 4100, 3000, 1300);
  Label7 = label("Label7", "If Track Exists >>", 7680, 5500, 3000);
  Picture1 = new PictureBox(this, QStringLiteral("Picture1"));
  Picture1->Move(7680, 5800, 3000, 600);
  const char* options[4] = {"Replace", "Rename", "Don't Import", "Ask"};
  // Addresses of the members, so that the loop can both create and place the buttons, two to a
  // row: i = 2 lands at (0, 285).
  std::array<OptionButton**, 4> optionButtons = {&Option1, &Option2, &Option3, &Option4};
  for (int i = 0; i < 4; ++i) {
    *optionButtons[i] = new OptionButton(Picture1, QStringLiteral("Option%1").arg(i + 1));
    (*optionButtons[i])->setCaption(QLatin1String(options[i]));
    (*optionButtons[i])->Move((i % 2) * 1500, (i / 2) * 285, 1450, 285);
  }
  Command1 = new CommandButton(this, QStringLiteral("Command1"));
  Command1->setCaption(QStringLiteral("Start"));
  Command1->Move(7680, 6600, 3000, 400);
  Command1->onClick = [this] { Command1_Click(); };
}

// Defined here because the header only declares cProgressBar, and unique_ptr needs the complete
// type to delete it.
ImportSpecial::~ImportSpecial() = default;

void ImportSpecial::Form_Initialize() {
  bar_ = std::make_unique<cProgressBar>();
  bar_->setDrawObject(Picture3);
}

void ImportSpecial::Form_Load() {
  if (gMergeSource == QLatin1String("Zel"))
    ReadZelPaths();
  else if (gMergeSource == QLatin1String("Tarvo"))
    PrepareTarvoMerge();
}

// Leaves cancel as it came, so the unload is not refused here. The import form is enabled only if
// it is loaded.
void ImportSpecial::Form_Unload(int& cancel) {
  bar_.reset();
  if (Form* import = loadedToolForm(QStringLiteral("frmCDview"))) import->setEnabled(true);
}

// Clears the old paths first, so that after a failed read the listing methods find empty paths and
// return at once.
void ImportSpecial::ReadZelPaths() {
  zelProgramPath_.clear();
  zelPaths_ = {};
  // The setting holds the earlier program's folder, or the path of its program file.
  QString stored = toSlashes(GetSetting(kZelSettingsSection, kZelSettingsKey, QString()).trimmed());
  if (!stored.isEmpty()) {
    // A stored folder is used as it is; otherwise the text is cut after its last "/", so
    // "C:\Zel\Zel.exe" gives "C:/Zel/". A bare "Zel.exe" gives "", which ends in the message
    // below.
    const QString resolved = gFso.ResolvePath(stored);
    QString folder =
        gFso.FolderExists(resolved) ? resolved : stored.left(stored.lastIndexOf(u'/') + 1);
    if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
    zelProgramPath_ = folder;
  }
  Label3->setCaption(QString());
  if (zelProgramPath_.isEmpty()) {
    MsgBox(QStringLiteral("Could Not Find Sonvara Zel70-Pro On Your System"), vbOKOnly);
    return;
  }
  setCaption(QStringLiteral("Convert/Merge An Sonvara ZEL70 Data Base"));
  Label1->setCaption(QStringLiteral("Program Path= ") + zelProgramPath_);
  // From here the member holds the path file, not the folder; the caption above had to be set
  // before this.
  zelProgramPath_ += QStringLiteral("ZEL70_paths.txt");
  const QString pathFile = gFso.ResolvePath(zelProgramPath_);
  if (!gFso.FileExists(pathFile)) {
    MsgBox(QStringLiteral("Could Not Read Path data !"), vbOKOnly);
    return;
  }
  try {
    // A short file gives what it holds; the missing paths stay empty.
    const QStringList lines = ReadLines(pathFile);
    // Line k of the file goes to element k; element 0 stays unused.
    for (int k = 1; k <= 4 && k <= lines.size(); ++k)
      zelPaths_[k] = toSlashes(lines[k - 1].trimmed());
  } catch (const std::exception&) {
    MsgBox(QStringLiteral("Could Not Read Path data !"), vbOKOnly);
  }
}

void ImportSpecial::PrepareTarvoMerge() {
  MsgBox(QStringLiteral("TarvoPaths"), vbOKOnly);
  setCaption(QStringLiteral("Merge A Tarvo 2007 Data Base"));
}

void ImportSpecial::ShowTarvoMergeStub() { MsgBox(QStringLiteral("TarvoBugger"), vbOKOnly); }

// One button starts and stops, told apart by its caption. Stop only sets the flag: the listing
// still running beneath this click sees it once its DoEvents returns.
void ImportSpecial::Command1_Click() {
  if (Command1->Caption() == QLatin1String("Stop")) {
    gStopRequested = true;
    Command1->setCaption(QStringLiteral("Start"));
    return;
  }
  // A flag left set would end the new listing at its first file.
  gStopRequested = false;
  if (!Option1->Value() && !Option2->Value() && !Option3->Value() && !Option4->Value()) {
    MsgBox(QStringLiteral("Please Select an Option !"), vbOKOnly);
    return;
  }
  if (gMergeSource == QLatin1String("Zel"))
    RunZelMerge();
  else
    ShowTarvoMergeStub();
}

void ImportSpecial::RunZelMerge() {
  ListView1->ListItems().Clear();
  // Must be set before the listing starts, since the caption is what makes the next click a stop.
  Command1->setCaption(QStringLiteral("Stop"));
  Label3->setCaption(QStringLiteral("Processing ") + lastComponent(zelPaths_[3]));
  ListZelTracks();
  if (!gStopRequested) {
    Label3->setCaption(QStringLiteral("Processing ") + lastComponent(zelPaths_[2]));
    Label3->setCaption(QStringLiteral("Processing ") + lastComponent(zelPaths_[1]));
  } else {
    // The flag is global, so a stop that has been obeyed is cleared for its other readers.
    gStopRequested = false;
  }
  // The listing has ended, by itself or by Stop: the button starts the next one.
  if (isFormLoaded()) Command1->setCaption(QStringLiteral("Start"));
}

void ImportSpecial::ListZelTracks() {
  if (zelPaths_[3].isEmpty()) return;
  const QString tracks = gFso.ResolvePath(zelPaths_[3] + QStringLiteral("/~Artists_&_Groups"));
  for (const QString& artist : subFoldersOf(tracks)) {
    const QString folder = gFso.BuildPath(tracks, artist);
    for (const QString& file : filesOf(folder)) {
      List1->Clear();
      // A Stop click or the closing of the window can be handled inside this call, so the test
      // follows directly.
      DoEvents();
      if (gStopRequested || !isFormLoaded()) return;
      Text1->setText(QString());
      const QString extension = gFso.GetExtensionName(file).toUpper();
      if (extension != QLatin1String("MP3") && extension != QLatin1String("WAV")) continue;
      ListItem* row = ListView1->ListItems().Add(file);
      row->setSubItems(colArtist, artist);
      const QString base = gFso.GetBaseName(file);
      // "Artist A" with "Song.mp3" looks for "Artist A~Song.txt".
      ReadZelTrackData(artist + u'~' + base + QStringLiteral(".txt"), row);
      FindZelCategories(base);
    }
  }
}

// Returns before touching the row when the data is missing or too short, leaving those columns
// blank.
void ImportSpecial::ReadZelTrackData(const QString& dataFileName, ListItem* row) {
  if (zelPaths_[4].isEmpty() || !row) return;
  const QString path = gFso.ResolvePath(gFso.BuildPath(zelPaths_[4], dataFileName));
  if (!gFso.FileExists(path)) return;
  QStringList lines;
  try {
    lines = ReadLines(path);
  } catch (const std::exception&) {
    return;
  }
  QString joined;
  // The comma after every line leaves one empty piece at the end of the split, so u below is the
  // number of real pieces.
  for (const QString& line : lines) joined += line + u',';
  const QStringList pieces = joined.split(u',');
  const qsizetype u = pieces.size() - 1;
  // Three leading and five trailing pieces are required; with fewer, the indexes below could pass
  // the end.
  if (u < 8) return;
  row->setSubItems(colMonth, pieces[0]);
  row->setSubItems(colYear, pieces[1]);
  row->setSubItems(colHi, pieces[2]);
  QString comments;
  // What lies between the leading three and the last five is comment. With u = 10, pieces 3 and 4
  // are comments and 5 to 9 are the data. A comma inside a comment splits it into two lines.
  const qsizetype commentCount = u - 8;
  for (qsizetype i = 3; i < 3 + commentCount; ++i) comments += pieces[i] + u'\n';
  Text1->setText(comments);
  row->setSubItems(colData, pieces.mid(3 + commentCount, 5).join(u','));
}

// A category holds its tracks as shortcut files, matched by base name in any case: "SONG.lnk"
// matches "Song".
void ImportSpecial::FindZelCategories(const QString& trackBaseName) {
  if (zelPaths_[3].isEmpty()) return;
  const QString categories = gFso.ResolvePath(zelPaths_[3] + QStringLiteral("/~CATEGORIES"));
  for (const QString& category : subFoldersOf(categories)) {
    for (const QString& file : filesOf(gFso.BuildPath(categories, category))) {
      if (gFso.GetExtensionName(file).toUpper() != QLatin1String("LNK")) continue;
      if (gFso.GetBaseName(file).compare(trackBaseName, Qt::CaseInsensitive) != 0) continue;
      List1->AddItem(category);
      // Draws the new entry now, as events are not handled again until the next file.
      List1->repaint();
    }
  }
}

void ImportSpecial::WalkSubFolders(QString& path) {
  // The recursive call overwrites path, so the siblings are built from this copy. With subfolders
  // a (holding x) and b, path becomes a, a/x, then b.
  const QString base = path;
  for (const QString& sub : subFoldersOf(base)) {
    if (gStopRequested) return;
    const QString next = gFso.BuildPath(base, sub);
    // A link may lead back up the tree or out of it.
    if (QFileInfo(next).isSymLink()) continue;
    path = next;
    WalkSubFolders(path);
  }
}

}  // namespace tarvo
