#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace tarvo::test {

// An X display of the test's own (Xvfb on a free display number), ended with the object.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
      problem_ = QStringLiteral("Xvfb is not installed");
      return;
    }
    installed_ = true;
    // The server picks a free number and writes it on the descriptor given.
    server_.start(xvfb,
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("1280x1024x24")});
    if (!server_.waitForStarted(10000)) {
      problem_ = QStringLiteral("Xvfb did not start: ") + server_.errorString();
      return;
    }
    QByteArray number;
    QElapsedTimer clock;
    clock.start();
    while (!number.contains('\n') && clock.elapsed() < 30000 &&
           server_.state() == QProcess::Running) {
      server_.waitForReadyRead(200);
      number += server_.readAllStandardOutput();
    }
    if (!number.contains('\n')) {
      problem_ = QStringLiteral("the virtual display did not start");
      return;
    }
    name_ = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
  }
  ~VirtualDisplay() {
    if (server_.state() == QProcess::NotRunning) return;
    server_.kill();
    server_.waitForFinished(10000);
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // ":<number>"; empty when no display could start (problem() says why).
  QString name() const { return name_; }
  QString problem() const { return problem_; }
  bool installed() const { return installed_; }

 private:
  QProcess server_;
  QString name_;
  QString problem_;
  bool installed_ = false;
};

}  // namespace tarvo::test
