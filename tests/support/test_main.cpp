#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Each test case gets a settings folder of its own. CTest runs many test processes at once, and
// the cases of a suite one after another in one process: a shared settings file would let one
// case's values leak into another's reads. The folders are removed when the process ends, so a
// background write a case left behind never finds its folder gone.
class SettingsFolderPerCase : public ::testing::EmptyTestEventListener {
public:
  void OnTestStart(const ::testing::TestInfo&) override {
    folders_.push_back(std::make_unique<QTemporaryDir>());
    if (folders_.back()->isValid())
      qputenv("XDG_CONFIG_HOME", folders_.back()->path().toLocal8Bit());
  }

  void OnTestEnd(const ::testing::TestInfo&) override {
    // Objects a case handed to deleteLater() go now, not during the next case's event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

private:
  std::vector<std::unique_ptr<QTemporaryDir>> folders_;
};

}  // namespace

// Every test executable runs inside one QApplication so that widgets, timers and queued
// events work as they do in the program. The sound server's cookie stays where the server wrote
// it, so the audio tests still connect.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
  QByteArray sharedConfig = qgetenv("XDG_CONFIG_HOME");
  if (sharedConfig.isEmpty()) sharedConfig = qgetenv("HOME") + "/.config";
  const QByteArray cookie = sharedConfig + "/pulse/cookie";
  if (qgetenv("PULSE_COOKIE").isEmpty() && QFileInfo::exists(QString::fromLocal8Bit(cookie)))
    qputenv("PULSE_COOKIE", cookie);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  auto* perCase = new SettingsFolderPerCase;
  ::testing::UnitTest::GetInstance()->listeners().Append(perCase);
  const int result = RUN_ALL_TESTS();
  delete ::testing::UnitTest::GetInstance()->listeners().Release(perCase);
  return result;
}
