#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolTip>
#include <functional>
#include <vector>

#include "platform/forms/DoEvents.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/ListView.h"
#include "platform/forms/MouseHook.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/ScrollBar.h"
#include "platform/forms/Slider.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/Twips.h"
#include "platform/forms/UpDown.h"
#include "platform/forms/VbColor.h"
#include "platform/vb/VbError.h"

namespace tarvo {
namespace {

int errorNumber(const std::function<void()>& f) {
  try {
    f();
  } catch (const VbError& e) {
    return e.number();
  }
  return 0;
}

TEST(Twips, FifteenPerPixel) {
  EXPECT_EQ(twipsToPixels(1500), 100);
  EXPECT_EQ(twipsToPixels(22), 1);  // nearest pixel
  EXPECT_EQ(twipsToPixels(7), 0);
  EXPECT_EQ(pixelsToTwips(100), 1500);
}

TEST(VbColor, BgrValuesAndSystemColours) {
  EXPECT_EQ(toQColor(0x0000FF), QColor(255, 0, 0));
  EXPECT_EQ(toQColor(vbRgb(1, 2, 3)), QColor(1, 2, 3));
  EXPECT_EQ(fromQColor(QColor(0, 0, 255)), 0xFF0000u);
  QPalette p;
  p.setColor(QPalette::Button, QColor(10, 20, 30));
  p.setColor(QPalette::ButtonText, QColor(40, 50, 60));
  p.setColor(QPalette::Base, QColor(70, 80, 90));
  p.setColor(QPalette::Text, QColor(1, 1, 1));
  p.setColor(QPalette::Highlight, QColor(2, 2, 2));
  EXPECT_EQ(toQColor(vbButtonFace, p), QColor(10, 20, 30));
  EXPECT_EQ(toQColor(vbButtonText, p), QColor(40, 50, 60));
  EXPECT_EQ(toQColor(vbWindowBackground, p), QColor(70, 80, 90));
  EXPECT_EQ(toQColor(vbWindowText, p), QColor(1, 1, 1));
  EXPECT_EQ(toQColor(vbHighlight, p), QColor(2, 2, 2));
  EXPECT_EQ(translateColor(vbButtonFace),
            fromQColor(QApplication::palette().color(QPalette::Button)));
}

class ListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lv.ColumnHeaders().Add(0, "", "Title", 3000);
    lv.ColumnHeaders().Add(0, "", "Artist", 1500);
    lv.ColumnHeaders().Add(0, "len", "Length", -1, lvwColumnRight);
  }
  void add(const QString& title, const QString& artist, const QString& length) {
    ListItem* item = lv.ListItems().Add(title);
    item->setSubItems(1, artist);
    item->setSubItems(2, length);
  }
  QStringList column(int sub) {
    QStringList out;
    for (int i = 1; i <= lv.ListItems().Count(); ++i)
      out << (sub == 0 ? lv.ListItems()(i)->Text() : lv.ListItems()(i)->SubItems(sub));
    return out;
  }
  ListView lv{nullptr, "ListView1"};
};

TEST_F(ListViewTest, ColumnsAndItemsAreOneBased) {
  EXPECT_EQ(lv.objectName(), "ListView1");
  EXPECT_EQ(lv.ColumnHeaders().Count(), 3);
  EXPECT_EQ(lv.ColumnHeaders()(1).Text(), "Title");
  EXPECT_EQ(lv.ColumnHeaders()(3).Key(), "len");
  EXPECT_EQ(lv.ColumnHeaders()(1).Width(), 3000);
  EXPECT_EQ(lv.columnWidth(1), 100);
  EXPECT_EQ(lv.ColumnHeaders()(3).Width(), 1440);
  lv.ColumnHeaders()(2).setWidth(750);
  EXPECT_EQ(lv.columnWidth(1), 50);
  add("Song A", "Artist A", "3:10");
  add("Song B", "Artist B", "4:20");
  EXPECT_EQ(lv.ListItems().Count(), 2);
  ListItem* second = lv.ListItems()(2);
  EXPECT_EQ(second->Text(), "Song B");
  EXPECT_EQ(second->SubItems(1), "Artist B");
  EXPECT_EQ(second->text(2), "4:20");  // SubItems(2) is the third column
  EXPECT_EQ(second->Index(), 2);
  EXPECT_EQ(second->textAlignment(2) & Qt::AlignRight, Qt::AlignRight);
  EXPECT_EQ(errorNumber([&] { second->SubItems(3); }), 380);
  EXPECT_EQ(errorNumber([&] { second->setSubItems(0, "x"); }), 380);
  EXPECT_EQ(errorNumber([&] { lv.ListItems()(3); }), 35600);
  EXPECT_EQ(errorNumber([&] { lv.ListItems()(0); }), 35600);
  EXPECT_EQ(errorNumber([&] { lv.ColumnHeaders()(4); }), 35600);
  lv.ListItems().Remove(1);
  EXPECT_EQ(lv.ListItems()(1)->Text(), "Song B");
  EXPECT_EQ(second->Index(), 1);
}

// A row is one line high whatever line breaks its texts hold, also when it is the first row
// (every row takes the first row's height).
TEST_F(ListViewTest, RowsStayOneLineHighWithLineBreaksInTheirTexts) {
  add("Song A", "Artist A", "3:10");
  add("Song B", "Artist B", "4:20");
  const int plain = lv.visualItemRect(lv.ListItems()(2)).height();
  ASSERT_GT(plain, 0);
  lv.ListItems()(1)->setSubItems(1, "Artist A\r\nand friends\r\nlive");
  lv.doItemsLayout();
  for (int i = 1; i <= 2; ++i) EXPECT_EQ(lv.visualItemRect(lv.ListItems()(i)).height(), plain) << i;
}

// Where a cell's text is drawn follows its column's alignment, for rows added one by one and in
// a batch, also when the alignment changes after the rows are in; colours set on a row's columns
// are drawn too.
TEST_F(ListViewTest, CellsAreDrawnWithTheirColumnsAlignmentAndColours) {
  lv.resize(400, 120);
  lv.show();
  add("a", "b", "WWW");
  lv.ListItems().AddRows({lv.ListItems().NewRow({"c", "d", "WWW"})});
  // The first and last x, from the column's left edge, of the ink drawn in column 3 (96 pixels
  // wide) in a row's band.
  const auto inkOf = [&](int row) {
    lv.viewport()->repaint();
    const QImage image = lv.viewport()->grab().toImage();
    const QRect band = lv.visualItemRect(lv.ListItems()(row));
    const int left = lv.header()->sectionPosition(2);
    const int width = lv.header()->sectionSize(2);
    int first = -1, last = -1;
    for (int x = left + 1; x < left + width - 1; ++x)
      for (int y = band.top(); y <= band.bottom(); ++y)
        if (QColor(image.pixel(x, y)).lightness() < 128) {
          if (first < 0) first = x - left;
          last = x - left;
          break;
        }
    return std::pair{first, last};
  };
  for (int row = 1; row <= 2; ++row) {
    const auto [first, last] = inkOf(row);
    ASSERT_GE(first, 0) << row;
    EXPECT_GT(last, 96 - 12) << row;  // at the right edge
    EXPECT_GT(first, 96 / 2) << row;
  }
  lv.ColumnHeaders()(3).setAlignment(lvwColumnLeft);
  for (int row = 1; row <= 2; ++row) {
    const auto [first, last] = inkOf(row);
    ASSERT_GE(first, 0) << row;
    EXPECT_LT(first, 12) << row;  // at the left edge now
    EXPECT_LT(last, 96 / 2) << row;
  }
  ListItem* second = lv.ListItems()(2);
  ASSERT_EQ(second->columnCount(), 3);
  for (int c = 0; c < second->columnCount(); ++c) second->setForeground(c, QColor(255, 0, 0));
  lv.viewport()->repaint();
  const QImage image = lv.viewport()->grab().toImage();
  const QRect band = lv.visualItemRect(second);
  int red = 0;
  const int left = lv.header()->sectionPosition(2);
  for (int x = left; x < left + lv.header()->sectionSize(2); ++x)
    for (int y = band.top(); y <= band.bottom(); ++y) {
      const QColor colour(image.pixel(x, y));
      if (colour.red() > colour.green() + 60 && colour.red() > colour.blue() + 60) ++red;
    }
  EXPECT_GT(red, 0);
}

TEST_F(ListViewTest, KeysTagsSelectionAndChecks) {
  ListItem* a = lv.ListItems().Add(0, "k1", "one");
  ListItem* b = lv.ListItems().Add(1, "k2", "zero");  // inserted before "one"
  EXPECT_EQ(lv.ListItems()(1), b);
  EXPECT_EQ(lv.ListItems().Item("k1"), a);
  EXPECT_EQ(errorNumber([&] { lv.ListItems().Add(0, "k1", "dup"); }), 35602);
  EXPECT_EQ(errorNumber([&] { lv.ListItems().Item("nope"); }), 35601);
  a->setTag("C:/music/one.mp3");
  EXPECT_EQ(lv.ListItems().Item("k1")->Tag(), "C:/music/one.mp3");
  a->setSelected(true);
  EXPECT_TRUE(a->Selected());
  EXPECT_EQ(lv.SelectedItem(), a);
  b->setSelected(true);
  EXPECT_FALSE(a->Selected());
  a->setChecked(true);
  EXPECT_TRUE(a->Checked());
  int checks = 0;
  lv.onItemCheck = [&](ListItem*) { ++checks; };
  lv.setCheckboxes(true);
  EXPECT_EQ(a->checkState(0), Qt::Checked);
  b->setCheckState(0, Qt::Checked);  // as a click on the box does
  EXPECT_TRUE(b->Checked());
  EXPECT_EQ(checks, 1);
  lv.ListItems().Remove(a->Index());
  EXPECT_NO_THROW(lv.ListItems().Add(0, "k1", "again"));
  lv.ListItems().Clear();
  EXPECT_EQ(lv.ListItems().Count(), 0);
  EXPECT_NO_THROW(lv.ListItems().Add(0, "k2", "again"));
}

TEST_F(ListViewTest, SortingOnTextOrSubItem) {
  add("beta", "Zed", "1");
  add("Alpha", "amy", "2");
  add("gamma", "Bob", "3");
  lv.setSortKey(0);
  lv.setSorted(true);
  EXPECT_EQ(column(0), QStringList({"Alpha", "beta", "gamma"}));  // case-insensitive
  lv.setSortKey(1);
  lv.setSortOrder(lvwDescending);
  EXPECT_EQ(column(1), QStringList({"Zed", "Bob", "amy"}));
  // A sorted view places new rows in order.
  lv.setSortKey(0);
  lv.setSortOrder(lvwAscending);
  lv.ListItems().Add("Delta");
  EXPECT_EQ(column(0), QStringList({"Alpha", "beta", "Delta", "gamma"}));
  lv.setSortOrder(lvwDescending);
  lv.ListItems().Add("Charlie");
  EXPECT_EQ(column(0), QStringList({"gamma", "Delta", "Charlie", "beta", "Alpha"}));
}

// Rows added in one batch land where rows added one by one would: at the end of an unsorted
// view; in a sorted one after the rows that compare equal, keeping their batch order.
TEST_F(ListViewTest, BatchOfRowsTakesItsPlaces) {
  struct Case {
    bool sorted;
    int key;
    int order;
    QStringList expectedArtists;
  } cases[] = {
      {false, 0, lvwAscending, {"b", "d", "c", "a", "B", "D", "e"}},
      {true, 1, lvwAscending, {"a", "b", "B", "c", "d", "D", "e"}},
      {true, 1, lvwDescending, {"e", "d", "D", "c", "b", "B", "a"}},
      // the sort key past the last column sorts on the last one, as a header click does
      {true, 9, lvwAscending, {"a", "e", "b", "B", "d", "c", "D"}},
  };
  for (const Case& c : cases) {
    lv.ListItems().Clear();
    lv.setSorted(false);
    add("t1", "b", "3");
    add("t2", "d", "5");
    lv.setSortKey(c.key);
    lv.setSortOrder(c.order);
    lv.setSorted(c.sorted);
    QList<ListItem*> made;
    for (const QStringList& texts : QList<QStringList>{{"t3", "c", "6"},
                                                       {"t4", "a", "0"},
                                                       {"t5", "B", "3"},
                                                       {"t6", "D", "7"},
                                                       {"t7", "e", "1"}})
      made << lv.ListItems().NewRow(texts);
    lv.ListItems().AddRows(made);
    ASSERT_EQ(lv.ListItems().Count(), 7);
    EXPECT_EQ(made[1]->SubItems(1), "a");
    EXPECT_EQ(made[1]->SubItems(2), "0");
    EXPECT_EQ(made[1]->textAlignment(2), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(column(1), c.expectedArtists) << c.sorted << " " << c.key << " " << c.order;
  }
}

TEST(ListBox, ItemDataStaysWithItsRow) {
  ListBox list(nullptr, "List1");
  list.AddItem("first");
  list.setItemData(list.NewIndex(), 10);
  list.AddItem("second");
  list.setItemData(list.NewIndex(), 20);
  list.AddItem("zero", 0);
  list.setItemData(list.NewIndex(), 5);
  EXPECT_EQ(list.NewIndex(), 0);
  EXPECT_EQ(list.ListCount(), 3);
  EXPECT_EQ(list.List(0), "zero");
  EXPECT_EQ(list.ItemData(1), 10);
  EXPECT_EQ(list.ItemData(2), 20);
  list.RemoveItem(0);
  EXPECT_EQ(list.List(0), "first");
  EXPECT_EQ(list.ItemData(0), 10);
  EXPECT_EQ(list.List(5), "");
  EXPECT_EQ(errorNumber([&] { list.ItemData(2); }), 381);
  EXPECT_EQ(errorNumber([&] { list.RemoveItem(-1); }), 5);
  EXPECT_EQ(errorNumber([&] { list.setListIndex(2); }), 380);
}

TEST(ListBox, ListIndexSelectionAndSorting) {
  ListBox list;
  int clicks = 0;
  list.onClick = [&] { ++clicks; };
  EXPECT_EQ(list.ListIndex(), -1);
  list.AddItem("a");
  list.AddItem("b");
  EXPECT_EQ(list.ListIndex(), -1);
  list.setListIndex(1);
  EXPECT_EQ(list.ListIndex(), 1);
  EXPECT_TRUE(list.Selected(1));
  EXPECT_EQ(clicks, 1);
  list.setListIndex(-1);
  EXPECT_EQ(list.ListIndex(), -1);
  EXPECT_FALSE(list.Selected(1));

  ListBox sorted;
  sorted.setSorted(true);
  for (QString s : {"pear", "Apple", "banana"}) {
    sorted.AddItem(s);
    sorted.setItemData(sorted.NewIndex(), int(s.size()));
  }
  EXPECT_EQ(sorted.List(0), "Apple");
  EXPECT_EQ(sorted.List(1), "banana");
  EXPECT_EQ(sorted.List(2), "pear");
  EXPECT_EQ(sorted.ItemData(2), 4);

  ListBox multi;
  multi.setMultiSelect(2);
  for (QString s : {"x", "y", "z"}) multi.AddItem(s);
  multi.setSelected(0, true);
  multi.setSelected(2, true);
  EXPECT_TRUE(multi.Selected(0));
  EXPECT_FALSE(multi.Selected(1));
  EXPECT_EQ(multi.SelCount(), 2);
}

// What a Click handler sees of the list: "row:selected", with the rows selected at the time.
QString clickView(const ListBox& list) {
  QString out = QString::number(list.ListIndex());
  if (list.ListIndex() >= 0) out += list.Selected(list.ListIndex()) ? ":sel" : ":unsel";
  QStringList selected;
  for (int i = 0; i < list.ListCount(); ++i)
    if (list.Selected(i)) selected << QString::number(i);
  return out + " [" + selected.join(',') + "]";
}

void clickRow(ListBox& list, int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QTest::mouseClick(list.viewport(), Qt::LeftButton, mods,
                    list.visualItemRect(list.item(row)).center());
}

// The Click of a mouse click or a key runs once the list has the clicked row current and
// selected (toggled with MultiSelect 1; as Ctrl says with 2), as the original control did.
TEST(ListBox, ClickRunsAfterTheClickedRowIsCurrentAndSelected) {
  const struct {
    int multiSelect;
    std::function<void(ListBox&)> act;
    QStringList seen;
  } cases[] = {
      {0, [](ListBox& l) { clickRow(l, 1); }, {"1:sel [1]"}},
      {0,
       [](ListBox& l) {
         clickRow(l, 0);
         QTest::keyClick(l.viewport(), Qt::Key_Down);
         clickRow(l, 2);
       },
       {"0:sel [0]", "1:sel [1]", "2:sel [2]"}},
      {1,
       [](ListBox& l) {
         clickRow(l, 1);
         clickRow(l, 2);
         clickRow(l, 1);  // toggled off, still a Click
       },
       {"1:sel [1]", "2:sel [1,2]", "1:unsel [2]"}},
      {2,
       [](ListBox& l) {
         clickRow(l, 0);
         clickRow(l, 2, Qt::ControlModifier);
       },
       {"0:sel [0]", "2:sel [0,2]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seen.join(" | ").toStdString());
    ListBox list(nullptr, "List1");
    list.setMultiSelect(c.multiSelect);
    for (QString s : {"Pop", "Rock", "Jazz"}) list.AddItem(s);
    list.resize(200, 150);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QStringList seen;
    list.onClick = [&] { seen << clickView(list); };
    c.act(list);
    EXPECT_EQ(seen, c.seen);
  }
}

// A list whose press handling takes the choice back when the chosen row is pressed again, as the
// console's browser lists do.
class TakeBackList : public ListBox {
 public:
  using ListBox::ListBox;
  bool takeBack = false;

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    ListBox::mousePressEvent(e);
    if (takeBack) setListIndex(-1);
  }
};

// A click on the selected row leaves it selected and current; when the press's handling cleared
// the choice, the release selects nothing behind it: no row is selected that is not current.
TEST(ListBox, APressOnTheSelectedRowLeavesTheSelectionToItsHandling) {
  TakeBackList list(nullptr, "List1");
  for (QString s : {"Pop", "Rock", "Jazz"}) list.AddItem(s);
  list.resize(200, 150);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  clickRow(list, 1);
  clickRow(list, 1);
  EXPECT_EQ(clickView(list), "1:sel [1]");
  list.takeBack = true;
  clickRow(list, 1);
  EXPECT_EQ(clickView(list), "-1 []");
  EXPECT_EQ(list.SelCount(), 0);
}

TEST_F(ListViewTest, ItemClickComesWithTheRowSelectedForTheMouseAndForKeys) {
  for (QString s : {"a", "b", "c"}) add(s, "x", "1:00");
  lv.resize(400, 200);
  lv.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&lv));
  QStringList seen;
  lv.onItemClick = [&](ListItem* item) {
    seen << item->Text() + (item->Selected() ? ":sel" : ":unsel") +
                (lv.SelectedItem() == item ? " current" : "");
  };
  QTest::mouseClick(lv.viewport(), Qt::LeftButton, {},
                    lv.visualItemRect(lv.ListItems()(2)).center());
  QTest::keyClick(lv.viewport(), Qt::Key_Down);
  QTest::keyClick(lv.viewport(), Qt::Key_Down);  // at the end: no move, no ItemClick
  EXPECT_EQ(seen, (QStringList{"b:sel current", "c:sel current"}));
}

TEST(Slider, ChangeFiresOncePerChangeAndScrollWhileDragging) {
  Slider s(nullptr, "Slider1");
  s.setMin(0);
  s.setMax(100);
  int changes = 0, scrolls = 0;
  s.onChange = [&] { ++changes; };
  s.onScroll = [&] { ++scrolls; };
  s.setValue(40);
  EXPECT_EQ(changes, 1);
  s.setValue(40);  // same value: nothing
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(errorNumber([&] { s.setValue(101); }), 380);
  EXPECT_EQ(s.Value(), 40);
  // A drag of the thumb: Scroll on each move, Change once at the end.
  s.setSliderDown(true);
  s.setSliderPosition(45);
  s.setSliderPosition(50);
  s.setSliderDown(false);
  EXPECT_EQ(scrolls, 2);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(s.Value(), 50);
  // A drag that ends where it began changes nothing.
  s.setSliderDown(true);
  s.setSliderPosition(60);
  s.setSliderPosition(50);
  s.setSliderDown(false);
  EXPECT_EQ(changes, 2);
  s.setSmallChange(2);
  s.setLargeChange(10);
  s.setOrientation(sldVertical);
  EXPECT_EQ(s.Orientation(), sldVertical);
  EXPECT_TRUE(s.invertedAppearance());  // Min at the top
}

TEST(UpDown, StepsFireChangeThenTheirClickAlsoAtAnEnd) {
  UpDown u(nullptr, "UpDown1");
  EXPECT_EQ(u.Min(), 0);
  EXPECT_EQ(u.Max(), 10);
  EXPECT_EQ(u.Value(), 0);
  std::vector<QString> seen;
  u.onChange = [&] { seen.push_back("change " + QString::number(u.Value())); };
  u.onUpClick = [&] { seen.push_back("up"); };
  u.onDownClick = [&] { seen.push_back("down"); };
  u.setMin(-1);
  u.setMax(2);
  u.setValue(1);
  u.click(true);
  u.click(true);  // at Max: no change, the click still reaches its handler
  u.click(false);
  u.setValue(99);  // kept inside the range
  QTest::keyClick(&u, Qt::Key_Down);
  EXPECT_EQ(seen, (std::vector<QString>{"change 1", "change 2", "up", "up", "change 1", "down",
                                        "change 2", "change 1", "down"}));
  // Wrap carries a step past an end to the other end.
  u.setWrap(true);
  u.setValue(2);
  seen.clear();
  u.click(true);
  EXPECT_EQ(u.Value(), -1);
  EXPECT_EQ(seen, (std::vector<QString>{"change -1", "up"}));
  u.setIncrement(2);
  EXPECT_EQ(u.Increment(), 2);
}

TEST(ScrollBar, TrackClicksChangeAndADragScrollsThenChangesOnce) {
  ScrollBar bar(Qt::Vertical, nullptr, "VScroll1");
  bar.setMin(0);
  bar.setMax(255);
  bar.setLargeChange(16);
  std::vector<std::pair<char, int>> events;
  bar.onChange = [&] { events.push_back({'c', bar.Value()}); };
  bar.onScroll = [&] { events.push_back({'s', bar.Value()}); };
  bar.triggerAction(QAbstractSlider::SliderPageStepAdd);  // a click on the track below the thumb
  bar.setSliderDown(true);
  bar.setSliderPosition(40);
  bar.setSliderPosition(41);
  bar.setSliderDown(false);
  EXPECT_EQ(events,
            (std::vector<std::pair<char, int>>{{'c', 16}, {'s', 40}, {'s', 41}, {'c', 41}}));
  EXPECT_EQ(errorNumber([&] { bar.setValue(256); }), 380);
  EXPECT_EQ(bar.Value(), 41);
}

TEST(PictureBox, DrawingSurvivesRepaintsAndGrowing) {
  PictureBox pic(nullptr, "Picture1");
  pic.resize(60, 40);
  pic.setBackColor(vbWhite);
  EXPECT_EQ(pic.ScaleWidth(), 60);
  EXPECT_EQ(pic.ScaleHeight(), 40);
  pic.Line(10, 10, 19, 19, vbRed, LineShape::BoxFilled);
  pic.PSet(30, 5, vbBlue);
  pic.setForeColor(vbBlack);
  pic.setCurrentX(2);
  pic.setCurrentY(22);
  pic.Print("Hi");
  EXPECT_EQ(pic.CurrentX(), 0);
  EXPECT_GT(pic.CurrentY(), 22);
  pic.show();
  pic.repaint();
  DoEvents();
  const QImage screen = pic.grab().toImage();
  EXPECT_EQ(QColor(screen.pixel(15, 15)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(screen.pixel(30, 5)), QColor(0, 0, 255));
  EXPECT_EQ(QColor(screen.pixel(50, 35)), QColor(255, 255, 255));
  EXPECT_EQ(pic.Point(19, 19), int64_t(vbRed));
  EXPECT_EQ(pic.Point(20, 20), int64_t(vbWhite));
  EXPECT_EQ(pic.Point(60, 0), -1);
  bool textDrawn = false;
  for (int y = 22; y < 40 && !textDrawn; ++y)
    for (int x = 2; x < 30; ++x)
      if (pic.image().pixelColor(x, y).lightness() < 160) textDrawn = true;
  EXPECT_TRUE(textDrawn);

  pic.hide();
  pic.resize(80, 50);
  pic.show();
  pic.repaint();
  EXPECT_EQ(pic.Point(15, 15), int64_t(vbRed));
  EXPECT_EQ(pic.Point(70, 45), int64_t(vbWhite));
  EXPECT_EQ(QColor(pic.grab().toImage().pixel(15, 15)), QColor(255, 0, 0));

  pic.Cls();
  EXPECT_EQ(pic.Point(15, 15), int64_t(vbWhite));
  EXPECT_EQ(pic.CurrentY(), 0);
}

TEST(PictureBox, BoxOutlineUsesFillStyle) {
  PictureBox pic;
  pic.resize(30, 30);
  pic.setBackColor(vbWhite);
  pic.Line(5, 5, 20, 20, vbGreen, LineShape::Box);
  EXPECT_EQ(pic.Point(5, 12), int64_t(vbGreen));
  EXPECT_EQ(pic.Point(12, 12), int64_t(vbWhite));  // transparent fill
  pic.setFillStyle(vbFSSolid);
  pic.setFillColor(vbRed);
  pic.Line(5, 5, 20, 20, vbGreen, LineShape::Box);
  EXPECT_EQ(pic.Point(12, 12), int64_t(vbRed));
}

TEST(StdControls, ValuesAndClicks) {
  CheckBox check(nullptr, "Check1");
  int clicks = 0;
  check.onClick = [&] { ++clicks; };
  check.setValue(vbChecked);
  EXPECT_EQ(check.Value(), vbChecked);
  EXPECT_EQ(clicks, 1);
  check.click();
  EXPECT_EQ(check.Value(), vbUnchecked);
  EXPECT_EQ(clicks, 2);

  ComboBox combo(nullptr, "Combo1", vbComboDropdownList);
  int comboClicks = 0;
  combo.onClick = [&] { ++comboClicks; };
  combo.AddItem("one");
  combo.AddItem("two");
  combo.setItemData(1, 7);
  EXPECT_EQ(combo.ListIndex(), -1);  // adding chooses nothing
  EXPECT_EQ(comboClicks, 0);
  combo.setText("TWO");
  EXPECT_EQ(combo.ListIndex(), 1);
  EXPECT_EQ(combo.ItemData(combo.ListIndex()), 7);
  EXPECT_EQ(comboClicks, 1);
  EXPECT_EQ(errorNumber([&] { combo.setText("three"); }), 380);

  QWidget parent;
  OptionButton o1(&parent, "Option1"), o2(&parent, "Option2");
  int optionClicks = 0;
  o2.onClick = [&] { ++optionClicks; };
  o1.setValue(true);
  o2.setValue(true);
  EXPECT_FALSE(o1.Value());
  EXPECT_EQ(optionClicks, 1);

  TextBox text(nullptr, "Text1");
  int changes = 0;
  text.onChange = [&] { ++changes; };
  text.setText("hello world");
  text.setSelStart(6);
  text.setSelLength(5);
  EXPECT_EQ(text.SelText(), "world");
  EXPECT_EQ(changes, 1);
  TextBox memo(nullptr, "Text2", true);
  memo.setText("a\nb");
  EXPECT_TRUE(memo.MultiLine());
  EXPECT_EQ(memo.Text(), "a\nb");

  Label label(nullptr, "Label1");
  label.setBackColor(vbRed);
  EXPECT_EQ(label.BackColor(), uint32_t(vbRed));
  EXPECT_EQ(label.palette().color(QPalette::Window), QColor(255, 0, 0));
}

// A box offering a default (a name to replace) selects it as it takes the focus, so what the user
// types replaces it; text the user typed there is edited in place.
TEST(TextBox, TypingReplacesTheDefaultItOffersWhereverTheFocusCameFrom) {
  QWidget window;
  window.resize(400, 100);
  auto* box = new TextBox(&window, "Text1");  // first in the tab order
  box->setGeometry(10, 10, 300, 24);
  box->setSelectsDefault(true);
  auto* other = new TextBox(&window, "Text2");
  other->setGeometry(10, 50, 300, 24);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &window; }, 5000));
  QLineEdit* line = box->lineEdit();
  const QPoint end = line->rect().center() + QPoint(100, 0);  // past the end of the text
  const struct {
    const char* name;
    std::function<void()> focus;
  } ways[] = {
      {"a click in the box", [&] { QTest::mouseClick(line, Qt::LeftButton, {}, end); }},
      {"a click in the box, twice",
       [&] {
         QTest::mouseClick(line, Qt::LeftButton, {}, end);
         QTest::mouseClick(other->lineEdit(), Qt::LeftButton);
         QTest::mouseClick(line, Qt::LeftButton, {}, end);
       }},
      {"Tab", [&] { QTest::keyClick(other->lineEdit(), Qt::Key_Backtab, Qt::ShiftModifier); }},
      {"the program", [&] { box->SetFocus(); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    QTest::mouseClick(other->lineEdit(), Qt::LeftButton);
    ASSERT_TRUE(other->lineEdit()->hasFocus());
    box->setText("(No Name)");
    way.focus();
    ASSERT_TRUE(line->hasFocus());
    QTest::keyClicks(line, "Dinner Set");
    EXPECT_EQ(box->Text(), "Dinner Set");
  }
  // The box had the focus when the default came: the first click selects it, the next one places
  // the cursor to edit it.
  box->SetFocus();
  box->setText("Old Song.mp3");
  QTest::mouseClick(line, Qt::LeftButton, {}, end);
  QTest::keyClicks(line, "New Song");
  EXPECT_EQ(box->Text(), "New Song");
  box->setText("Slow Waltz");
  QTest::mouseClick(line, Qt::LeftButton, {}, end);
  QTest::mouseClick(line, Qt::LeftButton, {}, end);
  QTest::keyClicks(line, " Live");
  EXPECT_EQ(box->Text(), "Slow Waltz Live");
  // What the user typed stays: a click places the cursor, and a drag selects a part.
  QTest::mouseClick(other->lineEdit(), Qt::LeftButton);
  QTest::mouseClick(line, Qt::LeftButton, {}, end);
  QTest::keyClicks(line, " Now");
  EXPECT_EQ(box->Text(), "Slow Waltz Live Now");
  box->setText("Slow Waltz");
  QTest::mouseClick(other->lineEdit(), Qt::LeftButton);
  const int waltz = line->fontMetrics().horizontalAdvance("Slow Wa");
  QTest::mousePress(line, Qt::LeftButton, {}, QPoint(waltz, line->height() / 2));
  QTest::mouseMove(line, end);
  QTest::mouseRelease(line, Qt::LeftButton, {}, end);
  EXPECT_TRUE(line->hasSelectedText());
  EXPECT_NE(line->selectedText(), "Slow Waltz");
}

// A name wider than its label is shortened with "\u2026" where the least is lost, and the label
// draws the shortened text (nothing cut mid-letter) and shows the whole name in its tool tip.
TEST(Label, ANameThatDoesNotFitIsShortenedAndShowsWholeInItsToolTip) {
  QWidget window;
  window.resize(400, 100);
  auto* label = new Label(&window, "Label1");
  label->setGeometry(10, 10, 160, 24);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QFontMetrics fm(label->font());
  const int width = label->contentsRect().width();
  const QString ellipsis(QChar(0x2026));
  const QString title = QStringLiteral(" - Song Title");
  const QString longArtist = QStringLiteral("The Extraordinarily Long Named Orchestra");

  struct Case {
    const char* name;
    ElideMode mode;
    QString text;
    std::function<void(const QString& shown)> check;
  };
  const Case cases[] = {
      {"a name that fits stays whole", ElideMode::ArtistFirst, QStringLiteral("Abba - Waterloo"),
       [](const QString& shown) { EXPECT_EQ(shown, "Abba - Waterloo"); }},
      {"the artist gives way to the title", ElideMode::ArtistFirst, longArtist + title,
       [&](const QString& shown) {
         EXPECT_TRUE(shown.endsWith(ellipsis + title)) << shown.toStdString();
         EXPECT_TRUE(shown.startsWith(QStringLiteral("The Ex"))) << shown.toStdString();
       }},
      {"a title too long even alone is cut at its end", ElideMode::ArtistFirst,
       QStringLiteral("Band - A Title So Long That It Cannot Fit Here At All"),
       [&](const QString& shown) {
         EXPECT_TRUE(shown.startsWith(ellipsis + QStringLiteral(" - A Title So")))
             << shown.toStdString();
         EXPECT_TRUE(shown.endsWith(ellipsis)) << shown.toStdString();
       }},
      {"a heading is cut at its end", ElideMode::End, longArtist.toUpper(),
       [&](const QString& shown) {
         EXPECT_TRUE(shown.startsWith(QStringLiteral("THE EXTRA"))) << shown.toStdString();
         EXPECT_TRUE(shown.endsWith(ellipsis)) << shown.toStdString();
       }},
      {"a name without a separator is cut at its end", ElideMode::ArtistFirst, longArtist,
       [&](const QString& shown) { EXPECT_TRUE(shown.endsWith(ellipsis)) << shown.toStdString(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    label->setElide(c.mode);
    label->setCaption(c.text);
    const QString shown = label->shownText();
    c.check(shown);
    EXPECT_LE(fm.horizontalAdvance(shown), width);
    EXPECT_EQ(label->Caption(), c.text);  // the program still reads the whole name
    // What is drawn is the shortened text, drawn as it stands.
    const QImage drawn = label->grab().toImage();
    label->setElide(ElideMode::None);
    label->setCaption(shown);
    EXPECT_EQ(drawn, label->grab().toImage());
    label->setElide(c.mode);
    label->setCaption(c.text);
    // Its tool tip names it whole, only when it was shortened.
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), label->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(label, &help);
    EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(),
              shown == c.text ? QString() : c.text);
  }
  // A tool tip of the program's own stays.
  label->setToolTip(QStringLiteral("Deck title"));
  QToolTip::hideText();
  QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), label->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(label, &help);
  EXPECT_EQ(QToolTip::text(), "Deck title");
  QToolTip::hideText();
  // Without shortening a label cuts off what does not fit, as before.
  label->setElide(ElideMode::None);
  EXPECT_EQ(label->shownText(), longArtist);
}

// A hook on a part of a control (a text box's editor), driven through the window as the window
// system drives it: its handlers fire while the control takes input, and never while the control,
// its panel or its window is disabled, though the events still reach the widget.
TEST(MouseHook, HandlersFireOnlyWhileTheControlTakesInput) {
  QWidget window;
  window.resize(300, 200);
  auto* panel = new QWidget(&window);
  panel->setGeometry(10, 10, 280, 100);
  auto* text = new TextBox(panel, "Text1");
  text->setGeometry(10, 10, 200, 30);
  QWidget* editor = text->lineEdit();
  QStringList seen;
  auto* hook = new MouseHook(text, editor);
  hook->onMouseMove = [&] { seen << "move"; };
  hook->onMouseUp = [&] { seen << "up"; };
  hook->onDblClick = [&] { seen << "dbl"; };
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  int reached = 0;
  struct Counter : QObject {
    int& n;
    explicit Counter(int& count) : n(count) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::MouseButtonRelease) ++n;
      return false;
    }
  } counter(reached);
  editor->installEventFilter(&counter);

  QWidget* const off[] = {nullptr, text, panel, &window};
  const QPoint at = editor->mapTo(&window, editor->rect().center());
  for (QWidget* disabled : off) {
    SCOPED_TRACE(disabled ? disabled->metaObject()->className() : "all enabled");
    if (disabled) disabled->setEnabled(false);
    seen.clear();
    reached = 0;
    QTest::mouseMove(window.windowHandle(), at + QPoint(1, 0));
    QTest::mouseMove(window.windowHandle(), at);
    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, at);
    QTest::mouseMove(window.windowHandle(), QPoint(295, 195));  // away, for the next round
    EXPECT_GT(reached, 0);
    if (disabled) {
      EXPECT_EQ(seen.join(' ').toStdString(), "");
      EXPECT_FALSE(takesInput(text));
    } else {
      EXPECT_TRUE(seen.contains("move"));
      EXPECT_TRUE(seen.contains("up"));
      EXPECT_EQ(seen.count("dbl"), 1);
      EXPECT_TRUE(takesInput(text));
    }
    if (disabled) disabled->setEnabled(true);
  }
}

}  // namespace
}  // namespace tarvo
