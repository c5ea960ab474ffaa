// A read of the settings file over its replacement by a change. The file's reader keeps what it
// read of the file together with the file's size and time, and takes those after it has read the
// file: a replacement that falls between the two left the old contents kept under the new file's
// size and time, so every later read gave the old values, also of the key just changed once its
// change was no longer queued. This test replaces the file at exactly that moment: the process's
// own read(2) is wrapped, and the first read of the file's old contents on the test's thread lets
// the held change go on and returns once the new file is in place.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "platform/fso/SaveFaults.h"
#include "platform/settings/Settings.h"
#include "support/SettingsWritten.h"
#include "support/TempDir.h"

namespace {

// The file whose next read on the arming thread runs `gAfterRead`, by device and inode.
std::atomic<bool> gArmed{false};
dev_t gArmedDevice = 0;
ino_t gArmedInode = 0;
std::thread::id gArmedThread;
std::function<void()> gAfterRead;

bool inodeOf(const QString& path, dev_t& device, ino_t& inode) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
  device = st.st_dev;
  inode = st.st_ino;
  return true;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  using Read = ssize_t (*)(int, void*, size_t);
  static const Read real = reinterpret_cast<Read>(::dlsym(RTLD_NEXT, "read"));
  const ssize_t got = real(fd, buffer, size);
  if (got > 0 && gArmed.load() && std::this_thread::get_id() == gArmedThread) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_dev == gArmedDevice && st.st_ino == gArmedInode &&
        gArmed.exchange(false))
      gAfterRead();
  }
  return got;
}

namespace tarvo {
namespace {

class SettingsReadRaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_.path()));
  }
  void TearDown() override {
    gArmed = false;
    SetSaveSyncHold({});
    test::settingsWritten();
    qputenv("XDG_CONFIG_HOME", saved_);
  }

  test::TempDir dir_;
  QByteArray saved_;
};

TEST_F(SettingsReadRaceTest, AKeyReadsAsChangedWhenAReadOfTheFileOverlappedItsReplacement) {
  const QString file = settingsFilePath();
  SaveSetting("Startup", "Other", "x");
  SaveSetting("Mp3Encoding", "Presets", "old");
  test::settingsWritten();
  ASSERT_EQ(GetSetting("Startup", "Other"), "x");  // the reader now knows the file as it is
  SaveSetting("Startup", "Posx", "1");             // the file changes: the next read reads it
  test::settingsWritten();

  // The next change is held at its first flush, before its new file takes the old one's place.
  std::promise<void> reached, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> told{false};
  SetSaveSyncHold([&reached, &told, released] {
    if (!told.exchange(true)) reached.set_value();
    released.wait_for(std::chrono::seconds(30));
  });
  SaveSetting("Mp3Encoding", "Presets", "new");
  ASSERT_EQ(reached.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);

  // The read of the file's contents lets the change go on, and goes on once the file is replaced.
  dev_t device = 0;
  ino_t inode = 0;
  ASSERT_TRUE(inodeOf(file, device, inode));
  bool replaced = false;
  gAfterRead = [&] {
    release.set_value();
    for (int i = 0; i < 30000 && !replaced; ++i) {
      dev_t d = 0;
      ino_t n = 0;
      replaced = inodeOf(file, d, n) && n != inode;
      if (!replaced) QThread::msleep(1);
    }
  };
  gArmedDevice = device;
  gArmedInode = inode;
  gArmedThread = std::this_thread::get_id();
  gArmed = true;
  EXPECT_EQ(GetSetting("Startup", "Other"), "x");
  EXPECT_FALSE(gArmed.load()) << "the file was not read";
  EXPECT_TRUE(replaced);

  test::settingsWritten();
  EXPECT_EQ(GetSetting("Mp3Encoding", "Presets"), "new");
  EXPECT_EQ(GetSetting("Startup", "Posx"), "1");
}

}  // namespace
}  // namespace tarvo
