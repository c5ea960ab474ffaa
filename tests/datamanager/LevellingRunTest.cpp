// A levelling run against a fake gain tool: what each branch of the tool's answers leaves in the
// track list's cells, in line 12 of the information files and in gTrackGain, and which calls the
// tool got.

#include <gtest/gtest.h>

#include "LevellingFixture.h"
#include "support/ScriptedDialogs.h"

namespace tarvo::test {
namespace {

using Args = QStringList;

// Reads the gain stored in the file without analysing the audio, so a run can ask this of a whole
// list quickly.
Args readArgs(const QString& path) { return {"-o", "-s", "c", path}; }
// Changes the file by whole gain steps, 1.5 dB each, which is why a track can end a little above
// or below the target.
Args changeArgs(const QString& path, int steps) {
  return {"-g", QString::number(steps), "-q", path};
}
// Measures the audio and ignores stored values. The run falls back on it for a track whose read
// gave nothing usable.
Args analyseArgs(const QString& path) { return {"-s", "s", "-o", path}; }

// What one track ends with.
struct TrackEnd {
  QString cells;   // "Vol,+/-" of its row
  QString line12;  // line 12 of its information file, also gTrackGain
};

struct RunCase {
  const char* name;
  // Canned answers for tracks A and B (paths given).
  std::function<void(FakeGainTool&, const QString& a, const QString& b)> answers;
  // The calls the tool must get.
  std::function<QList<Args>(const QString& a, const QString& b)> calls;
  // The cases fill this struct by position, so a new field belongs at the end, or the existing
  // rows shift.
  TrackEnd a, b;
  QString message;  // a message box the run shows ("" none)
  bool cancelAtSecondRow = false;
  bool toolMissing = false;
};

class LevellingRunTest : public LevellingTest {};

TEST_F(LevellingRunTest, EachAnswerOfTheToolLeavesTheRowsFilesAndTableAsExpected) {
  // The target of 92.5 is 3.5 dB above 89, the level that a gain of 0 stands for. A's stored -1.2
  // means 90.2; 2.3 dB are missing, which rounds to 2 steps, shown as 3.0, and A ends at 93.2. B's
  // 0.5 means 88.5; 4.0 dB are missing, which rounds to 3 steps (4.5), and B ends at 93.0.
  const RunCase cases[] = {
      {"stored values",
       [](FakeGainTool& t, const QString& a, const QString& b) {
         t.answer("read", "A.mp3", FakeGainTool::stored(a, "-1.200000"));
         t.answer("read", "B.mp3", FakeGainTool::stored(b, "0.500000"));
       },
       [](const QString& a, const QString& b) {
         return QList<Args>{readArgs(a), readArgs(b), changeArgs(a, 2), changeArgs(b, 3)};
       },
       {"93.2,0.0", "93.2,0.0"},
       {"93.0,0.0", "93.0,0.0"},
       ""},
      {"no stored values, then a full analysis",
       [](FakeGainTool& t, const QString& a, const QString& b) {
         t.answer("read", "A.mp3", FakeGainTool::notStored(a));
         // The percentages end in carriage returns instead of new lines. They must not disturb the
         // reading of the result.
         t.answer("analyse", "A.mp3", FakeGainTool::analysis(a, "2.000000"), 0,
                  "  5% of 3841043 bytes analyzed\r 97% of 3841043 bytes analyzed\r");
         t.answer("read", "B.mp3", "garbage", 1);  // a failed read counts as no values
         // A gain of -3.91 means 92.91, so the target is 0.41 dB lower. That rounds to 0 steps: no
         // change call follows for B, and its row ends at 92.9 with nothing left to do.
         t.answer("analyse", "B.mp3", FakeGainTool::analysis(b, "-3.910000"));
       },
       [](const QString& a, const QString& b) {
         // Both rows are read before the first analysis. After that one track is analysed and
         // changed before the next one is analysed.
         return QList<Args>{readArgs(a), readArgs(b), analyseArgs(a), changeArgs(a, 4),
                            analyseArgs(b)};
       },
       {"93.0,0.0", "93.0,0.0"},
       {"92.9,0.0", "92.9,0.0"},
       ""},
      {"a file the tool cannot open is passed over",
       [](FakeGainTool& t, const QString& a, const QString& b) {
         t.answer("read", "A.mp3", FakeGainTool::stored(a, "-1.200000"));
         // A keeps its measured level and the 3.0 dB still due, because its file was not changed.
         // B is levelled all the same, and no message box appears.
         t.answer("change", "A.mp3", "Can't open " + a.toUtf8() + " for modifying\n", 1);
         t.answer("read", "B.mp3", FakeGainTool::stored(b, "0.500000"));
       },
       [](const QString& a, const QString& b) {
         return QList<Args>{readArgs(a), readArgs(b), changeArgs(a, 2), changeArgs(b, 3)};
       },
       {"90.2,3.0", "90.2,3.0"},
       {"93.0,0.0", "93.0,0.0"},
       ""},
      {"no temporary space stops the pass",
       [](FakeGainTool& t, const QString& a, const QString& b) {
         t.answer("read", "A.mp3", FakeGainTool::stored(a, "-1.200000"));
         // B had been read before the pass stopped, so its row shows 88.5 and the 4.5 dB due
         // although no change call was made for it.
         t.answer("change", "A.mp3", "Not enough temp space on disk to modify " + a.toUtf8(), 1);
         t.answer("read", "B.mp3", FakeGainTool::stored(b, "0.500000"));
       },
       [](const QString& a, const QString& b) {
         return QList<Args>{readArgs(a), readArgs(b), changeArgs(a, 2)};
       },
       {"90.2,3.0", "90.2,3.0"},
       {"88.5,4.5", "88.5,4.5"},
       "Cannot Continue..No Disc Space Left\n\"A\" Was Not Levelled: Its Music File Is As It Was."},
      {"another failure stops the pass with what the tool said",
       [](FakeGainTool& t, const QString& a, const QString& b) {
         t.answer("read", "A.mp3", FakeGainTool::stored(a, "-1.200000"));
         t.answer("change", "A.mp3", "mp3gain: MPEG Layer I file\n", 1);
         t.answer("read", "B.mp3", FakeGainTool::stored(b, "0.500000"));
       },
       [](const QString& a, const QString& b) {
         return QList<Args>{readArgs(a), readArgs(b), changeArgs(a, 2)};
       },
       {"90.2,3.0", "90.2,3.0"},
       {"88.5,4.5", "88.5,4.5"},
       "mp3gain: MPEG Layer I file\n\"A\" Was Not Levelled: Its Music File Is As It Was."},
      {"a cancel between two files changes nothing",
       [](FakeGainTool& t, const QString& a, const QString& b) {
         t.answer("read", "A.mp3", FakeGainTool::stored(a, "-1.200000"));
         // This answer is there but stays unused: the cancel comes as B's row starts, before the
         // tool is asked about it.
         t.answer("read", "B.mp3", FakeGainTool::stored(b, "0.500000"));
       },
       [](const QString& a, const QString&) { return QList<Args>{readArgs(a)}; },
       {"90.2,3.0", "90.2,3.0"},
       {"?,?", "?"},
       "",
       true},
      {"a tool that cannot be started touches nothing",
       [](FakeGainTool&, const QString&, const QString&) {},
       [](const QString&, const QString&) { return QList<Args>{}; },
       {"?,?", "?"},
       {"?,?", "?"},
       "Cannot run the loudness tool mp3gain: No such file or directory",
       false,
       true},
  };

  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    host->list->ListItems().Clear();
    clearTrackTable();
    const int a = addTrack(QStringLiteral("A"));
    const int b = addTrack(QStringLiteral("B"));
    const QStringList beforeA = infoLines(a), beforeB = infoLines(b);
    useTarget(QStringLiteral("92"), QStringLiteral("5"));
    ASSERT_DOUBLE_EQ(levelling->TargetOffsetDb, 3.5);

    // The first eight characters of the case name make the directory, so the name of a new case
    // has to differ from the others within them.
    FakeGainTool tool(root() + QStringLiteral("/tool-") + QString::fromLatin1(c.name).left(8));
    c.answers(tool, pathOf(a), pathOf(b));
    if (c.toolMissing) Mp3GainTool::SetProgramOverride(root() + QStringLiteral("/no/mp3gain"));
    host->rowsStarted = 0;
    // Clicks the run's own button from inside the run, which cancels it. At the second row A has
    // its values already and B has none.
    host->onRowStarted = [&](int n) {
      if (c.cancelAtSecondRow && n == 2) levelling->Command8_Click();
    };
    ScriptedDialogs dialogs;
    if (!c.message.isEmpty()) dialogs.answerMsgBox(vbOK, c.message);

    // Cleared right before the run, so that the check below sees what the run did and not what the
    // preparation did.
    gLibraryChanged = false;
    levelling->Command8_Click();

    EXPECT_EQ(tool.argvs(), c.calls(pathOf(a), pathOf(b)));
    // The last entry recorded for a call is its locale setting. The C locale keeps the decimal
    // point and the wording that the parsing relies on.
    for (const QStringList& call : tool.calls()) EXPECT_EQ(call.last(), "LC_ALL=C");
    const struct {
      int id;
      const TrackEnd& end;
      const QStringList& before;
    } tracks[] = {{a, c.a, beforeA}, {b, c.b, beforeB}};
    for (const auto& t : tracks) {
      EXPECT_EQ(cells(t.id), t.end.cells) << t.id;
      QStringList expected = t.before;
      expected[11] = t.end.line12;
      EXPECT_EQ(infoLines(t.id), expected) << t.id;  // every other line as it was
      EXPECT_EQ(gTrackGain[size_t(t.id)], t.end.line12) << t.id;
    }
    // After the run the form is idle again.
    EXPECT_FALSE(levelling->Busy);
    EXPECT_EQ(host->unifyCaption, "UNIFY VOLUME");
    EXPECT_TRUE(host->controlsEnabled);
    EXPECT_TRUE(host->picture1->isHidden());
    EXPECT_EQ(host->previewReleases > 0, true);
    // In these two cases no pass over the files began, so the table stays empty and the library
    // does not count as changed. A pass that stopped half way does count.
    if (c.cancelAtSecondRow || c.toolMissing) {
      EXPECT_TRUE(levelling->GainTable.empty());
      EXPECT_FALSE(gLibraryChanged);
    } else {
      EXPECT_TRUE(gLibraryChanged);
    }
  }
}

}  // namespace
}  // namespace tarvo::test
