#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "platform/fso/BackgroundWriter.h"
#include "platform/fso/SaveFaults.h"
#include "platform/settings/App.h"
#include "platform/settings/Settings.h"
#include "platform/vb/VbError.h"
#include "support/HeldDisk.h"
#include "support/SettingsWritten.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

// Points XDG_CONFIG_HOME at a fresh folder for each test and puts the old value back after it.
// The failures of changes handed to a writer are kept in `said`.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = qgetenv("XDG_CONFIG_HOME");
    hadValue_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_.path()));
    setSettingsSaveFailedReport([this](const QString& description) { said << description; });
  }
  void TearDown() override {
    test::settingsWritten();
    setSettingsSaveFailedReport({});
    if (hadValue_) {
      qputenv("XDG_CONFIG_HOME", saved_);
    } else {
      qunsetenv("XDG_CONFIG_HOME");
    }
  }
  QString configDir() const { return QString::fromStdString(dir_.path()); }

  QStringList said;

  test::TempDir dir_;
  QByteArray saved_;
  bool hadValue_ = false;
};

const QString kAwkwardValues[] = {
    QStringLiteral("a,b"),
    QStringLiteral("a, b ,c"),
    QStringLiteral(","),
    QStringLiteral("\"quoted\""),
    QStringLiteral("say \"hi\", then go"),
    QStringLiteral("x=y"),
    QStringLiteral("a;b"),
    QStringLiteral(";"),
    QStringLiteral("#hash"),
    QStringLiteral("   leading"),
    QStringLiteral("trailing   "),
    QStringLiteral(" "),
    QStringLiteral("C:\\Music\\Tracks\\"),
    QStringLiteral("\\\\server\\share"),
    QStringLiteral("/home/dj/My Music/01 - Intro.mp3"),
    QStringLiteral("Ünïcødé – 日本語 ♫"),
    QStringLiteral(""),
    QStringLiteral("@at"),
    QStringLiteral("@Variant(garbage)"),
    QStringLiteral("@Invalid()"),
    QStringLiteral("line\nbreak\r\nand\ttab"),
    QStringLiteral("[Section]"),
    QStringLiteral("%20%"),
    QStringLiteral("true"),
    QStringLiteral("0012"),
    QStringLiteral("-1"),
    QStringLiteral("'single'"),
};

TEST_F(SettingsTest, AwkwardValuesReadBackExactly) {
  int i = 0;
  for (const QString& value : kAwkwardValues) {
    const QString key = QStringLiteral("Key%1").arg(i++);
    SaveSetting(QStringLiteral("Startup"), key, value);
    const QString back = GetSetting(QStringLiteral("Startup"), key, QStringLiteral("<missing>"));
    EXPECT_EQ(back, value) << value.toStdString();
  }
  // Written through a second, independent reader of the same file.
  test::settingsWritten();
  QSettings other(settingsFilePath(), QSettings::IniFormat);
  i = 0;
  for (const QString& value : kAwkwardValues) {
    const QVariant stored = other.value(QStringLiteral("Startup/Key%1").arg(i++));
    EXPECT_EQ(stored.toString(), value) << value.toStdString();
    EXPECT_EQ(stored.metaType().id(), QMetaType::QString) << value.toStdString();
  }
}

TEST_F(SettingsTest, FileLivesUnderTheApplicationNameInXdgConfigHome) {
  EXPECT_EQ(settingsFilePath(), configDir() + QStringLiteral("/TARVO 2007.ini"));
  SaveSetting(QStringLiteral("Startup"), QStringLiteral("PFLDeviceName"),
              QStringLiteral("Default WaveOut Device"));
  // On disk once written, without any object left to flush it.
  test::settingsWritten();
  QFile file(configDir() + QStringLiteral("/TARVO 2007.ini"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray content = file.readAll();
  EXPECT_TRUE(content.contains("[Startup]"));
  EXPECT_TRUE(content.contains("PFLDeviceName=Default WaveOut Device"));
}

TEST_F(SettingsTest, XdgConfigHomeIsReadAtEveryCall) {
  SaveSetting(QStringLiteral("Startup"), QStringLiteral("Key"), QStringLiteral("first"));
  test::TempDir second;
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(second.path() + "/nested/config"));
  EXPECT_EQ(GetSetting(QStringLiteral("Startup"), QStringLiteral("Key"), QStringLiteral("none")),
            QStringLiteral("none"));
  SaveSetting(QStringLiteral("Startup"), QStringLiteral("Key"), QStringLiteral("second"));
  test::settingsWritten();
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(second.path()) +
                                QStringLiteral("/nested/config/TARVO 2007.ini")));
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_.path()));
  EXPECT_EQ(GetSetting(QStringLiteral("Startup"), QStringLiteral("Key")), QStringLiteral("first"));
}

TEST_F(SettingsTest, MissingGivesTheDefaultAndEmptyIsAValue) {
  EXPECT_EQ(GetSetting(QStringLiteral("Startup"), QStringLiteral("Nothing")), QString());
  EXPECT_EQ(GetSetting(QStringLiteral("Startup"), QStringLiteral("Nothing"), QStringLiteral("d")),
            QStringLiteral("d"));
  SaveSetting(QStringLiteral("Startup"), QStringLiteral("Empty"), QString());
  EXPECT_EQ(GetSetting(QStringLiteral("Startup"), QStringLiteral("Empty"), QStringLiteral("d")),
            QString(""));
  EXPECT_EQ(GetSetting(QStringLiteral("Other"), QStringLiteral("Empty"), QStringLiteral("d")),
            QStringLiteral("d"));
}

TEST_F(SettingsTest, OverwriteAndNamesWithBlanksOrOtherCase) {
  SaveSetting(QStringLiteral("ConStartup"), QStringLiteral("Posx"), QStringLiteral("10"));
  SaveSetting(QStringLiteral("ConStartup"), QStringLiteral("Posx"), QStringLiteral("20"));
  EXPECT_EQ(GetSetting(QStringLiteral("ConStartup"), QStringLiteral("Posx")), QStringLiteral("20"));

  SaveSetting(QStringLiteral("My Section"), QStringLiteral("Key With Blanks"), QStringLiteral("v"));
  EXPECT_EQ(GetSetting(QStringLiteral("My Section"), QStringLiteral("Key With Blanks")),
            QStringLiteral("v"));

  // "General" is a special group name in INI files; it must still be an ordinary section here.
  SaveSetting(QStringLiteral("General"), QStringLiteral("Key"), QStringLiteral("g"));
  EXPECT_EQ(GetSetting(QStringLiteral("General"), QStringLiteral("Key")), QStringLiteral("g"));

  // Names match without regard to case, and a write in other case replaces the same key.
  EXPECT_EQ(GetSetting(QStringLiteral("constartup"), QStringLiteral("POSX")), QStringLiteral("20"));
  SaveSetting(QStringLiteral("CONSTARTUP"), QStringLiteral("posx"), QStringLiteral("30"));
  test::settingsWritten();
  QSettings raw(settingsFilePath(), QSettings::IniFormat);
  EXPECT_EQ(raw.childGroups().filter(QStringLiteral("constartup"), Qt::CaseInsensitive).size(), 1);
  raw.beginGroup(QStringLiteral("ConStartup"));
  EXPECT_EQ(raw.childKeys(), QStringList{QStringLiteral("Posx")});
  EXPECT_EQ(raw.value(QStringLiteral("Posx")).toString(), QStringLiteral("30"));
}

TEST_F(SettingsTest, DeleteSettingRemovesAKeyOrASection) {
  SaveSetting(QStringLiteral("Startup"), QStringLiteral("A"), QStringLiteral("1"));
  SaveSetting(QStringLiteral("Startup"), QStringLiteral("B"), QStringLiteral("2"));
  SaveSetting(QStringLiteral("Mp3Startup"), QStringLiteral("Mp3Posx"), QStringLiteral("3"));

  DeleteSetting(QStringLiteral("Startup"), QStringLiteral("a"));
  EXPECT_EQ(GetSetting(QStringLiteral("Startup"), QStringLiteral("A"), QStringLiteral("gone")),
            QStringLiteral("gone"));
  EXPECT_EQ(GetSetting(QStringLiteral("Startup"), QStringLiteral("B")), QStringLiteral("2"));

  DeleteSetting(QStringLiteral("Startup"));
  EXPECT_EQ(GetSetting(QStringLiteral("Startup"), QStringLiteral("B"), QStringLiteral("gone")),
            QStringLiteral("gone"));
  EXPECT_EQ(GetSetting(QStringLiteral("Mp3Startup"), QStringLiteral("Mp3Posx")),
            QStringLiteral("3"));
  test::settingsWritten();
  QSettings raw(settingsFilePath(), QSettings::IniFormat);
  EXPECT_EQ(raw.childGroups(), QStringList{QStringLiteral("Mp3Startup")});

  // Deleting what is not there is harmless.
  EXPECT_NO_THROW(DeleteSetting(QStringLiteral("Startup"), QStringLiteral("A")));
  EXPECT_NO_THROW(DeleteSetting(QStringLiteral("Nowhere")));
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_.path() + "/no/such/folder"));
  EXPECT_NO_THROW(DeleteSetting(QStringLiteral("Startup"), QStringLiteral("B")));
}

// A change the file system refuses (the configuration folder is a file): made on the event
// loop's thread it returns at once and is said when its write fails, to the program's report or
// to the change's own; made on another thread it raises the error. The file is named either way.
TEST_F(SettingsTest, AFailedWriteIsSaidWithTheFileNamed) {
  const QString blocker = configDir() + QStringLiteral("/blocker");
  QFile file(blocker);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  qputenv("XDG_CONFIG_HOME", blocker.toLocal8Bit());

  SaveSetting(QStringLiteral("Startup"), QStringLiteral("Key"), QStringLiteral("v"));
  QStringList ownReport;
  int successes = 0;
  SaveSettings({{QStringLiteral("Startup"), QStringLiteral("Key"), QStringLiteral("w")}},
               [&](std::exception_ptr error) {
                 if (!error) ++successes;
                 try {
                   if (error) std::rethrow_exception(error);
                 } catch (const VbError& e) {
                   ownReport << e.description();
                 }
               });
  test::settingsWritten();
  ASSERT_EQ(said.size(), 1);
  EXPECT_TRUE(said.front().contains(QStringLiteral("TARVO 2007.ini")))
      << said.front().toStdString();
  ASSERT_EQ(ownReport.size(), 1);  // and not to the program's report
  EXPECT_TRUE(ownReport.front().contains(QStringLiteral("TARVO 2007.ini")));
  EXPECT_EQ(successes, 0);

  auto elsewhere = std::async(std::launch::async, [] {
    SaveSetting(QStringLiteral("Startup"), QStringLiteral("Key"), QStringLiteral("v"));
  });
  try {
    elsewhere.get();
    ADD_FAILURE() << "no error raised";
  } catch (const VbError& e) {
    EXPECT_EQ(e.number(), vbErrPathFileAccess);
    EXPECT_TRUE(e.description().contains(QStringLiteral("TARVO 2007.ini")));
  }
}

// A full disk met at any step of writing the settings file: the change is refused naming the file
// and what to do, and the old file stays byte for byte, its values still read.
TEST_F(SettingsTest, AFullDiskKeepsTheOldSettingsFile) {
  SaveSetting(QStringLiteral("Startup"), QStringLiteral("PFLDeviceName"), QStringLiteral("PFL"));
  SaveSetting(QStringLiteral("Startup"), QStringLiteral("Posx"), QStringLiteral("10"));
  test::settingsWritten();
  QFile file(settingsFilePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray old = file.readAll();
  file.close();
  const QString reason = QString::fromLocal8Bit(std::strerror(ENOSPC));
  const std::function<void()> changes[] = {
      [] { SaveSetting(QStringLiteral("Startup"), QStringLiteral("Posx"), QStringLiteral("20")); },
      [] { DeleteSetting(QStringLiteral("Startup"), QStringLiteral("PFLDeviceName")); }};
  for (const SaveStep step :
       {SaveStep::Write, SaveStep::ShortWrite, SaveStep::Sync, SaveStep::Close}) {
    for (const auto& change : changes) {
      SCOPED_TRACE(int(step));
      said.clear();
      FailNextSaveStep(step);
      change();
      test::settingsWritten();
      ClearSaveFault();
      ASSERT_EQ(said.size(), 1);
      const QString& description = said.front();
      // The reason once ("Disk full"), what was kept and what to do.
      EXPECT_TRUE(description.startsWith("Disk full: " + settingsFilePath()))
          << description.toStdString();
      EXPECT_FALSE(description.contains(reason)) << description.toStdString();
      EXPECT_TRUE(description.contains("the file is kept as it was; free space on the drive"))
          << description.toStdString();
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      EXPECT_EQ(file.readAll(), old);
      file.close();
      EXPECT_EQ(GetSetting(QStringLiteral("Startup"), QStringLiteral("Posx")),
                QStringLiteral("10"));
      EXPECT_EQ(GetSetting(QStringLiteral("Startup"), QStringLiteral("PFLDeviceName")),
                QStringLiteral("PFL"));
    }
  }
  EXPECT_EQ(QDir(configDir()).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("TARVO 2007.ini")});
}

// The same on a real disk with almost no room, where one can be mounted.
TEST_F(SettingsTest, ASettingOnARealFullDiskKeepsTheOldFile) {
  const QString folder = configDir() + QStringLiteral("/disk");
  const test::SmallDisk disk(folder);
  if (!disk.mounted()) GTEST_SKIP() << "no small disk can be mounted here";
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder));
  SaveSetting(QStringLiteral("Startup"), QStringLiteral("Posx"), QStringLiteral("10"));
  test::settingsWritten();
  disk.fill();
  SaveSetting(QStringLiteral("Startup"), QStringLiteral("Posx"), QString(3000, u'2'));
  test::settingsWritten();
  EXPECT_EQ(said.size(), 1);
  EXPECT_EQ(GetSetting(QStringLiteral("Startup"), QStringLiteral("Posx")), QStringLiteral("10"));
}

// A disk whose flushes wait until the test lets it go on (or until it gives up and fails the
// test, as HeldDisk does: a wait that nothing lets go of ends in a failure, not a hang): a flush
// asked for on the event loop's thread is let through at once and counted, so that a test that
// meets one fails instead of hanging. It notes the threads that flush.
class HeldSettingsDisk {
 public:
  HeldSettingsDisk() {
    SetSaveSyncHold([state = state_, hold = disk_.hold(), loop = std::this_thread::get_id()] {
      {
        const std::lock_guard lock(state->mutex);
        state->flushedBy.insert(std::this_thread::get_id());
        if (std::this_thread::get_id() == loop) {
          ++state->onTheLoop;
          return;
        }
        ++state->held;
        state->changed.notify_all();
      }
      hold();
    });
  }
  ~HeldSettingsDisk() {
    letGo();
    SetSaveSyncHold({});
  }
  HeldSettingsDisk(const HeldSettingsDisk&) = delete;
  HeldSettingsDisk& operator=(const HeldSettingsDisk&) = delete;

  void letGo() {
    disk_.letGo();
    const std::lock_guard lock(state_->mutex);
    state_->letGo = true;
    state_->changed.notify_all();
  }
  // Waits until a flush is held (false when none came within ten seconds).
  bool holdsAFlush() {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, std::chrono::seconds(10), [&] {
      return state_->held > 0 || state_->letGo;
    }) && state_->held > 0;
  }
  int flushesOnTheLoop() const {
    const std::lock_guard lock(state_->mutex);
    return state_->onTheLoop;
  }
  // The threads that flushed, the event loop's among them when it did.
  size_t flushingThreads() const {
    const std::lock_guard lock(state_->mutex);
    return state_->flushedBy.size();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool letGo = false;
    int held = 0;
    int onTheLoop = 0;
    std::set<std::thread::id> flushedBy;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  test::HeldDisk disk_;
};

// A save of the settings file (a setting the DJ moved) that the settings' writer holds on its way
// to a slow disk until the test lets it go on.
class QueuedSettingsTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    SaveSetting("ConStartup", "JingleSettings", "1,0,1");
    SaveSetting("Startup", "JukeLag", "5");
    test::settingsWritten();
    disk_ = std::make_unique<HeldSettingsDisk>();
    SaveSetting("ConStartup", "JingleSettings", "80,0,1");
    ASSERT_TRUE(disk_->holdsAFlush());
    // A change that waited for that save would run the event loop here: the disk is let go on,
    // so that the test fails instead of hanging.
    BackgroundWriter::setEventLoopWait([this](const std::function<bool()>& done) {
      waited = true;
      disk_->letGo();
      while (!done()) QThread::msleep(1);
    });
  }
  void TearDown() override {
    writeAll();
    BackgroundWriter::setEventLoopWait({});
    disk_.reset();
    ClearSaveFault();
    SettingsTest::TearDown();
  }
  // Lets the disk go on and waits for every save, reports included.
  void writeAll() {
    disk_->letGo();
    test::settingsWritten();
  }
  static QString inFile(const QString& section, const QString& key) {
    return QSettings(settingsFilePath(), QSettings::IniFormat)
        .value(section + '/' + key, "<missing>")
        .toString();
  }

  bool waited = false;
  std::unique_ptr<HeldSettingsDisk> disk_;
};

// Changes asked for on the event loop while the writer holds a save of the settings file take
// their turn behind it: the call returns at once, the changes read back at once, and once the
// writer is done the file holds the writer's save and every change, in the order asked.
TEST_F(QueuedSettingsTest, AChangeTakesItsTurnBehindTheQueuedSaveInsteadOfWaiting) {
  SaveSettings({{"Startup", "DefaultDelta", "7"}, {"Mp3Encoding", "Presets", "a,b"}});
  SaveSetting("startup", "jukelag", "9");
  DeleteSetting("Startup", "JukeLag");
  SaveSetting("Startup", "FFwFRev", "");
  EXPECT_FALSE(waited);
  EXPECT_EQ(inFile("Startup", "DefaultDelta"), "<missing>");  // not written yet
  EXPECT_EQ(GetSetting("Startup", "DefaultDelta"), "7");
  EXPECT_EQ(GetSetting("MP3ENCODING", "presets"), "a,b");
  EXPECT_EQ(GetSetting("Startup", "JukeLag", "gone"), "gone");
  EXPECT_EQ(GetSetting("Startup", "FFwFRev", "default"), "");
  EXPECT_EQ(GetSetting("ConStartup", "JingleSettings"), "80,0,1");

  writeAll();
  EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
  EXPECT_EQ(inFile("ConStartup", "JingleSettings"), "80,0,1");
  EXPECT_EQ(inFile("Startup", "DefaultDelta"), "7");
  EXPECT_EQ(inFile("Mp3Encoding", "Presets"), "a,b");
  EXPECT_EQ(inFile("Startup", "JukeLag"), "<missing>");
  EXPECT_EQ(GetSetting("Startup", "FFwFRev", "default"), "");
}

// A change whose turn came on a full disk is said when its write fails, with the file named; the
// file keeps what the writer's save left, and the change no longer reads back.
TEST_F(QueuedSettingsTest, AQueuedChangeTheDiskRefusesIsSaidWhenItFails) {
  SaveSetting("Startup", "DefaultDelta", "7");
  EXPECT_FALSE(waited);
  // The writer's save flushes the file and its folder; the change's first flush fails.
  FailNextSaveStep(SaveStep::Sync, ENOSPC, 2);
  writeAll();
  ASSERT_EQ(said.size(), 1);
  EXPECT_TRUE(said.front().contains(settingsFilePath())) << said.front().toStdString();
  EXPECT_EQ(inFile("ConStartup", "JingleSettings"), "80,0,1");
  EXPECT_EQ(inFile("Startup", "DefaultDelta"), "<missing>");
  EXPECT_EQ(GetSetting("Startup", "DefaultDelta", "none"), "none");
}

// A change made by a job on another writer's thread (as the program's background work makes
// one) while the settings' writer holds a save of the file, and a change of the event loop made
// after it: the file gets all three, written by the settings' writer alone, in the order asked.
// Where the job wrote the file itself, it read the file without the held save and wrote it back
// over it.
TEST_F(QueuedSettingsTest, AChangeFromAnotherWritersJobTakesItsTurnOnTheSettingsWriter) {
  BackgroundWriter other;
  other.post([] { SaveSetting("Startup", "DefaultDelta", "7"); });
  SaveSetting("Startup", "JukeLag", "9");
  EXPECT_FALSE(waited);
  writeAll();
  other.waitUntilWritten();
  EXPECT_EQ(inFile("ConStartup", "JingleSettings"), "80,0,1");
  EXPECT_EQ(inFile("Startup", "DefaultDelta"), "7");
  EXPECT_EQ(inFile("Startup", "JukeLag"), "9");
  EXPECT_EQ(disk_->flushingThreads(), 1u);
  EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
}

// On a disk that holds every flush, changes made on the event loop's thread (nothing else queued
// for the file) return at once, without a wait for the disk, and read back at once; the file gets
// them, in the order asked, once the disk goes on, and a change's own report hears that it was
// written.
TEST_F(SettingsTest, AChangeOnTheEventLoopNeverWaitsForTheDisk) {
  HeldSettingsDisk disk;
  // A change that waited would run the event loop here: the disk goes on, so that the test fails
  // instead of hanging.
  bool waited = false;
  BackgroundWriter::setEventLoopWait([&](const std::function<bool()>& done) {
    waited = true;
    disk.letGo();
    while (!done()) QThread::msleep(1);
  });
  QStringList ends;
  SaveSetting("Startup", "Posx", "10");
  SaveSettings({{"Startup", "Posy", "20"}, {"Mp3Startup", "Mp3Posx", "3"}},
               [&](std::exception_ptr error) { ends << (error ? "refused" : "written"); });
  DeleteSetting("Startup", "Posx");
  EXPECT_FALSE(waited);
  EXPECT_EQ(disk.flushesOnTheLoop(), 0);
  EXPECT_EQ(GetSetting("Startup", "Posx", "gone"), "gone");
  EXPECT_EQ(GetSetting("startup", "posy"), "20");
  EXPECT_EQ(GetSetting("Mp3Startup", "Mp3Posx"), "3");
  EXPECT_FALSE(QFileInfo::exists(settingsFilePath()));  // nothing on the disk yet
  EXPECT_TRUE(ends.isEmpty());

  disk.letGo();
  BackgroundWriter::setEventLoopWait({});
  test::settingsWritten();
  EXPECT_EQ(ends, QStringList{"written"});
  EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
  QSettings file(settingsFilePath(), QSettings::IniFormat);
  EXPECT_EQ(file.value("Startup/Posx", "<missing>").toString(), "<missing>");
  EXPECT_EQ(file.value("Startup/Posy").toString(), "20");
  EXPECT_EQ(file.value("Mp3Startup/Mp3Posx").toString(), "3");
}

TEST_F(SettingsTest, ConfigFolderDefaultsToDotConfigInHome) {
  test::TempDir home;
  const QByteArray savedHome = qgetenv("HOME");
  qputenv("HOME", QByteArray::fromStdString(home.path()));
  qunsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(settingsFilePath(),
            QString::fromStdString(home.path()) + QStringLiteral("/.config/TARVO 2007.ini"));
  SaveSetting(QStringLiteral("Startup"), QStringLiteral("Key"), QStringLiteral("v"));
  test::settingsWritten();
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(home.path()) +
                                QStringLiteral("/.config/TARVO 2007.ini")));
  qputenv("HOME", savedHome);
}

// Points XDG_DATA_HOME and HOME at fresh folders for each test.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedData_ = qgetenv("XDG_DATA_HOME");
    savedHome_ = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(home_.path()));
  }
  void TearDown() override {
    qputenv("XDG_DATA_HOME", savedData_);
    qputenv("HOME", savedHome_);
  }
  test::TempDir data_;
  test::TempDir home_;
  QByteArray savedData_;
  QByteArray savedHome_;
};

TEST_F(AppTest, PathIsCreatedUnderXdgDataHome) {
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data_.path() + "/deep/share/"));
  const QString expected =
      QString::fromStdString(data_.path()) + QStringLiteral("/deep/share/Tarvo2007");
  EXPECT_FALSE(QFileInfo::exists(expected));
  EXPECT_EQ(App::Path(), expected);
  EXPECT_TRUE(QFileInfo(expected).isDir());
  EXPECT_FALSE(App::Path().endsWith(u'/'));
  EXPECT_EQ(App::Path(), expected);  // an existing folder is kept
}

TEST_F(AppTest, PathDefaultsToLocalShareInHome) {
  qunsetenv("XDG_DATA_HOME");
  const QString expected =
      QString::fromStdString(home_.path()) + QStringLiteral("/.local/share/Tarvo2007");
  EXPECT_EQ(App::Path(), expected);
  EXPECT_TRUE(QFileInfo(expected).isDir());
}

TEST_F(AppTest, Identity) {
  EXPECT_EQ(App::Title(), QStringLiteral("TARVO 2007"));
  EXPECT_EQ(App::FileDescription(), QStringLiteral("Tarvo2007"));
  EXPECT_EQ(App::EXEName(), QStringLiteral("tarvo2007"));
  EXPECT_EQ(App::Comments(), QStringLiteral("Build 6"));
  EXPECT_EQ(QStringLiteral("%1.%2.%3").arg(App::Major()).arg(App::Minor()).arg(App::Revision()),
            QStringLiteral("1.1.4"));
}

}  // namespace
}  // namespace tarvo
