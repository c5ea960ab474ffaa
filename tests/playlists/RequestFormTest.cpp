#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>

#include "PlaylistFixture.h"
#include "app/ToolForms.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "console/RequestSource.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/fso/SaveFaults.h"
#include "playlists/FrmRequest.h"
#include "playlists/PlaySave.h"
#include "playlists/PlaylistFolder.h"
#include "playlists/Requests.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowSystem.h"
#include "support/WriteWaitWatch.h"
#include "support/XKeys.h"

namespace tarvo {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The window the request form was opened from, as the console's track list or the track search
// hands the chosen track over.
class FakeSource : public RequestSource {
 public:
  std::optional<RequestedTrack> requestedTrack() const override { return track; }
  void requestFormClosed() override { ++closed; }
  std::optional<RequestedTrack> track;
  int closed = 0;
};

class RequestFormTest : public test::PlaylistFixture {
 protected:
  void SetUp() override {
    PlaylistFixture::SetUp();
    savedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", (root + "/data").toLocal8Bit());
    QDir().mkpath(requestListFolder());
    writeList("NamesFem.txt", "Mary\r\nanne\r\nZoe\r\n");
    writeList("NamesMale.txt", "Tom\r\nBob\r\n");
    writeList("Messages.txt", "Happy Birthday\r\nCongratulations\r\n");
    gGroupPlayOn = false;
    gQueueSeconds = 0;
    gRequestFromConsole = true;
    FrmRequest::playQueue = [this] { return &queue; };
    setRequestSource(&source);
    id = addTrack("abba - waterloo", 200.7, "~ALL CATEGORIES,~Hidden,Pop,Disco");
    other = addTrack("Queen - Radio Ga Ga", 300);
    source.track = RequestedTrack{id, "abba - waterloo"};
  }
  void TearDown() override {
    if (isLoaded<FrmRequest>()) unload(form<FrmRequest>());
    flushDeferredDeletes();
    clearRequestSource(&source);
    FrmRequest::playQueue = nullptr;
    gRequestFromConsole = false;
    qputenv("XDG_DATA_HOME", savedDataHome);
    PlaylistFixture::TearDown();
  }
  static void writeList(const char* name, const QByteArray& bytes) {
    touch(requestListFolder() + "/" + name, bytes);
  }
  // A list file as the disk holds it once the saves handed to the writer are made.
  static QByteArray listBytes(const char* name) {
    written();
    QFile f(requestListFolder() + "/" + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
  }
  static QStringList items(const ListBox* list) {
    QStringList out;
    for (int i = 0; i < list->ListCount(); ++i) out << list->List(i);
    return out;
  }
  FrmRequest& open() { return form<FrmRequest>(); }
  // Fills the three boxes and takes the request.
  void request(const QString& from, const QString& to, const QString& message) {
    FrmRequest& f = open();
    f.Text1[0]->setText(from);
    f.Text1[1]->setText(to);
    f.Text1[2]->setText(message);
    f.Command1_Click();
  }
  QString shortcutPath() const { return gPaths[1] + "/Most Requested/abba - waterloo.lnk"; }

  test::ScriptedDialogs dialogs;
  PlayQueue queue;
  FakeSource source;
  QByteArray savedDataHome;
  int id = 0, other = 0;
};

TEST_F(RequestFormTest, LoadShowsTheTrackAndTheSortedLists) {
  FrmRequest& f = open();
  EXPECT_EQ(f.Caption(), "Requests");
  EXPECT_EQ(f.Label2->Caption(), "abba - waterloo");
  EXPECT_EQ(items(f.List1[0]), (QStringList{"anne", "Mary", "Zoe"}));
  EXPECT_EQ(items(f.List1[1]), (QStringList{"Bob", "Tom"}));
  EXPECT_EQ(items(f.List1[2]), (QStringList{"Congratulations", "Happy Birthday"}));
  EXPECT_TRUE(f.Text1[2]->MultiLine());
  EXPECT_TRUE(f.Text1[2]->Text().isEmpty());
}

TEST_F(RequestFormTest, TheQueueStateDecidesTheRequestRow) {
  const QString block = "Request From: Mary\r\nTo: Tom\r\nMessage: Happy Birthday";
  const QString dashes = QString(26, u'-');
  struct Case {
    const char* name;
    std::vector<std::pair<int, const char*>> rows;  // track, comment
    const char* oldData;
    int changedRow;  // 0: a new row at the end
    const char* comment;
    QString data;
  } cases[] = {
      {"not queued", {{0, "Play Me"}}, "", 0, "Request-1", block},
      {"queued", {{1, "Play Me"}}, "old", 1, "Request-1", block},
      {"played", {{1, "Played- 21:04"}}, "", 1, "Request-1", block},
      {"third request",
       {{1, "Request-3"}},
       "first",
       1,
       "Request-4",
       "first" + kCrLf + dashes + kCrLf + block},
      {"no number",
       {{1, "Request-"}},
       "first",
       1,
       "Request-1",
       "first" + kCrLf + dashes + kCrLf + block},
      {"exponent",
       {{1, "Request-9e99"}},
       "x",
       1,
       "Request-10",
       "x" + kCrLf + dashes + kCrLf + block},
      {"two rows", {{0, "Play Me"}, {1, "Play Me"}, {1, "Play Me"}}, "", 2, "Request-1", block},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    queue.clearQueue();
    for (const auto& [track, comment] : c.rows) {
      QueueEntry e = QueueEntry::forTrack(track ? id : other, track ? "Abba" : "Queen", comment);
      e.requestData = QString::fromUtf8(c.oldData);
      e.request = QString::fromUtf8(comment).startsWith("Request");
      queue.appendRow(e);
    }
    const int rowsBefore = queue.count();
    const int secondsBefore = gQueueSeconds;
    request("Mary", "Tom", "Happy Birthday");
    EXPECT_FALSE(isLoaded<FrmRequest>());
    flushDeferredDeletes();
    const int row = c.changedRow ? c.changedRow : queue.count();
    EXPECT_EQ(queue.count(), rowsBefore + (c.changedRow ? 0 : 1));
    EXPECT_EQ(gQueueSeconds, secondsBefore + (c.changedRow ? 0 : 200));
    const QueueRow& r = queue.entry(row);
    EXPECT_EQ(r.trackId, id);
    EXPECT_EQ(r.comment, c.comment);
    EXPECT_EQ(r.requestData, c.data);
    EXPECT_TRUE(r.request);
    EXPECT_EQ(r.shownColor(), std::optional<VbColorValue>(kQueueRequestColor));
    if (!c.changedRow) {
      EXPECT_EQ(r.text, "Abba - Waterloo");
      EXPECT_EQ(r.info, "Pop");  // a category beginning with "~" is no main genre
      EXPECT_EQ(r.path, gTrackPath[id]);
      EXPECT_EQ(r.date, "2005-Dec");
      EXPECT_TRUE(queue.row(row)->Selected());
    }
    // Only the changed row is a request.
    for (int i = 1; i <= queue.count(); ++i) EXPECT_EQ(queue.entry(i).request, i == row) << i;
  }
}

TEST_F(RequestFormTest, TheNewRequestRowIsDrawnYellow) {
  queue.ListView2().resize(600, 200);
  queue.ListView2().show();
  request("Mary", "Tom", "Hi");
  flushDeferredDeletes();
  ListView& list = queue.ListView2();
  list.clearSelection();  // the selection band would hide the row's own colour
  DoEvents();
  const QImage image = list.viewport()->grab().toImage();
  const QRect cell = list.visualItemRect(queue.row(1))
                         .intersected(QRect(0, 0, list.columnWidth(0), image.height()));
  // The ink of the row's text: the pixel that stands farthest from the row's ground.
  const QColor ground = image.pixelColor(cell.right() - 2, cell.center().y());
  auto distance = [](const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())});
  };
  QColor ink = ground;
  for (int y = cell.top(); y <= cell.bottom(); ++y)
    for (int x = cell.left(); x < cell.right(); ++x)
      if (distance(image.pixelColor(x, y), ground) > distance(ink, ground))
        ink = image.pixelColor(x, y);
  EXPECT_LE(distance(ink, QColor(255, 255, 0)), 48) << ink.name().toStdString();
}

TEST_F(RequestFormTest, RefusalsLeaveTheFormOpenAndTheQueueAsItWas) {
  queue.appendRow(QueueEntry::forTrack(other, "Queen", "Grp"));
  queue.setGroupFlag(true);
  queue.setListName("Friday(Grp)");
  // A group replay running: nothing, not even the question.
  gGroupPlayOn = true;
  request("Mary", "Tom", "Hi");
  gGroupPlayOn = false;
  EXPECT_TRUE(isLoaded<FrmRequest>());
  // No to the group question.
  dialogs.answerMsgBox(vbNo,
                       "You Can't Add Std Tracks To A Group Playlist !\r\nClear Group "
                       "Playlist Friday(Grp) ?");
  open().Command1_Click();
  EXPECT_EQ(queue.count(), 1);
  EXPECT_TRUE(isLoaded<FrmRequest>());
  // Yes, but a box is empty: the queue is emptied, the box is named and nothing is added.
  dialogs.answerMsgBox(vbYes, "Clear Group Playlist");
  dialogs.answerMsgBox(vbOK, "Please Fill In The To Field !");
  request("Mary", "", "Hi");
  EXPECT_TRUE(isLoaded<FrmRequest>());
  EXPECT_EQ(queue.count(), 0);
  EXPECT_EQ(queue.listName(), "(No Name)");
  EXPECT_FALSE(queue.holdsGroupPlaylist());
  EXPECT_EQ(gQueueSeconds, 0);
  EXPECT_EQ(open().Text1[0]->Text(), "Mary");  // the boxes are kept
  EXPECT_FALSE(QFile::exists(shortcutPath()));
  // Blanks are content: the request goes in as the only row.
  request("Mary", " ", "Hi");
  EXPECT_FALSE(isLoaded<FrmRequest>());
  ASSERT_EQ(queue.count(), 1);
  EXPECT_EQ(queue.entry(1).comment, "Request-1");
}

// Add To Queue with a box left empty names the first empty box and keeps the form open with what
// was typed; once every box holds something the request goes in.
TEST_F(RequestFormTest, AnEmptyBoxIsNamedWhenTheRequestIsAdded) {
  struct Case {
    const char* from;
    const char* to;
    const char* message;
    const char* named;
    int emptyBox;
  } cases[] = {
      {"", "Tom", "Hi", "From", 0},
      {"Mary", "", "Hi", "To", 1},
      {"Mary", "Tom", "", "Message", 2},
      {"", "", "", "From", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    FrmRequest& f = open();
    f.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.activateWindow();
    const char* typed[] = {c.from, c.to, c.message};
    QWidget* boxes[] = {f.Text1[0]->lineEdit(), f.Text1[1]->lineEdit(),
                        f.Text1[2]->plainTextEdit()};
    for (int i = 0; i < 3; ++i) {
      f.Text1[i]->setText(QString());
      if (*typed[i]) QTest::keyClicks(boxes[i], QString::fromUtf8(typed[i]));
    }
    dialogs.answerMsgBox(vbOK, QStringLiteral("Please Fill In The %1 Field !").arg(c.named));
    QTest::mouseClick(f.Command1, Qt::LeftButton);
    flushDeferredDeletes();
    ASSERT_TRUE(isLoaded<FrmRequest>());
    EXPECT_EQ(queue.count(), 0);
    EXPECT_EQ(open().Text1[0]->Text(), c.from);
    EXPECT_EQ(open().Text1[1]->Text(), c.to);
    EXPECT_EQ(open().Text1[2]->Text(), c.message);
    EXPECT_TRUE(dialogs.allAnswersUsed());
    EXPECT_EQ(QApplication::focusWidget(), boxes[c.emptyBox]);
  }
  FrmRequest& f = open();
  QTest::keyClicks(f.Text1[0]->lineEdit(), "Mary");
  QTest::keyClicks(f.Text1[1]->lineEdit(), "Tom");
  QTest::keyClicks(f.Text1[2]->plainTextEdit(), "Hi");
  QTest::mouseClick(f.Command1, Qt::LeftButton);
  flushDeferredDeletes();
  EXPECT_FALSE(isLoaded<FrmRequest>());
  ASSERT_EQ(queue.count(), 1);
  EXPECT_EQ(queue.entry(1).requestData, "Request From: Mary\r\nTo: Tom\r\nMessage: Hi");
}

TEST_F(RequestFormTest, EveryRequestIsCountedInTheTracksShortcut) {
  request("Mary", "Tom", "Hi");
  written();
  EXPECT_EQ(lnkinfo(shortcutPath()).arguments, "1");
  EXPECT_EQ(lnkinfo(shortcutPath()).target, gTrackPath[id]);
  // A second request keeps the target, even when the track moved since.
  gTrackPath[id] = gPaths[3] + "/moved.mp3";
  flushDeferredDeletes();
  request("Mary", "Tom", "Again");
  written();
  const auto info = lnkinfo(shortcutPath());
  EXPECT_EQ(info.arguments, "2");
  EXPECT_EQ(info.target, gPaths[3] + "/abba - waterloo.mp3");
  EXPECT_EQ(queue.entry(1).comment, "Request-2");
  // A count the disk refuses is said once the writer meets it; the shortcut keeps its count.
  flushDeferredDeletes();
  FailNextSaveStep(SaveStep::Sync);
  request("Mary", "Tom", "Once more");
  written();
  ClearSaveFault();
  EXPECT_EQ(lnkinfo(shortcutPath()).arguments, "2");
  ASSERT_EQ(dialogs.notices().size(), 1);
  EXPECT_TRUE(dialogs.notices()[0].startsWith(
      "The request of \"abba - waterloo\" could not be counted in Most Requested.\r\nDisk full"))
      << dialogs.notices()[0].toStdString();
  EXPECT_TRUE(dialogs.msgBoxes().isEmpty());
}

// A request taken and a name added to a list while the disk holds every flush: neither waits for
// the disk on the event loop's thread, the list reads back with the name at once, and both reach
// the disk once it answers.
TEST_F(RequestFormTest, ARequestAndAListEditWaitForNoFlush) {
  // Every flush of a writer waits until the test lets the disk go. One asked for on the event
  // loop's thread is counted and let through, and a wait of the event loop for the disk lets the
  // disk go, so that the test fails instead of hanging.
  test::HeldFlushes disk;
  disk.answerWhenWaitedFor();
  FrmRequest& f = open();
  dialogs.answerInput(QStringLiteral("Lisa"));
  f.CmdAdd_Click(0);
  request("Mary", "Tom", "Hi");
  EXPECT_EQ(readRequestList(rlFemales), (QStringList{"anne", "Lisa", "Mary", "Zoe"}));
  EXPECT_FALSE(QFile::exists(shortcutPath()));
  EXPECT_TRUE(disk.neverWaitedFor());
  disk.letGo();
  EXPECT_EQ(listBytes("NamesFem.txt"), "anne\r\nLisa\r\nMary\r\nZoe\r\n");
  EXPECT_EQ(lnkinfo(shortcutPath()).arguments, "1");
}

// A request counted while the disk answers no flush: the Playlist Manager's requested-tracks list
// shows the count at once, and a delete of it waits for nothing; once the disk answers, the count
// was made and then deleted, in that order.
TEST_F(RequestFormTest, ACountStillQueuedIsListedAndDeletedWithoutWaiting) {
  const bool access = gDmanAccess;
  gDmanAccess = true;
  const auto restore = qScopeGuard([access] {
    if (isLoaded<PlaySave>()) unload(form<PlaySave>());
    PlaySave::playQueue = nullptr;
    gDmanAccess = access;
  });
  // A flush on the event loop's thread is counted and let through, and a wait of the event loop
  // for the disk lets the disk go, so that the test fails instead of hanging.
  test::HeldFlushes disk;
  disk.answerWhenWaitedFor();
  request("Mary", "Tom", "Hi");
  flushDeferredDeletes();
  PlaySave::playQueue = [this] { return &queue; };
  gPlaylistManagerMode = 1;
  PlaySave& manager = form<PlaySave>();
  manager.Show();
  QTest::mouseClick(manager.Command2, Qt::LeftButton);
  ASSERT_EQ(manager.ListView1->ListItems().Count(), 1);
  EXPECT_EQ(manager.ListView1->ListItems().Item(1)->Text(), "abba - waterloo");
  EXPECT_EQ(manager.ListView1->ListItems().Item(1)->SubItems(1), "1");
  manager.ListView1->ListItems().Item(1)->setSelected(true);
  dialogs.answerMsgBox(vbOK, "Delete Selected Entries ?");
  dialogs.answerMsgBox(vbOK, "Requests List Is Empty !");
  QTest::mouseClick(manager.Command3, Qt::LeftButton);
  EXPECT_EQ(manager.ListView1->ListItems().Count(), 0);
  EXPECT_FALSE(QFile::exists(shortcutPath()));  // the disk has not taken the count
  EXPECT_TRUE(disk.neverWaitedFor());

  disk.letGo();
  written();
  EXPECT_TRUE(QDir(gPaths[1] + "/Most Requested").exists());
  EXPECT_FALSE(QFile::exists(shortcutPath()));
  EXPECT_TRUE(dialogs.notices().isEmpty());
}

TEST_F(RequestFormTest, AShortcutInOtherLetterCaseIsCountedNotDoubled) {
  const QString folder = gPaths[1] + "/Most Requested";
  QDir().mkpath(folder);
  struct Case {
    const char* arguments;
    const char* next;
  } cases[] = {{"6", "7"},
               {"lots", "1"},
               {"", "1"},
               {"2.6", "4"},
               {"9223372036854775807", "9223372036854775807"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    writeLink(folder + "/ABBA - Waterloo.LNK", "/elsewhere/Waterloo.mp3", c.arguments);
    EXPECT_EQ(countRequest(gPaths[1], "abba - waterloo", gTrackPath[id]),
              QString(c.next).toLongLong());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"ABBA - Waterloo.LNK"});
    const auto link = ReadShellLink(folder + "/ABBA - Waterloo.LNK");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->arguments, c.next);
    EXPECT_EQ(link->targetPath, "/elsewhere/Waterloo.mp3");
  }
  // A damaged shortcut is made whole with the track's file.
  touch(folder + "/ABBA - Waterloo.LNK", "not a shortcut");
  EXPECT_EQ(countRequest(gPaths[1], "abba - waterloo", gTrackPath[id]), 1);
  EXPECT_EQ(ReadShellLink(folder + "/ABBA - Waterloo.LNK")->targetPath, gTrackPath[id]);
}

TEST_F(RequestFormTest, ATrackTextThatCannotNameAFileIsReportedNotWritten) {
  source.track = RequestedTrack{id, "AC/DC - Thunderstruck"};
  dialogs.answerMsgBox(vbOK, "Cannot Name A Request Count !");
  request("Mary", "Tom", "Hi");
  EXPECT_FALSE(isLoaded<FrmRequest>());  // the request row is in; the form closes
  EXPECT_EQ(queue.count(), 1);
  EXPECT_TRUE(QDir(gPaths[1] + "/Most Requested").entryList(QDir::Files).isEmpty());
  EXPECT_FALSE(QDir(gPaths[1] + "/Most Requested/AC").exists());
}

TEST_F(RequestFormTest, NameAndMessageButtonsFillTheBoxes) {
  FrmRequest& f = open();
  f.Command3_Click(0);  // nothing selected: nothing
  EXPECT_TRUE(f.Text1[0]->Text().isEmpty());
  f.List1[0]->setListIndex(1);  // Mary
  f.Command3_Click(0);
  f.List1_GotFocus(1);  // giving the male list the focus clears the female one
  EXPECT_EQ(f.List1[0]->SelCount(), 0);
  f.List1[1]->setListIndex(1);  // Tom
  f.Command3_Click(0);
  EXPECT_EQ(f.Text1[0]->Text(), "Mary/Tom");
  QTest::mouseDClick(f.Text1[1]->lineEdit(), Qt::LeftButton);
  EXPECT_EQ(f.Text1[1]->Text(), "Tom");
  f.List1[2]->setListIndex(0);
  f.Command4_Click();
  f.List1[2]->setListIndex(1);
  QTest::mouseDClick(f.Text1[2]->plainTextEdit()->viewport(), Qt::LeftButton);
  EXPECT_EQ(f.Text1[2]->Text(), "Congratulations\nHappy Birthday");
  // The request text ends every line in CR LF, those of the message included.
  f.Command1_Click();
  ASSERT_EQ(queue.count(), 1);
  EXPECT_EQ(queue.entry(1).requestData,
            "Request From: Mary/Tom\r\nTo: Tom\r\nMessage: Congratulations\r\nHappy Birthday");
}

// Space held on the focused ">" for a while, repeating as the X server repeats it (a release and
// a press, neither marked as a repeat on a busy machine): the message goes into the box once, and
// the request goes into the queue with it once.
TEST_F(RequestFormTest, SpaceHeldOnTheMessageButtonAddsTheMessageOnce) {
  FrmRequest& f = open();
  f.Show();
  ASSERT_TRUE(test::giveKeyboard(&f));
  f.Text1[0]->setText(QStringLiteral("Mary"));
  f.Text1[1]->setText(QStringLiteral("Tom"));
  f.List1[2]->setListIndex(1);  // Happy Birthday
  f.Command4->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&f] { return f.Command4->hasFocus(); }, 5000));
  test::HandOnKeys hand;
  hand.down.insert(Qt::Key_Space);
  quint64 time = 5000;
  test::sendXKey(f.Command4, QEvent::KeyPress, Qt::Key_Space, false, time);
  for (int i = 0; i < 9; ++i) {
    time += 33;
    test::sendXKey(f.Command4, QEvent::KeyRelease, Qt::Key_Space, false, time);
    test::sendXKey(f.Command4, QEvent::KeyPress, Qt::Key_Space, false, time);
  }
  hand.down.remove(Qt::Key_Space);
  test::sendXKey(f.Command4, QEvent::KeyRelease, Qt::Key_Space, false, time + 300);
  EXPECT_EQ(f.Text1[2]->Text().toStdString(), "Happy Birthday");
  QTest::mouseClick(f.Command1, Qt::LeftButton);
  flushDeferredDeletes();
  ASSERT_EQ(queue.count(), 1);
  EXPECT_EQ(queue.entry(1).requestData, "Request From: Mary\r\nTo: Tom\r\nMessage: Happy Birthday");
}

TEST_F(RequestFormTest, ListEditsAreSavedAtOnce) {
  FrmRequest& f = open();
  EXPECT_EQ(f.CmdAdd[0]->Caption(), "+");
  for (const char* answer : {"MARY", "   ", ""}) {  // a listed name in other case; blanks; Cancel
    dialogs.answerInput(QString::fromUtf8(answer));
    f.CmdAdd_Click(0);
  }
  EXPECT_EQ(items(f.List1[0]), (QStringList{"anne", "Mary", "Zoe"}));
  EXPECT_EQ(listBytes("NamesFem.txt"), "Mary\r\nanne\r\nZoe\r\n");  // not rewritten
  dialogs.answerInput(QStringLiteral("lisa marie"));
  f.CmdAdd_Click(0);
  ASSERT_EQ(dialogs.inputBoxes().size(), 4);
  EXPECT_EQ(dialogs.inputBoxes().last().prompt, "Please Enter New Female");
  EXPECT_EQ(dialogs.inputBoxes().last().title, "Update Females");
  EXPECT_EQ(items(f.List1[0]), (QStringList{"anne", "Lisa Marie", "Mary", "Zoe"}));
  EXPECT_EQ(listBytes("NamesFem.txt"), "anne\r\nLisa Marie\r\nMary\r\nZoe\r\n");
  // "-" removes the current entry.
  f.List1[2]->setListIndex(0);
  f.CmdDel_Click(2);
  EXPECT_EQ(listBytes("Messages.txt"), "Happy Birthday\r\n");
  f.CmdDel_Click(1);  // nothing selected
  EXPECT_EQ(listBytes("NamesMale.txt"), "Tom\r\nBob\r\n");
}

// A list file deleted meanwhile: "+" and "-" are refused as the file cannot take them, the list
// on the form keeps its names, and no file is created.
TEST_F(RequestFormTest, AListWhoseFileIsMissingKeepsItsNames) {
  FrmRequest& f = open();
  f.Show();
  const QStringList names = items(f.List1[1]);
  QFile::remove(requestListFolder() + "/NamesMale.txt");
  dialogs.answerInput(QStringLiteral("Sam"));
  dialogs.answerMsgBox(vbOK, "can't access file");
  QTest::mouseClick(f.CmdAdd[1], Qt::LeftButton);
  EXPECT_EQ(items(f.List1[1]), names);

  QTest::mouseClick(f.List1[1]->viewport(), Qt::LeftButton, {},
                    f.List1[1]->visualItemRect(f.List1[1]->item(0)).center());
  ASSERT_EQ(f.List1[1]->ListIndex(), 0);
  dialogs.answerMsgBox(vbOK, "can't access file");
  QTest::mouseClick(f.CmdDel[1], Qt::LeftButton);
  EXPECT_EQ(items(f.List1[1]), names);
  EXPECT_FALSE(QFile::exists(requestListFolder() + "/NamesMale.txt"));
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

// A disk that refuses the list's save (full at the flush, or at a write): the DJ is told once
// the writer meets it, in a message that waits for nobody, and the file keeps its entries, and so
// does the list on the form, for "+" and "-" alike.
TEST_F(RequestFormTest, AListEditTheDiskRefusesIsTakenBack) {
  FrmRequest& f = open();
  f.Show();
  const QStringList names = items(f.List1[0]);
  const QByteArray file = listBytes("NamesFem.txt");
  dialogs.answerInput(QStringLiteral("Lisa"));
  FailNextSaveStep(SaveStep::Sync);
  QTest::mouseClick(f.CmdAdd[0], Qt::LeftButton);
  EXPECT_EQ(listBytes("NamesFem.txt"), file);
  ClearSaveFault();
  EXPECT_EQ(items(f.List1[0]), names);

  QTest::mouseClick(f.List1[0]->viewport(), Qt::LeftButton, {},
                    f.List1[0]->visualItemRect(f.List1[0]->item(0)).center());
  ASSERT_EQ(f.List1[0]->ListIndex(), 0);
  FailNextSaveStep(SaveStep::Write);
  QTest::mouseClick(f.CmdDel[0], Qt::LeftButton);
  EXPECT_EQ(listBytes("NamesFem.txt"), file);
  ClearSaveFault();
  EXPECT_EQ(items(f.List1[0]), names);
  ASSERT_EQ(dialogs.notices().size(), 2);
  for (const QString& told : dialogs.notices()) {
    EXPECT_TRUE(told.startsWith("The request list NamesFem.txt could not be saved.\r\nDisk full"))
        << told.toStdString();
  }
  EXPECT_TRUE(dialogs.msgBoxes().isEmpty());
  EXPECT_TRUE(dialogs.allAnswersUsed());
}

TEST_F(RequestFormTest, AListMadeOnWindowsIsReadAsWindows1252) {
  writeList("Messages.txt", "Bon anniversaire, Ren\xe9\r\n");
  EXPECT_EQ(items(open().List1[2]), QStringList{QString::fromUtf8("Bon anniversaire, René")});
}

TEST_F(RequestFormTest, ClosingHandsBackToTheOpener) {
  // From the track search: the search shows itself again.
  gRequestFromConsole = false;
  open().Command2_Click();
  EXPECT_EQ(source.closed, 1);
  flushDeferredDeletes();
  // From the console: the tool-form slot is freed.
  gRequestFromConsole = true;
  FrmRequest& f = open();
  gToolFormOpen = true;
  gActiveToolForm = &f;
  f.Command2_Click();
  EXPECT_EQ(source.closed, 1);
  EXPECT_FALSE(gToolFormOpen);
  EXPECT_EQ(gActiveToolForm.data(), nullptr);
  EXPECT_EQ(queue.count(), 0);
}

TEST_F(RequestFormTest, RequestNumbersReadAsDecimalAndCapped) {
  const std::pair<const char*, int> cases[] = {
      {"Request-3", 3},
      {"Request-", 0},
      {"Request-2.5", 2},
      {"Request-3.5", 4},
      {"Request-9e99", 9},
      {"Request-x7", 0},
      {"Request-99999999999999999999", kMaxRequestNumber},
  };
  for (const auto& [comment, number] : cases) EXPECT_EQ(requestNumber(comment), number) << comment;
}

}  // namespace
}  // namespace tarvo
