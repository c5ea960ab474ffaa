#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <memory>

#include "platform/audio/AudioEngine.h"
#include "platform/audio/VirtualBackend.h"
#include "support/TempDir.h"

namespace tarvo::test {

// Every test runs against a fresh virtual backend with the devices "Main" (the default) and
// "PFL" at 44.1 kHz, rendered in periods of 512 frames.
class VirtualAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = std::make_shared<VirtualBackend>(QStringList{"Main", "PFL"}, 44100, 512);
    AudioEngine::instance().setBackend(backend);
  }
  void TearDown() override { AudioEngine::instance().setBackend(nullptr); }

  QString file(const QString& name) const {
    return QString::fromStdString(dir.file(name.toStdString()));
  }

  std::shared_ptr<VirtualBackend> backend;
  TempDir dir;
};

}  // namespace tarvo::test
