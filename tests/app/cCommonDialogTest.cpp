/*
 * Checks how cCommonDialog turns call arguments into dialog requests and turns the answers back
 * into the caller's variables. A test queues its answers in ScriptedDialogs before the call, then
 * compares the recorded request and the changed arguments. Queued answers are used in order, so
 * the first belongs to the first dialog. APIReturn gives the outcome of the latest dialog, 1 for
 * accepted and 0 for cancelled. Custom colours and print settings are kept in the cCommonDialog
 * object, so a later call on the same object can see what an earlier one left.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>

#include "app/cCommonDialog.h"
#include "platform/forms/VbColor.h"
#include "platform/vb/VbError.h"
#include "support/ScriptedDialogs.h"

namespace tarvo {
namespace {

using test::ScriptedDialogs;
// Separates the label from the pattern in a returned filter entry, and the folder from the names
// in a multiple selection. It is a QChar because a NUL inside a string literal would end the text
// when converted.
const QChar kNul(0);

// An accepted answer. filterIndex counts from 1, so with the default filter of FileArgs 1 means
// the MP3 entry and 2 means all files.
FileDialogAnswer chosen(QStringList files, int filterIndex = 1, bool readOnly = false) {
  FileDialogAnswer a;
  a.accepted = true;
  a.files = std::move(files);
  a.filterIndex = filterIndex;
  a.readOnly = readOnly;
  return a;
}

// The arguments of one open or save call, so each test names only what it checks.
struct FileArgs {
  // These are in/out arguments: the call overwrites them, so the results are read from the same
  // struct afterwards. A second call needs a fresh FileArgs to start from the defaults.
  QString fileName, fileTitle, filter = "MP3 files|*.mp3|All files|*.*";
  int filterIndex = 1, flags = 0;
  bool readOnly = false;
  bool open(cCommonDialog& cd, bool mustExist = false, bool multi = false) {
    return cd.CdGetOpenFileName(fileName, fileTitle, mustExist, multi, readOnly, false, filter,
                                filterIndex, "/music", "Open", "mp3", -1, flags);
  }
  bool save(cCommonDialog& cd, bool overwritePrompt = true) {
    return cd.CdGetSaveFileName(fileName, fileTitle, overwritePrompt, filter, filterIndex, "/music",
                                "Save", "mp3", -1, flags);
  }
};

TEST(cCommonDialog, OpenGivesThePathTitleAndChosenFilterEntry) {
  ScriptedDialogs dialogs;
  dialogs.answerFile(chosen({"/music/Band - Song.mp3"}, 2));
  cCommonDialog cd;
  FileArgs a;
  a.flags = cCommonDialog::OFN_ENABLEHOOK | 0x800;  // hook bit dropped, others kept
  ASSERT_TRUE(a.open(cd, true));
  EXPECT_EQ(cd.APIReturn(), 1);
  EXPECT_EQ(a.fileName, "/music/Band - Song.mp3");
  EXPECT_EQ(a.fileTitle, "Band - Song.mp3");
  EXPECT_EQ(a.filterIndex, 2);
  // The whole filter list goes in and only the chosen entry comes out: index 2 gives "All files",
  // NUL, "*.*". A caller that reuses the variable must set the full list again.
  EXPECT_EQ(a.filter, QString("All files") + kNul + "*.*");
  // OFN_FILEMUSTEXIST was not passed in; it comes from the mustExist argument.
  EXPECT_EQ(a.flags, 0x800 | cCommonDialog::OFN_FILEMUSTEXIST);
  const FileDialogRequest& r = dialogs.fileDialogs().at(0);
  EXPECT_EQ(r.kind, FileDialogRequest::Kind::Open);
  EXPECT_EQ(r.filter, "MP3 files|*.mp3|All files|*.*");
  EXPECT_EQ(r.title, "Open");
  EXPECT_EQ(r.initialFolder, "/music");
  EXPECT_EQ(r.defaultExtension, "mp3");
  EXPECT_TRUE(r.mustExist);
  EXPECT_FALSE(r.multiSelect);
}

// Colons and bars may even be mixed in one filter. Either way the dialog receives bars only, and
// index 2 picks the Text entry.
TEST(cCommonDialog, ColonSeparatedFilterWorksLikeBars) {
  for (const QString& filter :
       {QString("Lists:*.lst:Text:*.txt"), QString("Lists|*.lst:Text|*.txt")}) {
    ScriptedDialogs dialogs;
    dialogs.answerFile(chosen({"/x/a.txt"}, 2));
    cCommonDialog cd;
    FileArgs a;
    a.filter = filter;
    ASSERT_TRUE(a.save(cd));
    EXPECT_EQ(dialogs.fileDialogs().at(0).filter, "Lists|*.lst|Text|*.txt");
    EXPECT_EQ(a.filter, QString("Text") + kNul + "*.txt");
  }
}

// The default filter has two entries, so index 3 matches none; an empty filter has no entry even
// for index 1. The call still succeeds and only the returned entry is empty.
TEST(cCommonDialog, FilterEntryIsEmptyForAnIndexOutsideTheFilter) {
  ScriptedDialogs dialogs;
  dialogs.answerFile(chosen({"/x/a.mp3"}, 3));
  dialogs.answerFile(chosen({"/x/a.mp3"}, 1));
  cCommonDialog cd;
  FileArgs a;
  ASSERT_TRUE(a.open(cd));
  EXPECT_EQ(a.filter, "");
  FileArgs b;
  b.filter = "";
  ASSERT_TRUE(b.open(cd));
  EXPECT_EQ(b.filter, "");
}

TEST(cCommonDialog, CancelResetsTheOutArguments) {
  ScriptedDialogs dialogs;
  dialogs.answerFile(FileDialogAnswer{});
  dialogs.answerFile(FileDialogAnswer{});
  cCommonDialog cd;
  FileArgs open;
  open.fileName = "proposed.mp3";
  open.fileTitle = "proposed.mp3";
  open.flags = 0x800;
  open.readOnly = true;
  EXPECT_FALSE(open.open(cd));
  EXPECT_EQ(open.fileName, "");
  EXPECT_EQ(open.fileTitle, "");
  EXPECT_EQ(open.filter, "");
  EXPECT_EQ(open.flags, 0);
  // A cancelled open sets the index to -1, but a cancelled save sets it to 0, so callers cannot
  // test both the same way.
  EXPECT_EQ(open.filterIndex, -1);
  EXPECT_TRUE(open.readOnly);  // not cleared
  EXPECT_EQ(cd.APIReturn(), 0);
  EXPECT_EQ(cd.ExtendedError(), 0);
  // The proposed name reached the dialog before the cancel cleared it.
  EXPECT_EQ(dialogs.fileDialogs().at(0).fileName, "proposed.mp3");
  FileArgs save;
  save.flags = 0x800;
  EXPECT_FALSE(save.save(cd));
  EXPECT_EQ(save.filterIndex, 0);
  EXPECT_EQ(save.flags, 0);
  EXPECT_EQ(save.filter, "");
}

// The limit of 260 characters applies to the name and to the title. It is checked before a dialog
// is shown and before an argument is changed, so the caller's values survive the error.
TEST(cCommonDialog, NamesLongerThan260RaiseBeforeAnyDialog) {
  ScriptedDialogs dialogs;
  cCommonDialog cd;
  FileArgs longName;
  longName.fileName = QString(261, 'a');
  EXPECT_THROW(longName.open(cd), VbError);
  FileArgs longTitle;
  longTitle.fileTitle = QString(261, 'b');
  EXPECT_THROW(longTitle.save(cd), VbError);
  EXPECT_TRUE(dialogs.fileDialogs().isEmpty());
  EXPECT_EQ(longName.fileName.size(), 261);  // untouched
  // 260 characters fit.
  dialogs.answerFile(FileDialogAnswer{});
  FileArgs fits;
  fits.fileName = QString(260, 'c');
  EXPECT_NO_THROW(fits.open(cd));
}

TEST(cCommonDialog, ReadOnlyAndExtensionFlagsComeBack) {
  ScriptedDialogs dialogs;
  // The default extension in FileArgs is mp3, so choosing a .wav file is what sets
  // OFN_EXTENSIONDIFFERENT.
  dialogs.answerFile(chosen({"/x/a.wav"}, 1, true));
  cCommonDialog cd;
  FileArgs a;
  ASSERT_TRUE(a.open(cd));
  EXPECT_TRUE(a.readOnly);
  EXPECT_TRUE(a.flags & cCommonDialog::OFN_READONLY);
  EXPECT_TRUE(a.flags & cCommonDialog::OFN_EXTENSIONDIFFERENT);
}

TEST(cCommonDialog, MultiSelectionAnswer) {
  ScriptedDialogs dialogs;
  dialogs.answerFile(chosen({"/music/a.mp3", "/music/b.mp3", "/music/c.mp3"}));
  cCommonDialog cd;
  FileArgs a;
  ASSERT_TRUE(a.open(cd, true, true));
  EXPECT_TRUE(dialogs.fileDialogs().at(0).multiSelect);
  // The full result is the folder followed by the bare names, so the cut leaves only the folder
  // here. The file names have to be taken from LastFileNames.
  EXPECT_EQ(a.fileName, "/music");  // cut at the first NUL
  EXPECT_EQ(cd.LastFileNames(),
            QString("/music") + kNul + "a.mp3" + kNul + "b.mp3" + kNul + "c.mp3");
  // The first name moves to the end: a, b, c comes back as b, c, a. Code that depends on the order
  // of selection must allow for this.
  EXPECT_EQ(cd.GetMultiSelectFileNames(cd.LastFileNames()),
            QStringList({"/music/b.mp3", "/music/c.mp3", "/music/a.mp3"}));
}

// A string without a NUL is a single full path and comes back unchanged. A folder of "/" gets no
// second slash, and the extra NULs at the end add no empty names.
TEST(cCommonDialog, GetMultiSelectFileNamesOrder) {
  cCommonDialog cd;
  const QString n(kNul);
  EXPECT_EQ(cd.GetMultiSelectFileNames("folder" + n + "a" + n + "b" + n + "c"),
            QStringList({"folder/b", "folder/c", "folder/a"}));
  EXPECT_EQ(cd.GetMultiSelectFileNames("/music/one.mp3"), QStringList({"/music/one.mp3"}));
  EXPECT_EQ(cd.GetMultiSelectFileNames("folder" + n + "a"), QStringList({"folder/a"}));
  EXPECT_EQ(cd.GetMultiSelectFileNames("/" + n + "a" + n + "b" + n + n), QStringList({"/b", "/a"}));
}

// The title is the part after the last slash. It is empty when nothing follows the slash, and also
// when the name holds a wildcard.
TEST(cCommonDialog, FileTitle) {
  cCommonDialog cd;
  EXPECT_EQ(cd.CdGetFileTitle("/music/Song.mp3"), "Song.mp3");
  EXPECT_EQ(cd.CdGetFileTitle("Song.mp3"), "Song.mp3");
  EXPECT_EQ(cd.CdGetFileTitle("/music/"), "");
  EXPECT_EQ(cd.CdGetFileTitle("/music/*.mp3"), "");
  EXPECT_EQ(cd.CdGetFileTitle(""), "");
}

TEST(cCommonDialog, ColourAndCustomColours) {
  ScriptedDialogs dialogs;
  dialogs.answerColor(0x00FF00);
  dialogs.answerColor(std::nullopt);
  cCommonDialog cd;
  const QColor face = QApplication::palette().color(QPalette::Button);
  // Custom colours have slots 0 to 15, and an unset slot holds the palette's button colour.
  // Outside that range reading gives -1 and setting does nothing.
  EXPECT_EQ(cd.CustomColor(15), int(fromQColor(face)));
  EXPECT_EQ(cd.CustomColor(16), -1);
  EXPECT_EQ(cd.CustomColor(-1), -1);
  cd.setCustomColor(16, 0x123456);
  EXPECT_EQ(cd.CustomColor(16), -1);
  cd.setCustomColor(3, 0x123456);
  EXPECT_EQ(cd.CustomColor(3), 0x123456);
  int colour = 0x0000FF;
  EXPECT_TRUE(cd.CdChooseColor(colour, true, false, false, -1, 0));
  EXPECT_EQ(colour, 0x00FF00);
  EXPECT_EQ(dialogs.colorDialogs(), QList<uint32_t>{0x0000FF});
  EXPECT_EQ(cd.APIReturn(), 1);
  EXPECT_EQ(cd.CustomColor(3), 0x123456);  // the dialog kept it
  EXPECT_FALSE(cd.CdChooseColor(colour, true, false, false, -1, 0));
  // A cancel overwrites the argument with -1, so a caller that wants the old colour back must keep
  // its own copy.
  EXPECT_EQ(colour, -1);
  EXPECT_EQ(cd.APIReturn(), 0);
}

TEST(cCommonDialog, FontFlagsAndAnswer) {
  ScriptedDialogs dialogs;
  FontChoice answer;
  answer.name = "DejaVu Serif";
  answer.size = 13.26;
  answer.weight = 700;
  answer.bold = true;
  answer.italic = true;
  answer.color = 0x0000FF;
  dialogs.answerFont(answer);
  dialogs.answerFont(std::nullopt);
  cCommonDialog cd;
  QFont font("DejaVu Sans", 10);
  int dc = -1, colour = 0x00FF00, flags = 0x8 | 0x10 | 0x200;
  ASSERT_TRUE(cd.CdChooseFont(font, dc, -1, colour, 6, 72, flags));
  EXPECT_EQ(dc, 0);
  // The comparison is exact: the three bits passed in are gone and the flags are built anew.
  // CF_LIMITSIZE is there because of the limits 6 and 72; the second call passes 0 and 0 and does
  // not get it.
  EXPECT_EQ(flags, cCommonDialog::CF_SCREENFONTS | cCommonDialog::CF_EFFECTS |
                       cCommonDialog::CF_LIMITSIZE | cCommonDialog::CF_INITTOLOGFONTSTRUCT);
  EXPECT_EQ(dialogs.fontDialogs().at(0).name, "DejaVu Sans");
  EXPECT_EQ(dialogs.fontDialogs().at(0).size, 10);
  EXPECT_EQ(dialogs.fontDialogs().at(0).color, 0x00FF00u);
  EXPECT_EQ(font.family(), "DejaVu Serif");
  // The size is rounded to one decimal, so 13.26 becomes 13.3.
  EXPECT_DOUBLE_EQ(font.pointSizeF(), 13.3);
  EXPECT_TRUE(font.bold());
  EXPECT_TRUE(font.italic());
  EXPECT_EQ(colour, 0x0000FF);
  // A printer context asks for printer fonts; a cancel changes only the flags and context.
  int printerDc = 5, flags2 = 0;
  int colour2 = 0;
  QFont before = font;
  EXPECT_FALSE(cd.CdChooseFont(font, printerDc, -1, colour2, 0, 0, flags2));
  EXPECT_EQ(flags2, cCommonDialog::CF_PRINTERFONTS | cCommonDialog::CF_INITTOLOGFONTSTRUCT);
  EXPECT_EQ(font, before);
  EXPECT_EQ(cd.APIReturn(), 0);
}

TEST(cCommonDialog, FontSizeStaysWithinTheGivenLimits) {
  struct Case {
    int minSize, maxSize;
    double chosen, expected;
  } cases[] = {{6, 72, 100, 72}, {6, 72, 4, 6}, {6, 72, 12.5, 12.5},
               {0, 20, 30, 20},  {8, 0, 5, 8},  {0, 0, 100, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.minSize << ".." << c.maxSize << " " << c.chosen);
    ScriptedDialogs dialogs;
    FontChoice answer;
    answer.name = "DejaVu Sans";
    answer.size = c.chosen;
    dialogs.answerFont(answer);
    cCommonDialog cd;
    QFont font("DejaVu Sans", 10);
    int dc = -1, colour = 0, flags = 0;
    ASSERT_TRUE(cd.CdChooseFont(font, dc, -1, colour, c.minSize, c.maxSize, flags));
    EXPECT_DOUBLE_EQ(font.pointSizeF(), c.expected);
  }
}

TEST(cCommonDialog, PrintDialogAnswersAndPrinterObject) {
  ScriptedDialogs dialogs;
  PrintDialogAnswer answer;
  answer.accepted = true;
  answer.printRange = 1;
  answer.fromPage = 2;
  answer.toPage = 5;
  answer.printer.copies = 3;
  answer.printer.collate = true;
  answer.printer.orientation = 2;
  answer.printer.paperSize = 1;
  answer.printer.printQuality = 600;
  dialogs.answerPrint(answer);
  dialogs.answerPrint(PrintDialogAnswer{});
  cCommonDialog cd;
  int dc = 99, range = 0, from = 1, to = 1, copies = 1;
  bool toFile = false, collate = false;
  PrinterSettings printer;
  ASSERT_TRUE(cd.CdPrintDlg(dc, range, false, from, to, true, copies, false, false, toFile, collate,
                            false, -1, &printer, 0));
  EXPECT_TRUE(dialogs.printDialogs().at(0).disableSelection);
  EXPECT_FALSE(dialogs.printDialogs().at(0).showPrintToFile);
  EXPECT_EQ(dc, 0);
  EXPECT_EQ(range, 1);
  EXPECT_EQ(from, 2);
  EXPECT_EQ(to, 5);
  EXPECT_EQ(copies, 3);
  EXPECT_TRUE(collate);
  EXPECT_EQ(printer.copies, 3);
  EXPECT_EQ(printer.orientation, 2);
  EXPECT_EQ(printer.paperSize, 1);
  EXPECT_EQ(printer.printQuality, 600);
  // Accepted settings go to the caller's printer object and are also kept in cd, where the next
  // print dialog picks them up.
  EXPECT_EQ(cd.GetPrinterSettings().copies, 3);
  // The next dialog starts from the kept settings; a cancel leaves the arguments.
  copies = 7;
  EXPECT_FALSE(cd.CdPrintDlg(dc, range, false, from, to, false, copies, true, false, toFile,
                             collate, false, -1, nullptr, 0));
  // Orientation 2 comes from the first dialog, since this call passes no printer object.
  EXPECT_EQ(dialogs.printDialogs().at(1).printer.orientation, 2);
  // The caller's 7 stays; the 3 copies kept from the first dialog do not replace it.
  EXPECT_EQ(copies, 7);
  EXPECT_EQ(cd.APIReturn(), 0);
}

TEST(cCommonDialog, PageSetupMarginsInWholeUnits) {
  ScriptedDialogs dialogs;
  PageSetupAnswer answer;
  answer.accepted = true;
  // The margins come back as whole numbers: 12.5 gives 12 and 13.5 gives 14, each the even
  // neighbour, while 9.6 rounds to 10 as usual.
  answer.left = 12.5;  // halves round to even
  answer.right = 13.5;
  answer.top = 9.6;
  answer.bottom = 20;
  answer.minLeft = answer.minRight = answer.minTop = answer.minBottom = 5;
  answer.printer.paperSize = 9;
  answer.printer.orientation = 1;
  answer.printer.printQuality = 300;
  dialogs.answerPageSetup(answer);
  cCommonDialog cd;
  int l = 10, ml = 4, r = 10, mr = 4, t = 10, mt = 4, b = 10, mb = 4, paper = 0, orient = 0, q = 0;
  PrinterSettings printer;
  ASSERT_TRUE(cd.CdPageSetupDlg(-1, false, true, false, false, l, ml, r, mr, t, mt, b, mb, paper,
                                orient, q, 1, &printer, 0));
  const PageSetupRequest& req = dialogs.pageSetupDialogs().at(0);
  EXPECT_TRUE(req.metric);
  EXPECT_EQ(req.left, 10);
  EXPECT_EQ(req.minLeft, 4);
  EXPECT_TRUE(req.disableOrientation);
  EXPECT_EQ(l, 12);
  EXPECT_EQ(r, 14);
  EXPECT_EQ(t, 10);
  EXPECT_EQ(b, 20);
  // The minimum margins are in/out as well: the 4 passed in went to the dialog and the answer's 5
  // replaces it.
  EXPECT_EQ(ml, 5);
  EXPECT_EQ(paper, 9);
  EXPECT_EQ(orient, 1);
  EXPECT_EQ(q, 300);
  EXPECT_EQ(printer.printQuality, 300);
  // Unlike the print dialog, page setup fills only the caller's printer object. The settings kept
  // in cd still have their default quality.
  EXPECT_EQ(cd.GetPrinterSettings().printQuality, PrinterSettings{}.printQuality);
}

}  // namespace
}  // namespace tarvo
