// The CD burner form and its burner over a stand-in library list, with stdio pseudo-drives as
// recorders: staging, deleting, clearing, set-up failures and burns.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include "IntakeHome.h"
#include "app/ToolForms.h"
#include "intake/BurnListHost.h"
#include "intake/cSimpleCDBurner.h"
#include "intake/frmCDBurner.h"
#include "platform/burn/DiscBurner.h"
#include "platform/forms/Form.h"
#include "platform/settings/App.h"
#include "platform/settings/Settings.h"
#include "platform/vb/VbError.h"
#include "support/ScriptedDialogs.h"

namespace tarvo {
namespace {

using test::ScriptedDialogs;

// The library manager's file list, as the burner sees it.
class StandInLibrary : public BurnListHost {
 public:
  // Public so that a test can change the rows or their selection while the form is open;
  // burnSourceRows() hands out a copy, so the form sees a change only when it asks again.
  QList<BurnSourceRow> rows;
  QWidget window;
  QList<BurnSourceRow> burnSourceRows() const override { return rows; }
  QWidget* hostWindow() override { return &window; }
};

// A recorder whose disc has little room: the libburn drive with its free space replaced.
class SmallDiscDrive : public BurnDrive {
 public:
  // Takes ownership of the wrapped drive; `free` is in bytes and stays the same however much is
  // prepared or written.
  SmallDiscDrive(std::unique_ptr<BurnDrive> inner, qint64 free)
      : inner_(std::move(inner)), free_(free) {}
  QString address() const override { return inner_->address(); }
  // Only the free space is replaced. The rest of the media state comes from the wrapped drive, so
  // a disc it reports as closed stays closed here.
  DiscMedia media() override {
    DiscMedia m = inner_->media();
    m.freeBytes = free_;
    return m;
  }
  qint64 prepare(const QStringList& f, const QString& v) override { return inner_->prepare(f, v); }
  void cancelPrepared() override { inner_->cancelPrepared(); }
  void startWrite() override { inner_->startWrite(); }
  BurnProgress progress() override { return inner_->progress(); }
  void finishWrite() override { inner_->finishWrite(); }

 private:
  std::unique_ptr<BurnDrive> inner_;
  qint64 free_;
};

// Hands out drives wrapped in SmallDiscDrive and passes the rest through. The wrapped system is
// held by reference, not owned, so it must outlive this one.
class SmallDiscSystem : public BurnSystem {
 public:
  SmallDiscSystem(BurnSystem& real, qint64 free) : real_(real), free_(free) {}
  void start() override { real_.start(); }
  QStringList recorders() override { return real_.recorders(); }
  std::unique_ptr<BurnDrive> open(const QString& a) override {
    return std::make_unique<SmallDiscDrive>(real_.open(a), free_);
  }

 private:
  BurnSystem& real_;
  qint64 free_;
};

// A burning library that fails at its first step: start() throws BurnFailure, and so does open()
// should a caller get past it, while recorders() is merely empty.
class BrokenSystem : public BurnSystem {
 public:
  void start() override { throw BurnFailure(QStringLiteral("no burning library here")); }
  QStringList recorders() override { return {}; }
  std::unique_ptr<BurnDrive> open(const QString&) override {
    throw BurnFailure(QStringLiteral("no burning library here"));
  }
};

// Gives each test a music folder, a disc image as the recorder and a visible library window. The
// rows are added by the test before openBurner(), because the form fills its burn list from them
// on activation.
class CdBurnerTest : public test::IntakeHome {
 protected:
  void SetUp() override {
    IntakeHome::SetUp();
    QDir().mkpath(path(QStringLiteral("music")));
    image = path(QStringLiteral("disc.iso"));
    // The "stdio:" prefix makes a plain file act as the recorder, so burns end up in `image`. A
    // test that wants another drive must save its own setting before it opens the form.
    SaveSetting(QStringLiteral("CDBurner"), QStringLiteral("Drive"),
                QStringLiteral("stdio:") + image);
    // openBurner() opens the form by this name, so the name has to be registered first.
    registerToolForm<frmCDBurner>(QStringLiteral("frmCDBurner"));
    gBurnListHost = &library;
    library.window.show();
  }
  void TearDown() override {
    // The form goes first, while the library it works with is still registered. Some tests end
    // with the form already unloaded, hence the check.
    if (isLoaded<frmCDBurner>()) unload(form<frmCDBurner>());
    gBurnListHost = nullptr;
    // Drops a burn system put in by the test, so that the next test does not inherit it.
    setBurnSystem(nullptr);
    IntakeHome::TearDown();
  }

  // Adds a library row whose file holds `bytes`.
  void addTrack(const QString& name, const QByteArray& bytes, bool selected = true) {
    const QString file = path(QStringLiteral("music/") + name);
    // Names that are empty, hold a slash or are ".." get a row but no file: joined to the music
    // folder they would not name a plain file directly in it.
    if (!name.isEmpty() && !name.contains(u'/') && name != u"..") writeFile(file, bytes);
    library.rows.append({name, QStringLiteral("0.01"), file, selected});
  }

  // Opens the burner as the library manager does: hidden, then the form by name.
  frmCDBurner& openBurner() {
    library.window.hide();
    Form* f = openForm(QStringLiteral("frmCDBurner"), &library.window);
    EXPECT_NE(f, nullptr);
    // The activation is delivered by hand instead of waiting for the window system; it is what
    // loads the burn list. When set-up fails, the form is already unloaded on return and is
    // deleted later, so such tests hold it in a QPointer.
    FormActivation::instance().windowActivated(f);
    return static_cast<frmCDBurner&>(*f);
  }

  QString staging() const { return App::Path() + QStringLiteral("/CD Burning"); }
  // Texts in list order, which the tests use to check the staging order. Items count from 1, not
  // 0.
  static QStringList names(ListView* view) {
    QStringList out;
    for (int i = 1; i <= view->ListItems().Count(); ++i)
      out.append(view->ListItems().Item(i)->Text());
    return out;
  }
  // Adds the given 1-based rows to the selection; rows selected before stay selected.
  static void select(ListView* view, std::initializer_list<int> rows) {
    for (int r : rows) view->ListItems().Item(r)->setSelected(true);
  }

  StandInLibrary library;
  QString image;
};

TEST_F(CdBurnerTest, StagesSelectedRowsFromTheLastOneUp) {
  for (int i = 1; i <= 10; ++i)
    addTrack(QStringLiteral("Track %1.mp3").arg(i, 2, 10, QLatin1Char('0')),
             QByteArray(100 + i, char('a' + i)));
  ScriptedDialogs dialogs;
  frmCDBurner& f = openBurner();
  ASSERT_EQ(f.ListView1->ListItems().Count(), 10);
  EXPECT_EQ(f.TxtDrive->Text(), QStringLiteral("stdio:") + image);
  EXPECT_EQ(f.Caption(), QStringLiteral("TARVO 2007 CD Data Burner"));

  // Samples the progress bar at the moment each staged row is inserted, since after the click only
  // the final value is left to see.
  QList<int> progressAtEachRow;
  QObject::connect(f.ListView2->model(), &QAbstractItemModel::rowsInserted,
                   [&] { progressAtEachRow.append(f.progressBar()->value()); });
  select(f.ListView1, {3, 7});
  f.CmdAdd[0]->Click();
  // The bar counts rows looked at, not rows staged. From the last of 10 rows up, row 7 is the 4th
  // and row 3 the 8th, and the bar ends at 10.
  EXPECT_EQ(progressAtEachRow, (QList<int>{4, 8}));
  EXPECT_EQ(f.progressBar()->value(), 10);
  EXPECT_EQ(f.progressBar()->Text(), QStringLiteral("Track 03.mp3 Staged"));
  EXPECT_EQ(names(f.ListView2), (QStringList{"Track 07.mp3", "Track 03.mp3"}));
  EXPECT_EQ(f.ListView1->ListItems().Count(), 8);
  // Track 7 was made with 100 + 7 bytes of 'a' + 7, which is 'h', so a copy of the wrong track
  // would differ in both length and content.
  EXPECT_EQ(readFile(staging() + QStringLiteral("/Track 07.mp3")), QByteArray(107, 'h'));

  // A row whose name is staged already (in any case) goes without a copy or a second row.
  writeFile(staging() + QStringLiteral("/TRACK 01.MP3"), "kept as it was");
  // Button 1 takes all rows, selected or not. Of the 8 left, 7 are copied and join the 2 staged
  // ones, making 9; Track 01 leaves the burn list without being added.
  f.CmdAdd[1]->Click();
  EXPECT_EQ(f.progressBar()->Text(), QStringLiteral("Done Staging "));
  EXPECT_EQ(f.progressBar()->value(), 8);
  EXPECT_EQ(f.ListView1->ListItems().Count(), 0);
  EXPECT_EQ(f.ListView2->ListItems().Count(), 9);
  EXPECT_EQ(readFile(staging() + QStringLiteral("/TRACK 01.MP3")), QByteArray("kept as it was"));
  EXPECT_FALSE(QFile::exists(staging() + QStringLiteral("/Track 01.mp3")));
}

TEST_F(CdBurnerTest, DeletesAndClearsOnlyWhatTheStagingListShows) {
  addTrack(QStringLiteral("a.mp3"), "A");
  addTrack(QStringLiteral("b.mp3"), "B");
  addTrack(QStringLiteral("c.mp3"), "C");
  // A subfolder and a dot file lie in the staging folder from the start. The list shows neither,
  // so neither may be lost when it is cleared.
  QDir().mkpath(staging() + QStringLiteral("/inner"));
  writeFile(staging() + QStringLiteral("/inner/deep.mp3"), "deep");
  writeFile(staging() + QStringLiteral("/.hidden"), "hidden");
  ScriptedDialogs dialogs;
  frmCDBurner& f = openBurner();
  EXPECT_EQ(f.ListView2->ListItems().Count(), 0);
  f.CmdBurn->Click();  // nothing staged: nothing happens
  EXPECT_FALSE(QFile::exists(image));
  f.Command3->Click();
  EXPECT_EQ(f.progressBar()->Text(), QStringLiteral("Nothing to Clear!"));

  // Row 2 is b.mp3. It leaves the burn list, but its file in the music folder must remain.
  select(f.ListView1, {2});
  f.Command2->Click();  // out of the burn list only
  EXPECT_EQ(names(f.ListView1), (QStringList{"a.mp3", "c.mp3"}));
  EXPECT_TRUE(QFile::exists(path(QStringLiteral("music/b.mp3"))));
  f.CmdAdd[1]->Click();
  EXPECT_EQ(names(f.ListView2), (QStringList{"c.mp3", "a.mp3"}));

  // Staging ran from the last row up, so row 1 of the staging list is c.mp3, not a.mp3.
  select(f.ListView2, {1});
  f.Command4->Click();
  EXPECT_EQ(f.progressBar()->Text(), QStringLiteral("Delete Done !"));
  EXPECT_FALSE(QFile::exists(staging() + QStringLiteral("/c.mp3")));
  EXPECT_EQ(names(f.ListView2), (QStringList{"a.mp3"}));
  f.Command3->Click();
  EXPECT_EQ(f.progressBar()->Text(), QStringLiteral("Staging Area Cleared !"));
  EXPECT_EQ(f.ListView2->ListItems().Count(), 0);
  EXPECT_FALSE(QFile::exists(staging() + QStringLiteral("/a.mp3")));
  EXPECT_EQ(readFile(staging() + QStringLiteral("/inner/deep.mp3")), QByteArray("deep"));
  EXPECT_TRUE(QFile::exists(staging() + QStringLiteral("/.hidden")));
  EXPECT_TRUE(QFile::exists(path(QStringLiteral("music/a.mp3"))));
}

TEST_F(CdBurnerTest, RowsThatCannotBeStagedStayWithAMessage) {
  addTrack(QStringLiteral("good.mp3"), "G");
  addTrack(QStringLiteral(".."), "");
  addTrack(QStringLiteral("sub/evil.mp3"), "");
  addTrack(QStringLiteral("gone.mp3"), "X");
  QFile::remove(path(QStringLiteral("music/gone.mp3")));
  ScriptedDialogs dialogs;
  frmCDBurner& f = openBurner();
  // The answers are queued in the order the boxes appear. Rows are handled from the last one up,
  // so gone.mp3 complains first and ".." last, and good.mp3 is still staged after the three
  // failures.
  dialogs.answerMsgBox(vbOK, path(QStringLiteral("music/gone.mp3")));
  dialogs.answerMsgBox(vbOK, QStringLiteral("\"sub/evil.mp3\""));
  dialogs.answerMsgBox(vbOK, QStringLiteral("\"..\""));
  f.CmdAdd[1]->Click();
  EXPECT_EQ(names(f.ListView1), (QStringList{"..", "sub/evil.mp3", "gone.mp3"}));
  EXPECT_EQ(names(f.ListView2), (QStringList{"good.mp3"}));
  // The folder itself is listed as well, to show that the refused names left nothing behind in it,
  // not even a "sub" folder.
  EXPECT_EQ(QDir(staging()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            (QStringList{"good.mp3"}));
}

TEST_F(CdBurnerTest, EveryActivationReloadsTheBurnListFromTheSelection) {
  addTrack(QStringLiteral("one.mp3"), "1");
  addTrack(QStringLiteral("two.mp3"), "2", false);
  ScriptedDialogs dialogs;
  frmCDBurner& f = openBurner();
  EXPECT_EQ(names(f.ListView1), (QStringList{"one.mp3"}));
  EXPECT_EQ(f.ListView1->ListItems().Item(1)->SubItems(2), path(QStringLiteral("music/one.mp3")));

  // The form is already open, so the new selection can reach its list only through another
  // activation.
  library.rows[1].selected = true;
  Form& other = *newForm<Form>();  // another form of the program in between
  FormActivation::instance().windowActivated(&other);
  FormActivation::instance().windowActivated(&f);
  EXPECT_EQ(names(f.ListView1), (QStringList{"one.mp3", "two.mp3"}));

  // Nothing selected: the message, and the list stays as it was.
  for (auto& r : library.rows) r.selected = false;
  dialogs.answerMsgBox(vbOK, QStringLiteral("No Files Selected To Burn ! "));
  FormActivation::instance().windowActivated(&other);
  FormActivation::instance().windowActivated(&f);
  EXPECT_EQ(f.ListView1->ListItems().Count(), 2);
  unload(other);
}

TEST_F(CdBurnerTest, RecorderThatCannotBeOpenedClosesTheFormAndBringsTheLibraryBack) {
  // Replaces the drive saved in SetUp before the form reads it. The folder does not exist, so no
  // image file can be created there.
  SaveSetting(QStringLiteral("CDBurner"), QStringLiteral("Drive"),
              QStringLiteral("stdio:/no/such/folder/disc.iso"));
  addTrack(QStringLiteral("one.mp3"), "1");
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK, QStringLiteral("No Recordable Drive Found On Your System."));
  QPointer<frmCDBurner> f = &openBurner();
  EXPECT_EQ(dialogs.msgBoxes().last().buttons, vbExclamation);
  ASSERT_TRUE(f);  // unloaded, deleted later
  EXPECT_EQ(f->TxtDrive->Text(), QStringLiteral("stdio:/no/such/folder/disc.iso"));
  EXPECT_FALSE(isLoaded<frmCDBurner>());
  // openBurner() hid this window, so its being visible shows that the failed form brought it back.
  EXPECT_TRUE(library.window.isVisible());
  EXPECT_TRUE(library.window.isEnabled());
}

TEST_F(CdBurnerTest, FailingBurningLibrary) {
  setBurnSystem(std::make_shared<BrokenSystem>());
  cSimpleCDBurner burner;
  // Caught by hand rather than with EXPECT_THROW, because the number, description and source of
  // the error are all checked.
  try {
    burner.Initialise(nullptr);
    FAIL() << "Initialise did not raise";
  } catch (const VbError& e) {
    EXPECT_EQ(e.number(), kCdBurnErrInitialise);
    EXPECT_EQ(e.description(), QStringLiteral("Failed to instantiate CDBurn implementation"));
    EXPECT_EQ(e.source(), QStringLiteral("tarvo2007.cSimpleCDBurner"));
  }

  addTrack(QStringLiteral("one.mp3"), "1");
  ScriptedDialogs dialogs;
  dialogs.answerMsgBox(vbOK, QStringLiteral("Failed to initialise the CD Burner"));
  // Disabled beforehand, so that the check for an enabled window at the end proves the form
  // enabled it again.
  library.window.setEnabled(false);
  QPointer<frmCDBurner> f = &openBurner();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->TxtDrive->Text(), QStringLiteral("CD Burner Interface not initialised"));
  EXPECT_FALSE(isLoaded<frmCDBurner>());
  EXPECT_TRUE(library.window.isVisible());
  EXPECT_TRUE(library.window.isEnabled());
}

TEST_F(CdBurnerTest, BurnWritesTheStagedFilesAndKeepsThem) {
  if (QStandardPaths::findExecutable(QStringLiteral("xorriso")).isEmpty())
    GTEST_SKIP() << "xorriso is not installed (scripts/setup installs it)";
  addTrack(QStringLiteral("Alpha.mp3"), QByteArray(5000, 'a'));
  addTrack(QStringLiteral("Beta.mp3"), QByteArray(7000, 'b'));
  ScriptedDialogs dialogs;
  frmCDBurner& f = openBurner();
  f.CmdAdd[1]->Click();
  f.CmdBurn->Click();
  EXPECT_TRUE(f.isEnabled());
  EXPECT_EQ(f.progressBar()->Text(), QStringLiteral("Burn Complete !"));
  EXPECT_EQ(names(f.ListView2), (QStringList{"Beta.mp3", "Alpha.mp3"}));
  EXPECT_TRUE(QFile::exists(staging() + QStringLiteral("/Alpha.mp3")));

  // The image is read back by a separate program, so the check does not rest on the burner's own
  // account of what it wrote.
  QProcess xorriso;
  // Both output streams are merged, so the file listing and the volume id are found whichever
  // stream they are printed to.
  xorriso.setProcessChannelMode(QProcess::MergedChannels);
  xorriso.start(
      QStringLiteral("xorriso"),
      {QStringLiteral("-indev"), QStringLiteral("stdio:") + image, QStringLiteral("-find"),
       QStringLiteral("/"), QStringLiteral("-exec"), QStringLiteral("lsdl")});
  ASSERT_TRUE(xorriso.waitForFinished(60000));
  const QString list = QString::fromUtf8(xorriso.readAll());
  EXPECT_TRUE(list.contains(QStringLiteral("5000 ")) &&
              list.contains(QStringLiteral("'/Alpha.mp3'")))
      << list.toStdString();
  EXPECT_TRUE(list.contains(QStringLiteral("'/Beta.mp3'")));
  EXPECT_TRUE(list.contains(QStringLiteral("Volume id    : 'TARVO 2007'")));
}

TEST_F(CdBurnerTest, DiscTooSmallOrClosedIsRefusedAndNothingIsWritten) {
  // Only 300 KB are free for a file of 2 MB. The free space is less than one megabyte, which is
  // why the message below speaks of 0 MB.
  setBurnSystem(std::make_shared<SmallDiscSystem>(burnSystem(), 300 * 1024));
  addTrack(QStringLiteral("big.mp3"), QByteArray(2 * 1024 * 1024, 'x'));
  {
    // The inner scope ends this set of scripted dialogs before the second half sets up its own.
    ScriptedDialogs dialogs;
    frmCDBurner& f = openBurner();
    f.CmdAdd[1]->Click();
    dialogs.answerMsgBox(vbOK,
                         QStringLiteral("An Error Occurred Whilst Trying to Burn the Files.\r\n\r\n"
                                        "The staged files need 3 MB, the disc has 0 MB free."));
    f.CmdBurn->Click();
    EXPECT_FALSE(isLoaded<frmCDBurner>());
    EXPECT_TRUE(library.window.isVisible());
  }
  // The refusal has to come before any writing: the image file must not even have been created,
  // and the staged file is kept.
  EXPECT_FALSE(QFile::exists(image));
  EXPECT_TRUE(QFile::exists(staging() + QStringLiteral("/big.mp3")));

  // Back to the default burn system, so that the second refusal comes from the state of the disc
  // and not from the reduced free space.
  setBurnSystem(nullptr);
  writeFile(image, QByteArray(8192, 'j'));  // written data that is no image: a closed disc
  ScriptedDialogs dialogs;
  frmCDBurner& f = openBurner();
  // big.mp3 is still staged from the first half and is listed as soon as the form opens, so the
  // burn needs no new staging.
  EXPECT_EQ(f.ListView2->ListItems().Count(), 1);
  dialogs.answerMsgBox(vbOK, QStringLiteral("is closed: it takes no more files."));
  f.CmdBurn->Click();
  // The same 8192 bytes as before show that the refused burn did not touch the disc.
  EXPECT_EQ(readFile(image), QByteArray(8192, 'j'));
}

}  // namespace
}  // namespace tarvo
