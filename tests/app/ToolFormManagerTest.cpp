// The console's tool-form manager: one tool form shown at a time, the refusals, the hidden forms
// that stay loaded, the rip dialog's minimising, the active slot and the screen lock's hold.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <map>

#include "support/ToolProbes.h"

namespace tarvo::test {
namespace {

using CdPlayer = Probe<1>;
using Ripper = Probe<2>;
using MemStat = Probe<3>;
using Playlists = Probe<4>;

class ToolFormManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerToolForm<CdPlayer>("frmCdPlayer");
    registerToolForm<Ripper>("frmVBCDRip");
    registerToolForm<MemStat>("FrmMemStat");
    registerToolForm<Playlists>("PlaySave");
    reset();
  }
  void TearDown() override {
    unloadToolForms({"frmCdPlayer", "frmVBCDRip", "FrmMemStat", "PlaySave"});
    reset();
  }
  static void reset() {
    resetToolForms();
    CdPlayer::made = Ripper::made = MemStat::made = Playlists::made = 0;
  }
  static bool request(const QString& name) {
    gRequestedToolForm = name;
    return ShowToolForm();
  }
  static QString activeName() { return activeToolFormName(); }
  static int made(const QString& name) {
    const std::map<QString, int> counts{{"frmCdPlayer", CdPlayer::made},
                                        {"frmVBCDRip", Ripper::made},
                                        {"FrmMemStat", MemStat::made},
                                        {"PlaySave", Playlists::made}};
    return counts.count(name) ? counts.at(name) : 0;
  }
};

TEST_F(ToolFormManagerTest, RefusalsKeepTheShownFormAndCreateNothing) {
  struct Case {
    const char* shown;  // "" for no tool form
    const char* requested;
    bool result;
    const char* activeAfter;
  };
  const Case cases[] = {
      {"FrmMemStat", "FrmMemStat", false, "FrmMemStat"},  // the form already shown
      {"frmCdPlayer", "frmVBCDRip", false, "frmCdPlayer"},
      {"frmVBCDRip", "frmCdPlayer", false, "frmVBCDRip"},
      {"PlaySave", "NoSuchForm", false, "PlaySave"},  // not in this build
      {"PlaySave", "FrmMemStat", true, "FrmMemStat"},
      {"", "frmVBCDRip", true, "frmVBCDRip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shown) + " then " + c.requested);
    TearDown();
    const QString shown = QString::fromLatin1(c.shown);
    if (!shown.isEmpty()) {
      ASSERT_TRUE(request(shown));
    }
    const int madeBefore = made(QString::fromLatin1(c.requested));
    EXPECT_EQ(request(QString::fromLatin1(c.requested)), c.result);
    EXPECT_EQ(activeName(), QString::fromLatin1(c.activeAfter));
    EXPECT_TRUE(ToolFormManager::activeForm()->isVisible());
    if (!c.result) {
      EXPECT_EQ(made(QString::fromLatin1(c.requested)), madeBefore);
    }
    if (!c.result && c.requested != shown) {
      EXPECT_EQ(loadedToolForm(QString::fromLatin1(c.requested)), nullptr);
    }
  }
}

TEST_F(ToolFormManagerTest, AHiddenFormStaysLoadedAndComesBackAsItWas) {
  ASSERT_TRUE(request("PlaySave"));
  auto* playlists = static_cast<Playlists*>(loadedToolForm("PlaySave"));
  playlists->state = 7;
  ASSERT_TRUE(request("FrmMemStat"));
  EXPECT_FALSE(playlists->isVisible());
  EXPECT_EQ(loadedToolForm("PlaySave"), playlists);
  ASSERT_TRUE(request("PlaySave"));
  EXPECT_EQ(loadedToolForm("PlaySave"), playlists);  // the same form, not a new one
  EXPECT_EQ(playlists->state, 7);
  EXPECT_EQ(Playlists::made, 1);
  EXPECT_TRUE(playlists->isVisible());
  EXPECT_FALSE(loadedToolForm("FrmMemStat")->isVisible());
  // A tool form hidden by its own close box is the active one still: asking again shows it.
  playlists->hide();
  EXPECT_TRUE(request("PlaySave"));
  EXPECT_TRUE(playlists->isVisible());
}

TEST_F(ToolFormManagerTest, DuringARipTheRipDialogIsToldToMinimise) {
  ASSERT_TRUE(request("PlaySave"));
  EXPECT_FALSE(gMinimizeRipDialog);
  gRipping = true;
  ASSERT_TRUE(request("FrmMemStat"));
  EXPECT_TRUE(gMinimizeRipDialog);
}

TEST_F(ToolFormManagerTest, AHiddenFormThatUnloadsLeavesTheShownFormActive) {
  // The memory status window, hidden by the manager, unloads itself on its own timer.
  ASSERT_TRUE(request("FrmMemStat"));
  ASSERT_TRUE(request("PlaySave"));
  unload(*loadedToolForm("FrmMemStat"));
  EXPECT_TRUE(gToolFormOpen);
  EXPECT_EQ(activeName(), "PlaySave");
  EXPECT_TRUE(loadedToolForm("PlaySave")->isVisible());
  // The active form closing frees the slot.
  unload(*loadedToolForm("PlaySave"));
  EXPECT_FALSE(gToolFormOpen);
  EXPECT_EQ(ToolFormManager::activeForm(), nullptr);
}

TEST_F(ToolFormManagerTest, AnActiveSlotWhoseFormIsGoneCountsAsEmpty) {
  gToolFormOpen = true;  // the slot says open, but holds no form
  gActiveToolForm = nullptr;
  EXPECT_TRUE(request("frmCdPlayer"));
  EXPECT_EQ(activeName(), "frmCdPlayer");
}

TEST_F(ToolFormManagerTest, TheScreenLockHidesTheShownFormAndRefusesEveryRequest) {
  ASSERT_TRUE(request("PlaySave"));
  Form* playlists = loadedToolForm("PlaySave");
  ToolFormManager::instance().lock();
  EXPECT_FALSE(playlists->isVisible());
  EXPECT_EQ(loadedToolForm("PlaySave"), playlists);  // hidden, still loaded
  EXPECT_FALSE(request("FrmMemStat"));
  EXPECT_FALSE(request("PlaySave"));
  EXPECT_EQ(MemStat::made, 0);
  EXPECT_FALSE(playlists->isVisible());
  ToolFormManager::instance().unlock();
  EXPECT_TRUE(playlists->isVisible());
  EXPECT_TRUE(request("FrmMemStat"));
}

}  // namespace
}  // namespace tarvo::test
