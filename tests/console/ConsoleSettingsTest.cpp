// The settings the configuration form saves, read back by the console at its next start: the
// Boolean setting "AfadeSet" through the one Boolean reader, and what it does to a loaded track's
// fade speed.
#include <gtest/gtest.h>

#include <QTest>

#include "ConsolePanelsTest.h"
#include "app/TarvoConfig.h"
#include "console/PlayQueue.h"
#include "library/TrackTable.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/ListView.h"
#include "platform/fso/TextFile.h"
#include "platform/settings/Settings.h"
#include "support/ScriptedDialogs.h"

namespace tarvo::test {
namespace {

class ConsoleSettingsTest : public ConsolePanelsTest {
 protected:
  void TearDown() override {
    if (isLoaded<TarvoConfig>()) unload(form<TarvoConfig>());
    waitUntil([] { return TarvoConfig::deviceWorkersRunning() == 0; }, 15000);
    flushDeferredDeletes();
    ConsolePanelsTest::TearDown();
  }

  // A library track whose information file asks for a fade speed of 20 (lines 7 to 9).
  void fadeSpeedTrack() {
    growTrackTable(1);
    gTrackName[1] = QStringLiteral("band - song");
    gTrackPath[1] = tone("band - song.wav", 1.0, 440);
    gTrackDuration[1] = 1.0;
    WriteLines(file("info/band - song.tvf"),
               {"~ALL CATEGORIES", "~ALL ARTISTS", "~ALL ALBUMS", "1977", "81", "3", "1,2,2",
                "10,4", "25,30", "1", "0", "", "1"});
  }
  // The console's fade speed after deck 1 loaded that track.
  int fadeSpeedAfterLoad() {
    cons->SldFadeSp->setValue(5);
    cons->Queue->appendRow(QueueEntry::forTrack(1, gTrackName[1], "Play Me"));
    ListItem* row = cons->Queue->row(cons->Queue->count());
    cons->ListView2->clearSelection();
    cons->ListView2->setSelectedItem(row);
    row->setSelected(true);
    cons->CmdLoad2_Click();
    EXPECT_EQ(cons->Decks.deck(2).path, gTrackPath[1]);
    return cons->SldFadeSp->Value();
  }
};

TEST_F(ConsoleSettingsTest, WhatTheConfigurationSavesTheConsoleReadsBackAfterARestart) {
  fadeSpeedTrack();
  for (bool autoSet : {true, false, true}) {
    SCOPED_TRACE(autoSet);
    TarvoConfig& config = form<TarvoConfig>();
    config.Show();
    if ((config.Check5->Value() == vbChecked) != autoSet)
      QTest::mouseClick(config.Check5, Qt::LeftButton);
    ASSERT_EQ(config.Check5->Value() == vbChecked, autoSet);
    ScriptedDialogs dialogs;
    dialogs.answerMsgBox(vbYes, "Are You Sure You Want To Alter Configuration Settings ?");
    QTest::mouseClick(config.Command1, Qt::LeftButton);
    ASSERT_FALSE(isLoaded<TarvoConfig>());
    flushDeferredDeletes();

    make();  // the next start
    EXPECT_EQ(cons->AutoSetFadeSpeed, autoSet);
    EXPECT_EQ(fadeSpeedAfterLoad(), autoSet ? 20 : 5);  // 50 less the track's speed, or as it was
  }
}

TEST_F(ConsoleSettingsTest, BooleanSettingsReadAsTheOriginalPlatformReadsThem) {
  const struct {
    const char* stored;
    bool on;
  } cases[] = {{"True", true}, {"true", true}, {"FALSE", false}, {"False", false},
               {"1", true},    {"0", false},   {"-1", true},     {"2", true},
               {"0.0", false}, {"no", true}};  // not a Boolean: the default
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    SaveSetting("Startup", "AfadeSet", QString::fromLatin1(c.stored));
    make();
    EXPECT_EQ(cons->AutoSetFadeSpeed, c.on);
  }
}

}  // namespace
}  // namespace tarvo::test
