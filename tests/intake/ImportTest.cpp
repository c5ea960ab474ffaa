// IMPORT of the file import window: staged names, tracks refused because the library or the
// utility folder has them (and the colours drawn for them), the report, Stop, deleting sources
// only after a verified copy, a full disk in the middle of a copy, files gone since the search and
// names that are not valid UTF-8.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QImage>
#include <QMap>
#include <QTimer>
#include <QtTest/QTest>
#include <csignal>

#include "IntakeFixture.h"
#include "intake/frmCDview.h"
#include "platform/fso/SaveFaults.h"
#include "platform/vb/Vb.h"

namespace tarvo {
namespace {

using test::makeMp3;
using test::readBytes;
using test::TagSpec;

class ImportTest : public test::IntakeFixture {
 protected:
  frmCDview& searched(const QString& folder) {
    frmCDview& f = form<frmCDview>();
    f.setDriveSource([] { return std::vector<DriveEntry>{}; });
    f.setCurrentFolder(SourcePath::fromDisplay(folder));
    f.Command11_Click();
    return f;
  }
  static int rowOf(const frmCDview& f, const QString& display, int from = 0) {
    for (int i = from; i < static_cast<int>(f.rows().size()); ++i)
      if (f.rows()[static_cast<size_t>(i)].displayName == display) return i;
    return -1;
  }
  static void selectAll(frmCDview& f) {
    for (int i = 1; i <= f.ListView1->ListItems().Count(); ++i)
      f.ListView1->ListItems().Item(i)->setSelected(true);
  }
  // Counts pixels of the list whose colour is close to `rgb`.
  static int pixelsNear(const QImage& image, QRgb rgb) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        if (std::abs(qRed(p) - qRed(rgb)) < 60 && std::abs(qGreen(p) - qGreen(rgb)) < 60 &&
            std::abs(qBlue(p) - qBlue(rgb)) < 60)
          ++n;
      }
    return n;
  }
};

TEST_F(ImportTest, CopiesUnderStagedNamesRefusesKnownTracksAndReports) {
  makeMp3(source("Band A - Song One.mp3"), TagSpec{"Band A", "", 0, "", "", false, 255});
  makeMp3(source("again/Band A - Song One.mp3"), TagSpec{"Band A", "", 0, "", "", false, 255});
  makeMp3(source("Song Two.mp3"));
  makeMp3(source("Band B - Dated.MP3"), TagSpec{"Band B", "", 0, "", "", false, 255});
  makeMp3(source("Band C - In Library.mp3"), TagSpec{"Band C", "", 2001, "", "", false, 255});
  test::writeFile(music("band c - in library.mp3"), "already there");

  frmCDview& f = searched(sources_);
  ASSERT_EQ(f.rows().size(), 5u);
  // A date for one row through the date column.
  const int dated = rowOf(f, "Band B - Dated.MP3");
  f.ListView1->ListItems().Item(dated + 1)->setSelected(true);
  dialogs_.answerInput(QString("2005-Dec"));
  f.ListView1_ColumnClick(3);

  selectAll(f);
  EXPECT_TRUE(f.Command1->isEnabled());
  dialogs_.answerMsgBox(vbYes,
                        "1 Track Name/s Are UnConventional !(Artist Name - Track Title)\r\n"
                        "Some TARVO 2007 Search Functions Require This Format To Work "
                        "Properly !\r\nContinue With Import ?");
  dialogs_.answerMsgBox(vbOK);
  f.Command1_Click();

  EXPECT_EQ(dialogs_.msgBoxes().last().title, "File Import");
  EXPECT_EQ(dialogs_.msgBoxes().last().buttons, vbInformation + vbOKOnly);
  EXPECT_EQ(dialogs_.prompts().last(),
            "3 Tracks Copied Successfully\r\n"
            "1 Track/s Were Not Copied, Which Already Existed In The Main Data Base (Highlighted "
            "In Yellow)\r\n"
            "If You wish to replace The data base file/s, Please Reselect and Click Import Again "
            "!\r\n"
            "1 Track/s Not Copied Which Already Existed In The Utilities Folder (Highlighted In "
            "Red)\r\n"
            "These Tracks Cannot Be imported without First Re-Naming\r\n");
  EXPECT_EQ(files(gPaths[8] + "/Band A"), QStringList({"Band A - Song One#0000-xxx# #.mp3"}));
  EXPECT_EQ(files(gPaths[8] + "/Unknown"), QStringList({"Song Two#0000-xxx# #.mp3"}));
  EXPECT_EQ(files(gPaths[8] + "/Band B"), QStringList({"Band B - Dated#2005-Dec# #.MP3"}));
  EXPECT_TRUE(QDir(gPaths[8] + "/Band C").exists());  // made even though the row was refused
  EXPECT_TRUE(files(gPaths[8] + "/Band C").isEmpty());
  EXPECT_EQ(readBytes(gPaths[8] + "/Band A/Band A - Song One#0000-xxx# #.mp3"),
            readBytes(source("Band A - Song One.mp3")));
  EXPECT_EQ(gUtilityFileCount, 3);

  // Yellow for the library's track, red for the second copy of a staged one; nothing selected.
  const int yellow = rowOf(f, "Band C - In Library.mp3");
  const int first = rowOf(f, "Band A - Song One.mp3");
  const int red = rowOf(f, "Band A - Song One.mp3", first + 1);
  EXPECT_EQ(f.rows()[static_cast<size_t>(yellow)].color, kImportInLibrary);
  EXPECT_EQ(f.rows()[static_cast<size_t>(red)].color, kImportStaged);
  EXPECT_EQ(f.rows()[static_cast<size_t>(first)].color, kImportListText);
  EXPECT_EQ(f.rows()[static_cast<size_t>(rowOf(f, "Song Two.mp3"))].artist, "Unknown");
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(f.ListView1->ListItems().Item(i + 1)->Selected());
  f.resize(f.size());
  f.show();
  const QImage drawn = f.ListView1->viewport()->grab().toImage();
  EXPECT_GT(pixelsNear(drawn, qRgb(255, 255, 0)), 5);  // yellow text
  EXPECT_GT(pixelsNear(drawn, qRgb(255, 0, 0)), 5);    // red text
  EXPECT_GT(pixelsNear(drawn, qRgb(0, 255, 255)), 5);  // cyan: the other rows

  // The library's track, reselected, is copied the second time.
  f.ListView1->ListItems().Item(yellow + 1)->setSelected(true);
  dialogs_.answerMsgBox(vbOK, "1 Tracks Copied Successfully\r\n");
  f.Command1_Click();
  EXPECT_EQ(files(gPaths[8] + "/Band C"), QStringList({"Band C - In Library#2001-xxx# #.mp3"}));
  EXPECT_EQ(gUtilityFileCount, 4);
}

TEST_F(ImportTest, StopDuringTheCleaningPassCopiesNothing) {
  makeMp3(source("Band A - One.mp3"), TagSpec{"Band A", "", 0, "", "", false, 255});
  makeMp3(source("Band A - Two.mp3"), TagSpec{"Band A", "", 0, "", "", false, 255});
  frmCDview& f = searched(sources_);
  selectAll(f);
  QTimer::singleShot(0, &f, [&f] { f.Command11_Click(); });  // "Stop", pressed at once
  dialogs_.answerMsgBox(vbOK);
  f.Command1_Click();
  EXPECT_EQ(dialogs_.prompts().last(),
            "Interupted By User!\r\n\r\n0 Tracks Copied Successfully\r\n");
  EXPECT_FALSE(QDir(gPaths[8] + "/Band A").exists());
  EXPECT_FALSE(f.stopRequested());
  EXPECT_FALSE(f.busy());
}

TEST_F(ImportTest, SourcesGoOnlyAfterTheirCopyAndANoKeepsThem) {
  makeMp3(source("Band A - One.mp3"), TagSpec{"Band A", "", 0, "", "", false, 255});
  makeMp3(source("Band A - Two.mp3"), TagSpec{"Band A", "", 0, "", "", false, 255});
  frmCDview& f = searched(sources_);
  dialogs_.answerMsgBox(vbOK, "Caution !");
  f.Check1->setValue(vbChecked);

  // Answered No: Check1 is unticked and nothing is deleted.
  f.ListView1->ListItems().Item(1)->setSelected(true);
  dialogs_.answerMsgBox(vbNo,
                        "Are You Sure You want To Delete Source Files After Import ?\r\n"
                        "(This function Dousn't use the Recycle Bin !)\r\n"
                        "Deleted Once Copied : 1 File/s In The Folder " +
                            sources_);
  dialogs_.answerMsgBox(vbOK, "1 Tracks Copied Successfully");
  f.Command1_Click();
  EXPECT_EQ(f.Check1->Value(), vbUnchecked);
  EXPECT_TRUE(QFile::exists(source("Band A - One.mp3")));
  EXPECT_EQ(f.rows().size(), 2u);

  // Answered Yes: the copied row leaves the list and its source is gone.
  dialogs_.answerMsgBox(vbOK, "Caution !");
  f.Check1->setValue(vbChecked);
  f.ListView1->ListItems().Item(2)->setSelected(true);
  const QByteArray bytes = readBytes(source("Band A - Two.mp3"));
  dialogs_.answerMsgBox(vbYes, "Are You Sure");
  dialogs_.answerMsgBox(vbOK, "1 Tracks Copied Successfully");
  f.Command1_Click();
  EXPECT_FALSE(QFile::exists(source("Band A - Two.mp3")));
  EXPECT_EQ(readBytes(gPaths[8] + "/Band A/Band A - Two#0000-xxx# #.mp3"), bytes);
  ASSERT_EQ(f.rows().size(), 1u);
  EXPECT_EQ(f.rows()[0].displayName, "Band A - One.mp3");
  EXPECT_EQ(f.Label3->Caption(), "1");
  EXPECT_EQ(f.Check1->Value(), vbChecked);
}

TEST_F(ImportTest, AFullDiskStopsTheImportAndLosesNothing) {
  makeMp3(source("Band A - 1 Small.mp3"), TagSpec{"Band A", "", 0, "", "", false, 255});
  makeMp3(source("Band A - 2 Large.mp3"), TagSpec{"Band A", "", 0, "", "", false, 255}, 44100 * 3);
  makeMp3(source("Band A - 3 Small.mp3"), TagSpec{"Band A", "", 0, "", "", false, 255});
  const QByteArray small = readBytes(source("Band A - 1 Small.mp3"));
  const QByteArray large = readBytes(source("Band A - 2 Large.mp3"));
  ASSERT_LT(small.size() + 4096, large.size() / 2);
  frmCDview& f = searched(sources_);
  dialogs_.answerMsgBox(vbOK, "Caution !");
  f.Check1->setValue(vbChecked);
  selectAll(f);
  dialogs_.answerMsgBox(vbYes, "Are You Sure");
  dialogs_.answerMsgBox(vbOK, " ImpFile");

  // The process may write no file larger than half the large one: its copy fails part-way as
  // on a full disk.
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = old;
  limit.rlim_cur = static_cast<rlim_t>(large.size() / 2);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  f.Command1_Click();
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_TRUE(dialogs_.prompts().last().startsWith("61:"));
  EXPECT_TRUE(dialogs_.prompts().last().endsWith(" ImpFile"));
  // The first copy is whole and its source gone; the failed one left no file and kept its source;
  // the third was not reached.
  const QString folder = gPaths[8] + "/Band A";
  EXPECT_EQ(files(folder), QStringList({"Band A - 1 Small#0000-xxx# #.mp3"}));
  EXPECT_EQ(readBytes(folder + "/Band A - 1 Small#0000-xxx# #.mp3"), small);
  EXPECT_FALSE(QFile::exists(source("Band A - 1 Small.mp3")));
  EXPECT_EQ(readBytes(source("Band A - 2 Large.mp3")), large);
  EXPECT_TRUE(QFile::exists(source("Band A - 3 Small.mp3")));
  EXPECT_EQ(gUtilityFileCount, 1);
  EXPECT_FALSE(f.busy());
}

TEST_F(ImportTest, TooLittleSpaceStopsBeforeTheFileThatDoesNotFit) {
  makeMp3(source("Band A - 1 Fits.mp3"), TagSpec{"Band A", "", 0, "", "", false, 255}, 44100 * 6);
  makeMp3(source("Band A - 2 Too Big.mp3"), TagSpec{"Band A", "", 0, "", "", false, 255},
          44100 * 14);
  test::SmallDisk disk(gPaths[8], 256);
  if (!disk.mounted()) GTEST_SKIP() << "no small file system can be mounted here";
  frmCDview& f = searched(sources_);
  selectAll(f);
  dialogs_.answerMsgBox(vbOK, " Cannot Continue...Not Enough Free Disc Space on Drive ");
  dialogs_.answerMsgBox(vbOK,
                        "1 Tracks Copied Successfully\r\nThe Copy Operation Did Not Fully "
                        "Complete Due To Insufficiant Disc Space !\r\n");
  f.Command1_Click();
  EXPECT_EQ(dialogs_.msgBoxes()[0].buttons, vbCritical + vbOKOnly);
  EXPECT_EQ(files(gPaths[8] + "/Band A"), QStringList({"Band A - 1 Fits#0000-xxx# #.mp3"}));
  EXPECT_TRUE(f.ListView1->ListItems().Item(2)->Selected());  // not reached: still chosen
}

TEST_F(ImportTest, AFileGoneSinceTheSearchEndsTheImportWithItsError) {
  makeMp3(source("Band A - 1.mp3"), TagSpec{"Band A", "", 0, "", "", false, 255});
  makeMp3(source("Band A - 2.mp3"), TagSpec{"Band A", "", 0, "", "", false, 255});
  makeMp3(source("Band A - 3.mp3"), TagSpec{"Band A", "", 0, "", "", false, 255});
  frmCDview& f = searched(sources_);
  QFile::remove(source("Band A - 2.mp3"));
  selectAll(f);
  dialogs_.answerMsgBox(vbOK, "53:File not found: " + source("Band A - 2.mp3") + " ImpFile");
  f.Command1_Click();
  EXPECT_EQ(files(gPaths[8] + "/Band A"), QStringList({"Band A - 1#0000-xxx# #.mp3"}));
  EXPECT_EQ(f.rows().size(), 3u);
  EXPECT_FALSE(f.busy());
}

// A file named on a Windows disk is listed by the name it was given there and copied by its
// bytes: it is staged under that name in UTF-8, and "<< Rename As Artist - File Name <<" finds
// its artist already in it. One whose copy holds no sound is named the same way.
TEST_F(ImportTest, ANameInWindowsBytesIsListedAsWindowsNamedItAndCopiedByItsBytes) {
  const QString celine = QString::fromUtf8("C\xc3\xa9line Dupr\xc3\xa9");
  const QString title = celine + QString::fromUtf8(" - \xc3\x89t\xc3\xa9 \xc3\xa0 Paris");
  const QByteArray name =
      QFile::encodeName(sources_) + "/C\xe9line Dupr\xe9 - \xc9t\xe9 \xe0 Paris.mp3";
  makeMp3(root_ + "/plain.mp3", TagSpec{celine, "", 0, "", "", false, 255});
  const QByteArray bytes = readBytes(root_ + "/plain.mp3");
  ASSERT_EQ(::rename(QFile::encodeName(root_ + "/plain.mp3").constData(), name.constData()), 0);
  const QByteArray empty = QFile::encodeName(sources_) + "/Caf\xe9 - Empty.mp3";
  test::writeFile(root_ + "/empty.mp3", "");
  ASSERT_EQ(::rename(QFile::encodeName(root_ + "/empty.mp3").constData(), empty.constData()), 0);
  frmCDview& f = searched(sources_);
  f.show();
  ASSERT_EQ(f.rows().size(), 2u);
  EXPECT_EQ(f.rows()[1].displayName, title + ".mp3");
  EXPECT_EQ(f.ListView1->ListItems().Item(2)->Text(), title + ".mp3");
  EXPECT_EQ(f.rows()[1].source.native(), name);

  f.ListView1->ListItems().Item(2)->setSelected(true);
  QTest::mouseClick(f.Command9, Qt::LeftButton);  // << Rename As Artist - File Name <<
  EXPECT_EQ(f.rows()[1].displayName, title + ".mp3");

  selectAll(f);
  dialogs_.answerMsgBox(vbYes, "UnConventional");
  dialogs_.answerMsgBox(vbOK,
                        "1 Tracks Copied Successfully\r\n"
                        "1 Track/s Were Not Copied, Which Cannot Be Played :\r\n" +
                            QString::fromUtf8("Caf\xc3\xa9 - Empty.mp3 (the file is empty)"));
  f.Command1_Click();
  EXPECT_EQ(files(gPaths[8] + "/" + celine), QStringList({title + "#0000-xxx# #.mp3"}));
  EXPECT_EQ(readBytes(gPaths[8] + "/" + celine + "/" + title + "#0000-xxx# #.mp3"), bytes);
  EXPECT_EQ(gUtilityFileCount, 1);
}

// The copies of an IMPORT are flushed to the disk together, once, at the end of the copy pass,
// and only then do the sources go: a disk that does not confirm that flush deletes no source,
// and the report says why.
TEST_F(ImportTest, SourcesGoOnlyOnceTheDiskConfirmsEveryCopyInOneFlush) {
  QMap<QString, QByteArray> sources;
  for (const char* title : {"One", "Two", "Three"}) {
    const QString path = source(QStringLiteral("Band A - ") + title + ".mp3");
    makeMp3(path, TagSpec{"Band A", "", 0, "", "", false, 255});
    sources[title] = readBytes(path);
  }
  frmCDview& f = searched(sources_);
  dialogs_.answerMsgBox(vbOK, "Caution !");
  f.Check1->setValue(vbChecked);
  selectAll(f);
  dialogs_.answerMsgBox(vbYes, "Are You Sure");
  dialogs_.answerMsgBox(vbOK,
                        "3 Tracks Copied Successfully\r\n"
                        "The Disk Did Not Confirm That The Copies Are Written, So No Source "
                        "File Was Deleted : ");
  // The first flush of the import fails.
  FailNextSaveStep(SaveStep::Sync, EIO);
  f.Command1_Click();
  ClearSaveFault();
  EXPECT_TRUE(dialogs_.prompts().last().contains("3 Source File/s Could Not Be Deleted :"))
      << dialogs_.prompts().last().toStdString();
  for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
    const QString file = "Band A - " + it.key();
    EXPECT_EQ(readBytes(source(file + ".mp3")), it.value()) << file.toStdString();
    EXPECT_EQ(readBytes(gPaths[8] + "/Band A/" + file + "#0000-xxx# #.mp3"), it.value());
  }
  EXPECT_EQ(f.rows().size(), 3u);
}

TEST_F(ImportTest, AMissingUtilityFolderIsNamedAndNothingIsCopied) {
  makeMp3(source("Band A - 1.mp3"), TagSpec{"Band A", "", 0, "", "", false, 255});
  frmCDview& f = searched(sources_);
  QDir(gPaths[8]).removeRecursively();
  selectAll(f);
  dialogs_.answerMsgBox(vbOK, "Cannot Find The Utility Folder : " + gPaths[8]);
  f.Command1_Click();
  EXPECT_FALSE(QDir(gPaths[8]).exists());
  EXPECT_FALSE(f.busy());
  EXPECT_EQ(gUtilityFileCount, 0);
}

// The window shown and searched as the DJ does it: the folder chosen, then a click on Search.
frmCDview& searchedByClick(const QString& folder) {
  frmCDview& f = form<frmCDview>();
  f.setDriveSource([] { return std::vector<DriveEntry>{}; });
  f.show();
  f.setCurrentFolder(SourcePath::fromDisplay(folder));
  QTest::mouseClick(f.Command11, Qt::LeftButton);
  return f;
}

// Files that hold nothing the engine can play: nothing of them reaches the utility folder, their
// sources stay (also with "Delete Source Files" ticked), and the report names each with the
// reason, once.
TEST_F(ImportTest, FilesWithNoPlayableSoundAreNotStagedAndTheReportNamesThem) {
  makeMp3(source("Band A - Good.mp3"), TagSpec{"Band A", "", 0, "", "", false, 255});
  test::writeFile(source("Band A - Empty.mp3"), "");
  test::writeFile(source("Band A - Few Bytes.mp3"), "\xff\xfb\x90");
  test::writeToneWav(root_ + "/wave.wav", 44100);
  test::writeFile(source("Band A - Wave Named Mp3.mp3"), readBytes(root_ + "/wave.wav"));
  test::writeFile(source("Band A - Tag Only.mp3"), test::rawId3v2Latin1("Band A", "", ""));
  test::writeFile(source("Band A - No Header.wav"), QByteArray(20000, 'x'));
  const QStringList unplayable = {"Band A - Empty.mp3", "Band A - Few Bytes.mp3",
                                  "Band A - No Header.wav", "Band A - Tag Only.mp3",
                                  "Band A - Wave Named Mp3.mp3"};
  std::vector<QByteArray> before;
  for (const QString& name : unplayable) before.push_back(readBytes(source(name)));

  frmCDview& f = searchedByClick(sources_);
  ASSERT_EQ(f.rows().size(), 6u);
  dialogs_.answerMsgBox(vbOK, "Caution !");
  QTest::mouseClick(f.Check1, Qt::LeftButton);
  ASSERT_EQ(f.Check1->Value(), vbChecked);
  QTest::mouseClick(f.Command3, Qt::LeftButton);  // Select All
  dialogs_.answerMsgBox(vbYes, "Track Name/s Are UnConventional");
  dialogs_.answerMsgBox(vbYes, "Are You Sure You want To Delete Source Files After Import ?");
  dialogs_.answerMsgBox(vbOK, "1 Tracks Copied Successfully\r\n");
  const int boxesBefore = dialogs_.msgBoxes().size();
  QTest::mouseClick(f.Command1, Qt::LeftButton);  // IMPORT

  EXPECT_EQ(dialogs_.msgBoxes().size(), boxesBefore + 3);
  const QStringList report = dialogs_.prompts().last().split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(report.size(), 2 + unplayable.size()) << report.join(" | ").toStdString();
  EXPECT_EQ(report[1], "5 Track/s Were Not Copied, Which Cannot Be Played :");
  for (int i = 0; i < unplayable.size(); ++i) {
    SCOPED_TRACE(unplayable[i].toStdString());
    EXPECT_TRUE(report[2 + i].startsWith(unplayable[i] + " (")) << report[2 + i].toStdString();
    EXPECT_TRUE(report[2 + i].endsWith(")"));
    EXPECT_GT(report[2 + i].size(), unplayable[i].size() + 4) << "a reason is given";
    EXPECT_EQ(readBytes(source(unplayable[i])), before[static_cast<size_t>(i)]);
  }
  EXPECT_EQ(files(gPaths[8] + "/Band A"), QStringList({"Band A - Good#0000-xxx# #.mp3"}));
  EXPECT_TRUE(files(gPaths[8] + "/Unknown").isEmpty());
  EXPECT_FALSE(QFile::exists(source("Band A - Good.mp3")));
  EXPECT_EQ(gUtilityFileCount, 1);
  // Their rows stay, still chosen, so that Delete can take their sources away at once.
  ASSERT_EQ(f.rows().size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(f.rows()[static_cast<size_t>(i)].displayName, unplayable[i]);
    EXPECT_TRUE(f.ListView1->ListItems().Item(i + 1)->Selected());
  }
}

// Sound that is not MPEG audio under an MPEG name (a WAV file renamed, sound data without its
// header) stays out, named in the report with its reason; MP3s with a large cover picture in
// front or a tag with a picture at the end come in whole.
TEST_F(ImportTest, WhatIsNotMpegAudioUnderAnMpegNameStaysOutAndTaggedMp3sComeIn) {
  makeMp3(source("Band A - Cover.mp3"), TagSpec{"Band A", "", 0, "", "", false, 255}, 44100);
  {
    TagLib::MPEG::File file(QFile::encodeName(source("Band A - Cover.mp3")).constData(), false);
    auto* picture = new TagLib::ID3v2::AttachedPictureFrame;
    picture->setMimeType("image/jpeg");
    const QByteArray bytes = test::noiseBytes(300000, 11);
    picture->setPicture(TagLib::ByteVector(bytes.constData(), unsigned(bytes.size())));
    file.ID3v2Tag(true)->addFrame(picture);
    ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers));
  }
  makeMp3(source("Band A - Tags At The End.mp3"), TagSpec{"Band A", "", 0, "", "", false, 255},
          44100);
  test::writeFile(source("Band A - Tags At The End.mp3"),
                  readBytes(source("Band A - Tags At The End.mp3")) +
                      test::apeTagWithPicture(200000) + test::rawId3v1("Band A", "", ""));
  const QByteArray wav = test::ditheredWav(root_ + "/dithered.wav", 88200);
  test::writeFile(source("Band A - Renamed Wave.mp3"), wav);
  test::writeFile(source("Band A - Sound Data.mp3"), wav.mid(44));

  frmCDview& f = searchedByClick(sources_);
  ASSERT_EQ(f.rows().size(), 4u);
  QTest::mouseClick(f.Command3, Qt::LeftButton);                    // Select All
  dialogs_.answerMsgBox(vbYes, "Track Name/s Are UnConventional");  // the untagged two
  dialogs_.answerMsgBox(vbOK, "2 Tracks Copied Successfully\r\n");
  QTest::mouseClick(f.Command1, Qt::LeftButton);  // IMPORT

  const QStringList report = dialogs_.prompts().last().split("\r\n", Qt::SkipEmptyParts);
  EXPECT_EQ(report, QStringList({"2 Tracks Copied Successfully",
                                 "2 Track/s Were Not Copied, Which Cannot Be Played :",
                                 "Band A - Renamed Wave.mp3 (it is a WAV file, not MPEG audio)",
                                 "Band A - Sound Data.mp3 (most of it is not MPEG audio)"}))
      << report.join(" | ").toStdString();
  EXPECT_EQ(
      files(gPaths[8] + "/Band A"),
      QStringList({"Band A - Cover#0000-xxx# #.mp3", "Band A - Tags At The End#0000-xxx# #.mp3"}));
  for (const char* name : {"Cover", "Tags At The End"})
    EXPECT_EQ(readBytes(gPaths[8] + "/Band A/Band A - " + name + "#0000-xxx# #.mp3"),
              readBytes(source(QStringLiteral("Band A - ") + name + ".mp3")));
  EXPECT_TRUE(QFile::exists(source("Band A - Renamed Wave.mp3")));
  EXPECT_TRUE(QFile::exists(source("Band A - Sound Data.mp3")));
}

// Artist names from tags written on Windows: their quote and dash bytes become the characters
// they stand for, and no control character reaches an artist folder's name.
TEST_F(ImportTest, WindowsQuoteBytesInTagsBecomeTheirCharactersInFolderNames) {
  makeMp3(source("One.mp3"));
  QFile one(source("One.mp3"));
  ASSERT_TRUE(one.open(QIODevice::Append));
  one.write(test::rawId3v1("Guns \x92n\x92 Roses", "", ""));
  one.close();
  makeMp3(source("Two.mp3"));
  test::writeFile(source("Two.mp3"), test::rawId3v2Latin1("Sin\xe9"
                                                          "ad \x93The\x81Voice\x94 \x96 Live",
                                                          "", "") +
                                         readBytes(source("Two.mp3")));

  frmCDview& f = searchedByClick(sources_);
  ASSERT_EQ(f.rows().size(), 2u);
  const QString gunsAndRoses = QString::fromUtf8("Guns \u2019n\u2019 Roses");
  const QString sinead = QString::fromUtf8("Sin\u00e9ad \u201cThe Voice\u201d \u2013 Live");
  EXPECT_EQ(f.rows()[0].artist, gunsAndRoses);
  EXPECT_EQ(f.rows()[1].artist, sinead);
  QTest::mouseClick(f.Command3, Qt::LeftButton);
  dialogs_.answerMsgBox(vbYes, "2 Track Name/s Are UnConventional");
  dialogs_.answerMsgBox(vbOK, "2 Tracks Copied Successfully");
  QTest::mouseClick(f.Command1, Qt::LeftButton);

  EXPECT_EQ(QDir(gPaths[8]).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
            QStringList({gunsAndRoses, sinead}));
  EXPECT_EQ(files(gPaths[8] + u'/' + gunsAndRoses), QStringList({"One#1999-xxx# #.mp3"}));
}

}  // namespace
}  // namespace tarvo
