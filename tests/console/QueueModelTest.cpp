// The queue model without any widget: positions, orders and what the change signals report.
#include <gtest/gtest.h>

#include <QStringList>
#include <vector>

#include "console/QueueModel.h"
#include "platform/vb/VbError.h"

namespace tarvo {
namespace {

// Drives the model through its public calls and checks three things after each: the row texts from
// top to bottom, each row's stored position, and the signals sent. SetUp turns every connected
// signal into a line of text in log, so a test can compare both which changes were reported and
// their order. Rows are counted from 1, and a row's position is kept apart from where it stands,
// which is what lets the order of addition be restored after moves and sorts. Building the rows
// also fills log, so tests that check reports clear it just before the step under test.
class QueueModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QObject::connect(&model, &QueueModel::rowInserted,
                     [this](int i) { log << QStringLiteral("insert %1").arg(i); });
    QObject::connect(&model, &QueueModel::rowRemoved,
                     [this](int i) { log << QStringLiteral("remove %1").arg(i); });
    QObject::connect(&model, &QueueModel::rowChanged,
                     [this](int i) { log << QStringLiteral("change %1").arg(i); });
    QObject::connect(&model, &QueueModel::reordered, [this](const QVector<int>& order) {
      QStringList o;
      for (int i : order) o << QString::number(i);
      log << "order " + o.join(',');
    });
  }

  // Appends rows "text/date" (date in column 2).
  void add(const QStringList& rows) {
    for (const QString& r : rows) {
      QueueRow row;
      row.text = r.section('/', 0, 0);
      row.date = r.section('/', 1, 1);
      // The id is taken before the append, so rows added to an empty model get 1, 2, 3 and so on.
      // The position is not set here, yet the tests find it filled in after the append.
      row.trackId = model.count() + 1;
      model.append(row);
    }
  }
  QStringList texts() const {
    QStringList out;
    for (int i = 1; i <= model.count(); ++i) out << model.row(i).text;
    return out;
  }
  std::vector<int> positions() const {
    std::vector<int> out;
    for (int i = 1; i <= model.count(); ++i) out.push_back(model.row(i).position);
    return out;
  }

  QueueModel model;
  QStringList log;
};

TEST_F(QueueModelTest, RemovalRenumbersTheLaterPositionsAndReportsThem) {
  add({"a", "b", "c", "d"});
  model.move(4, 1);  // d a b c: positions 4 1 2 3
  log.clear();
  // Positions 4 1 2 3 lose the 2. The 4 and the 3 lie above it and drop by one, giving 3 1 2,
  // while the 1 stays and sends no change.
  const QueueRow removed = model.remove(3);  // b, position 2
  EXPECT_EQ(removed.text, "b");
  EXPECT_EQ(texts(), (QStringList{"d", "a", "c"}));
  EXPECT_EQ(positions(), (std::vector<int>{3, 1, 2}));
  // The removal first, then each row whose position moved down.
  EXPECT_EQ(log, (QStringList{"remove 3", "change 1", "change 3"}));
  EXPECT_TRUE(model.positionsValid());
  // Three rows are left, so 4 is just past the end and 0 just before the first.
  EXPECT_THROW(model.remove(4), VbError);
  EXPECT_THROW(model.row(0), VbError);
}

TEST_F(QueueModelTest, OrdersAndTheirReports) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas capture nothing and work on the model passed to
    // them.
    void (*act)(QueueModel&);
    QStringList texts;
    QString report;
  };
  // A report lists old row numbers in their new order: moving row 1 to 3 puts old rows 2, 3, 1, 4
  // from top to bottom.
  const Case cases[] = {
      {"move down",
       [](QueueModel& m) { m.move(1, 3); },
       {"Beta", "alpha", "Zed", "Mid"},
       "order 2,3,1,4"},
      {"by text, case ignored",
       [](QueueModel& m) { m.sortByColumn(0, false); },
       {"alpha", "Beta", "Mid", "Zed"},
       "order 3,2,4,1"},
      // Equal dates keep their order both ways (stable).
      {"by date ascending",
       [](QueueModel& m) { m.sortByColumn(2, false); },
       {"Beta", "Zed", "Mid", "alpha"},
       "order 2,1,4,3"},
      {"by date descending",
       [](QueueModel& m) { m.sortByColumn(2, true); },
       {"alpha", "Zed", "Mid", "Beta"},
       "order 3,1,4,2"},
      {"sorted then restored",
       [](QueueModel& m) {
         m.sortByColumn(0, true);
         m.restoreOrderOfAddition();
       },
       {"Zed", "Beta", "alpha", "Mid"},
       "order 1,3,4,2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model.clear();
    add({"Zed/2001", "Beta/1999", "alpha/2005", "Mid/2001"});
    log.clear();
    c.act(model);
    EXPECT_EQ(texts(), c.texts);
    // Only the last report counts, since the restoring case reorders twice. Its numbers refer to
    // the sorted list Zed, Mid, Beta, alpha.
    EXPECT_EQ(log.last(), c.report);
    EXPECT_TRUE(model.positionsValid());
  }
}

TEST_F(QueueModelTest, RestoreKeepsEveryRowWhenPositionsAreBroken) {
  add({"a", "b", "c"});
  // Positions become 9, 2, 1. With three rows no place 9 exists, so "a" must be kept without one.
  model.update(1, [](QueueRow& r) { r.position = 9; });
  model.update(3, [](QueueRow& r) { r.position = 1; });
  EXPECT_FALSE(model.positionsValid());
  model.restoreOrderOfAddition();
  EXPECT_EQ(texts(), (QStringList{"c", "b", "a"}));  // the unplaceable row goes last
}

TEST_F(QueueModelTest, LookupsFindTheFirstRowFromTheTop) {
  add({"a", "b"});
  QueueRow bite;
  bite.text = "horn";
  bite.path = "/bites/horn.wav";
  model.append(bite);
  QueueRow again;
  again.text = "b again";
  again.trackId = 2;
  again.path = "/music/b.mp3";
  model.append(again);
  // Track 2 is also in row 4, but the upper row wins. A result of 0 means no row.
  EXPECT_EQ(model.findTrack(2), 2);
  EXPECT_EQ(model.findTrack(0), 3);  // the sound bite
  EXPECT_EQ(model.findTrack(42), 0);
  EXPECT_EQ(model.findPath("/music/b.mp3"), 4);
  EXPECT_EQ(model.findPath("/nowhere"), 0);
  EXPECT_EQ(model.row(3).column(8), "0");
  EXPECT_EQ(model.row(4).column(5), "");  // "Plist Data" stays empty
}

TEST_F(QueueModelTest, RequestsAreDrawnInTheRequestColourUntilTheyEnd) {
  QueueRow r;
  r.color = vbCyan;
  EXPECT_EQ(r.shownColor(), std::optional<VbColorValue>(vbCyan));
  // The request colour wins over the row's own while the flag is set.
  r.request = true;
  EXPECT_EQ(r.shownColor(), std::optional<VbColorValue>(kQueueRequestColor));
  r.request = false;
  r.color.reset();
  EXPECT_EQ(r.shownColor(), std::nullopt);
}

}  // namespace
}  // namespace tarvo
