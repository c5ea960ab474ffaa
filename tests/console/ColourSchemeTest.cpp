// The console's colour scheme: the four settings, their borders, a bad setting, and the colours
// as the console draws them, read again at an enabled activation.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <memory>

#include "ConsoleByHand.h"
#include "VirtualAudioTest.h"
#include "app/globals.h"
#include "console/ColourScheme.h"
#include "console/frmCons.h"
#include "library/TrackTable.h"
#include "platform/forms/Twips.h"
#include "platform/settings/Settings.h"

namespace tarvo::test {
namespace {

TEST(SchemeColour, PartsGiveTheFillAndAGreenBorder) {
  struct Case {
    const char* stored;
    std::optional<SchemeColour> colour;
  };
  const Case cases[] = {
      {"44,166,211", SchemeColour{vbRgb(44, 166, 211), vbRgb(0, 89, 0)}},
      {"164,117,56", SchemeColour{vbRgb(164, 117, 56), vbRgb(0, 138, 0)}},
      {"10,255,10", SchemeColour{vbRgb(10, 255, 10), vbRgb(0, 0, 0)}},  // green 255: black border
      {" 1, 2 ,3", SchemeColour{vbRgb(1, 2, 3), vbRgb(0, 253, 0)}},
      {"300,-5,12.5", SchemeColour{vbRgb(255, 0, 12), vbRgb(0, 255, 0)}},  // held to 0..255
      {"1,2", std::nullopt},
      {"1,2,3,4", std::nullopt},
      {"1,x,3", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(parseSchemeColour(QString::fromLatin1(c.stored)), c.colour);
  }
}

class ColourSchemeTest : public VirtualAudioTest {
 protected:
  void SetUp() override {
    VirtualAudioTest::SetUp();
    clearLibraryTables();
    QDir().mkpath(file("config"));
    qputenv("XDG_CONFIG_HOME", file("config").toUtf8());
  }
  void TearDown() override {
    cons.reset();
    VirtualAudioTest::TearDown();
  }
  void make() {
    ConsoleServices services;
    services.colourScheme = &scheme;
    services.windows = &windows;
    cons = std::make_unique<frmCons>(services);
    loadForm(*cons);
    driveConsoleByHand(*cons);
    gLibraryChanged = false;
  }
  // The colour drawn at a point (in twips) of a control of the console.
  QColor drawn(const char* control, double x, double y) {
    QWidget* w = cons->findChild<QWidget*>(QString::fromLatin1(control));
    EXPECT_NE(w, nullptr) << control;
    if (!w) return {};
    const QImage image = w->grab().toImage();
    return image.pixelColor(twipsToPixels(x), twipsToPixels(y));
  }
  static QColor rgb(int r, int g, int b) { return QColor(r, g, b); }

  ConsoleColourScheme scheme;
  CountedWindows windows;
  std::unique_ptr<frmCons> cons;
};

TEST_F(ColourSchemeTest, DefaultsAreDrawn) {
  make();
  // The panels take the console's colour; the position bars keep theirs.
  EXPECT_EQ(cons->Picture1[7]->BackColor(), vbRgb(164, 117, 56));
  EXPECT_EQ(cons->Picture1[14]->BackColor(), vbRgb(164, 117, 56));
  EXPECT_NE(cons->Picture1[2]->BackColor(), vbRgb(164, 117, 56));
  EXPECT_EQ(cons->Label45->ForeColor(), vbRgb(0, 138, 0));
  // Inside each frame its fill, on its edge its border.
  EXPECT_EQ(drawn("Shape7(0)", 1000, 60), rgb(44, 166, 211));
  EXPECT_EQ(drawn("Shape7(0)", 0, 1000), rgb(0, 89, 0));
  EXPECT_EQ(drawn("Shape12(0)", 1000, 60), rgb(44, 166, 211));
  EXPECT_EQ(drawn("Shape5(8)", 2000, 2000), rgb(44, 166, 211));
  EXPECT_EQ(drawn("Shape19", 1000, 100), rgb(66, 189, 166));
  EXPECT_EQ(drawn("Shape21", 0, 1000), rgb(0, 66, 0));
  EXPECT_EQ(drawn("Shape43", 1000, 100), rgb(66, 189, 166));
  EXPECT_EQ(drawn("Shape47", 1000, 30), rgb(44, 166, 211));
  EXPECT_EQ(drawn("Shape3", 0, 1000), rgb(0, 138, 0));
}

TEST_F(ColourSchemeTest, ABadSettingTakesItsDefaultAndTheOthersStillApply) {
  SaveSetting("Startup", "ConBackCol", "10,20,30");
  SaveSetting("Startup", "DeckBackCol", "1,255,3");
  SaveSetting("Startup", "SlistsBackCol", "1,x,3");
  SaveSetting("Startup", "SbitesBackCol", "200,100,0");
  make();
  EXPECT_EQ(cons->Picture1[5]->BackColor(), vbRgb(10, 20, 30));
  // A green of 255 gives a black border round both track frames and the play queue.
  for (const char* frame : {"Shape7(0)", "Shape12(0)"})
    EXPECT_EQ(drawn(frame, 0, 1000), rgb(0, 0, 0));
  EXPECT_EQ(drawn("Shape5(8)", 0, 1000), rgb(0, 0, 0));
  EXPECT_EQ(drawn("Shape19", 1000, 100), rgb(66, 189, 166));  // the default
  EXPECT_EQ(drawn("Shape47", 1000, 30), rgb(200, 100, 0));
  EXPECT_EQ(drawn("Shape47", 0, 1000), rgb(0, 155, 0));
}

TEST_F(ColourSchemeTest, AChangeShowsAtTheNextEnabledActivation) {
  make();
  SaveSetting("Startup", "SbitesBackCol", "1,2,3");
  cons->Form_Activate();
  EXPECT_EQ(drawn("Shape47", 1000, 30), rgb(1, 2, 3));
  // A disabled console (a tool form is open) is not repainted.
  SaveSetting("Startup", "SbitesBackCol", "9,9,9");
  cons->setEnabled(false);
  cons->Form_Activate();
  EXPECT_EQ(drawn("Shape47", 1000, 30), rgb(1, 2, 3));
}

}  // namespace
}  // namespace tarvo::test
