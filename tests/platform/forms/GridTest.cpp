// The cell grid: columns, formats, per-cell data and colours, what it draws, and the edit events.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QTest>

#include "platform/forms/DoEvents.h"
#include "platform/forms/Grid.h"
#include "platform/vb/VbError.h"

namespace tarvo {
namespace {

// Builds a fresh three-column, two-row grid for each test and checks it through its public calls,
// its grabbed pixels and simulated keys and clicks. Rows and columns count from 1, so column 0 can
// mean "not found". The three edit callbacks append to one shared list in the order they fire,
// which lets a test compare the whole course of an edit at once. The grid is shown before a test
// body runs, since drawing, focus and clicks depend on it.
class GridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    grid.resize(400, 200);
    grid.AddColumn(QStringLiteral("Tick"), QString(), 0, 20);
    grid.AddColumn(QStringLiteral("Name"), QStringLiteral("Name"), 0, 150);
    grid.AddColumn(QStringLiteral("Size"), QStringLiteral("Size"), 1, 90,
                   QStringLiteral("#0.00MB"));
    grid.AddRow();
    grid.AddRow();
    grid.setClickToEdit(1, true);
    grid.onRequestEdit = [this](int row, int column, int key, bool& cancel) {
      events << QStringLiteral("request %1,%2 key %3").arg(row).arg(column).arg(key);
      // Refusing column 3 alone gives the tests a cell whose edit never opens, beside cells that
      // do open.
      cancel = column == 3;
    };
    grid.onEditEnding = [this](int row, int column) {
      events << QStringLiteral("ending %1,%2").arg(row).arg(column);
    };
    grid.onEditEnded = [this](int row, int column) {
      events << QStringLiteral("ended %1,%2").arg(row).arg(column);
    };
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  }

  // The colour drawn in the middle of a cell.
  QColor drawnAt(int row, int column) {
    // Pending events run first, so a colour set just before is in the picture. The cell's
    // rectangle is in the grid's own coordinates, as the grabbed image is.
    DoEvents();
    const QImage image = grid.grab().toImage();
    const QRect r = grid.cellBoundary(row, column);
    return image.pixelColor(r.left() + 3, r.center().y());
  }

  Grid grid;
  QStringList events;
};

TEST_F(GridTest, KeepsCellsColumnsAndFormats) {
  EXPECT_EQ(grid.Columns(), 3);
  EXPECT_EQ(grid.Rows(), 2);
  EXPECT_EQ(grid.ColumnIndex(QStringLiteral("Size")), 3);
  EXPECT_EQ(grid.ColumnIndex(QStringLiteral("None")), 0);
  grid.setCellValue(2, 3, 3.14159);
  EXPECT_EQ(grid.CellText(2, 3), QStringLiteral("3.14MB"));
  grid.setCellDetails(1, 2, QStringLiteral("x"), 38, 0x808080, std::nullopt, -1);
  EXPECT_EQ(grid.CellText(1, 2), QStringLiteral("x"));
  EXPECT_EQ(grid.CellTextFlags(1, 2), 38);
  EXPECT_EQ(grid.CellForeColor(1, 2), 0x808080);
  // As item data -1 is a plain stored value, and an untouched cell reads 0; as a back colour -1
  // means that none is set.
  EXPECT_EQ(grid.CellItemData(1, 2), -1);
  EXPECT_EQ(grid.CellItemData(2, 2), 0);
  EXPECT_EQ(grid.CellBackColor(1, 1), -1);
  grid.setCellBackColor(1, 1, 0x0000FF);
  EXPECT_EQ(grid.CellBackColor(1, 1), 0x0000FF);
  grid.setCellBackColor(1, 1, -1);
  EXPECT_EQ(grid.CellBackColor(1, 1), -1);
  EXPECT_THROW(grid.CellText(3, 1), VbError);
  EXPECT_THROW(grid.CellText(1, 0), VbError);
  grid.Clear();
  EXPECT_EQ(grid.Rows(), 0);
  EXPECT_EQ(grid.Columns(), 3);
}

TEST_F(GridTest, DrawsCellBackgroundsAndNoneWhenCleared) {
  const QColor plain = drawnAt(2, 2);
  grid.setCellBackColor(2, 2, 0x00FFFF);  // yellow in the 0x00BBGGRR layout
  EXPECT_EQ(drawnAt(2, 2), QColor(255, 255, 0));
  grid.setRedraw(false);
  // A colour set while redrawing is off must still show once it is on again.
  grid.setCellBackColor(2, 2, 0x0000FF);
  grid.setRedraw(true);
  EXPECT_EQ(drawnAt(2, 2), QColor(255, 0, 0));
  grid.setCellBackColor(2, 2, -1);
  EXPECT_EQ(drawnAt(2, 2), plain);
}

TEST_F(GridTest, SelectionOfSeveralCellsAndTheCurrentCell) {
  grid.setSelectedCell(2, 2);
  EXPECT_EQ(grid.SelectedRow(), 2);
  EXPECT_EQ(grid.SelectedCol(), 2);
  grid.setCellSelected(1, 2, true);
  EXPECT_TRUE(grid.CellSelected(1, 2));
  EXPECT_TRUE(grid.CellSelected(2, 2));
  EXPECT_FALSE(grid.CellSelected(1, 1));
}

TEST_F(GridTest, RaisesEditRequestsAndEndsEdits) {
  grid.setSelectedCell(1, 2);
  grid.setFocus();
  QTest::keyClick(&grid, Qt::Key_A);
  ASSERT_TRUE(grid.isEditing());
  grid.EndEdit();
  EXPECT_FALSE(grid.isEditing());
  QTest::keyClick(&grid, Qt::Key_F2);
  grid.CancelEdit();
  // A cancelled request leaves no edit open; a click on a tick cell asks at once.
  grid.setSelectedCell(1, 3);
  QTest::keyClick(&grid, Qt::Key_F2);
  EXPECT_FALSE(grid.isEditing());
  const QRect tick = grid.cellBoundary(2, 1);
  // The click is sent to the viewport, so the viewport's offset inside the grid, headers included,
  // is taken off the cell's position.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                    tick.center() - grid.viewport()->geometry().topLeft());
  grid.CancelEdit();
  // EndEdit gives "ending" then "ended", CancelEdit only "ended", and the refused request on
  // column 3 neither. Key 97 is the typed lowercase "a"; F2 and the click report 0.
  EXPECT_EQ(events,
            (QStringList{"request 1,2 key 97", "ending 1,2", "ended 1,2", "request 1,2 key 0",
                         "ended 1,2", "request 1,3 key 0", "request 2,1 key 0", "ended 2,1"}));
}

TEST_F(GridTest, HeaderClickReportsTheColumn) {
  int clicked = 0;
  grid.onColumnClick = [&](int column) { clicked = column; };
  QHeaderView* header = grid.horizontalHeader();
  // Qt counts header sections from 0, so section 1 is the grid's column 2.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(1) + 10, header->height() / 2));
  EXPECT_EQ(clicked, 2);
}

}  // namespace
}  // namespace tarvo
