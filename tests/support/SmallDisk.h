#pragma once

// A small disk (a 64 KiB tmpfs) mounted on a folder while the object lives, for a test of what
// the program does when a real disk is full. Only where the test may mount (as root); elsewhere
// mounted() is false and the test skips.

#include <sys/mount.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace tarvo::test {

class SmallDisk {
 public:
  explicit SmallDisk(const QString& folder) : folder_(folder) {
    QDir().mkpath(folder);
    mounted_ = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k") == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }

  // Takes all the room that is left, with one file.
  void fill() const {
    QFile file(folder_ + QStringLiteral("/fill"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
    while (file.write(QByteArray(4096, 'f')) > 0) {
    }
  }

 private:
  QString folder_;
  bool mounted_ = false;
};

}  // namespace tarvo::test
