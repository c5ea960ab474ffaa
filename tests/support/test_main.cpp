#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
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

// A box that waits for an answer nobody gives (a message box the test did not script, shown for
// real where no hand answers it) would hold its test for ever inside the box's own event loop.
// Once the same box has waited half a minute it fails the running test, naming the box, and is closed
// as a box closed without a button; the test goes on from there.
class UnansweredBoxes : public QObject {
public:
  static constexpr int kLimitMs = 30000;

  UnansweredBoxes() {
    timer_.setInterval(500);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { look(); });
    timer_.start();
  }

private:
  void look() {
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (box != box_) {
      box_ = box;
      since_.start();
      return;
    }
    if (!box || since_.elapsed() < kLimitMs) return;
    const auto* message = qobject_cast<QMessageBox*>(box);
    ADD_FAILURE() << "a box waited " << kLimitMs / 1000 << " s for an answer nobody gave: \""
                  << box->windowTitle().toStdString() << "\" "
                  << (message ? "\"" + message->text().toStdString() + "\"" : std::string());
    box_ = nullptr;
    box->reject();
  }

  QTimer timer_;
  QPointer<QDialog> box_;
  QElapsedTimer since_;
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
  const UnansweredBoxes unansweredBoxes;
  auto* perCase = new SettingsFolderPerCase;
  ::testing::UnitTest::GetInstance()->listeners().Append(perCase);
  const int result = RUN_ALL_TESTS();
  delete ::testing::UnitTest::GetInstance()->listeners().Release(perCase);
  return result;
}
