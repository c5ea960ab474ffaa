#include "console_ui/Dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "app/ToolForms.h"
#include "app/WindowSettings.h"
#include "app/basHandleError.h"
#include "app/globals.h"
#include "console/PlayQueue.h"
#include "console/frmCons.h"
#include "console_ui/TrackSearch.h"
#include "library/TrackHolders.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/ColumnFit.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/Twips.h"
#include "platform/settings/Settings.h"
#include "platform/vb/ErrorText.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

const QString kSearch = QStringLiteral("SEARCH");
const QString kCancel = QStringLiteral("CANCEL");
const QString kSelectAll = QStringLiteral("Select All");
const QString kClearAll = QStringLiteral("Clear All");
const QString kRequestTip = QStringLiteral("Opens The Request Dialog !");
const QString kRequestForm = QStringLiteral("FrmRequest");
const QString kGroupQuestion = QStringLiteral("You Can't Add Std Tracks To A Group Playlist !");

// The item data role of a result row that holds the row's track id.
constexpr int kTrackIdRole = Qt::UserRole + 1;
// The result column "mref": the track id as text.
constexpr int kPathColumn = 7;
constexpr int kMrefColumn = 8;

int gYieldIntervalMs = 10;
std::function<void(int)> gRowProbe;

// The tracks the walk tests between two looks at the clock (a look costs about as much as
// testing a track).
constexpr int kWalkStep = 512;
// The rows made between two looks at the clock.
constexpr size_t kRowStep = 64;
// The rows of the last search deleted between two looks at the clock.
constexpr qsizetype kRowDeleteStep = 512;

// The keys of the on-screen keyboard, row by row: the key's index and its width in twips.
struct KeyPlace {
  int index;
  int width;
};
constexpr int kKeyLeft = 660, kKeyHeight = 300, kDigitLeft = 4050, kKey = 315;
const std::vector<KeyPlace> kKeyRows[3] = {
    {{17, kKey},
     {23, kKey},
     {5, kKey},
     {18, kKey},
     {20, kKey},
     {25, kKey},
     {21, kKey},
     {9, kKey},
     {15, kKey},
     {16, kKey},
     {0, 0},
     {34, kKey},
     {35, kKey},
     {36, kKey}},
    {{1, 375},
     {19, kKey},
     {4, kKey},
     {6, kKey},
     {7, kKey},
     {8, kKey},
     {10, kKey},
     {11, kKey},
     {12, kKey},
     {0, 0},
     {38, kKey},
     {32, kKey},
     {33, kKey}},
    {{28, kKey},
     {24, kKey},
     {3, 375},
     {22, kKey},
     {2, kKey},
     {14, kKey},
     {13, kKey},
     {27, 495},
     {26, kKey},
     {37, kKey},
     {29, kKey},
     {30, kKey},
     {31, kKey}},
};

// Where the dialog was left, when it is a place on a screen.
QPoint storedPlace() {
  const QString x = GetSetting(QStringLiteral("Startup"), QStringLiteral("SearchPosx"), "0");
  const QString y = GetSetting(QStringLiteral("Startup"), QStringLiteral("SearchPosy"), "0");
  if (!IsNumeric(x) || !IsNumeric(y)) return {};
  const double left = CDbl(x), top = CDbl(y);
  if (std::abs(left) > 1e7 || std::abs(top) > 1e7) return {};
  const QPoint twips(int(std::lround(left)), int(std::lround(top)));
  const QPoint pixels(twipsToPixels(twips.x()), twipsToPixels(twips.y()));
  return QGuiApplication::screenAt(pixels) ? twips : QPoint();
}

}  // namespace

QString SearchKeyCaption(int index) {
  if (index >= 1 && index <= 25) return QString(QChar(u'A' + (index - 1)));
  switch (index) {
    case 26:
      return QStringLiteral(".");
    case 28:
      return QStringLiteral("Z");
    case 37:
      return QStringLiteral("0");
    case 38:
      return QStringLiteral("4");
    default:
      break;
  }
  if (index >= 29 && index <= 31) return QString::number(index - 28);  // 1, 2, 3
  if (index >= 32 && index <= 36) return QString::number(index - 27);  // 5 to 9
  return QString();
}

void Dialog::setYieldIntervalMs(int ms) { gYieldIntervalMs = std::max(0, ms); }

void Dialog::setRowProbe(std::function<void(int id)> probe) { gRowProbe = std::move(probe); }

Dialog::Dialog() {
  setObjectName(QStringLiteral("Dialog"));
  setCaption(QStringLiteral("Track Search"));
  buildControls();
}

Dialog::~Dialog() {
  qDeleteAll(oldRows_);
  clearRequestSource(this);
}

void Dialog::buildControls() {
  resize(twipsToPixels(10800), twipsToPixels(7515));
  QFont small = font();
  small.setPointSizeF(7);
  auto label = [this](const char* name, const char* caption, double l, double t, double w) {
    auto* x = new Label(this, QString::fromLatin1(name));
    x->setCaption(QString::fromLatin1(caption));
    setTwipsGeometry(x, l, t, w, 225);
    return x;
  };
  auto textBox = [this](const char* name, double l, double t, double w) {
    auto* x = new TextBox(this, QString::fromLatin1(name));
    x->setBackColor(vbRgb(192, 255, 255));  // light cyan
    setTwipsGeometry(x, l, t, w, 315);
    x->lineEdit()->installEventFilter(this);
    return x;
  };
  auto button = [this](const char* name, const QString& caption, double l, double t, double w,
                       double h) {
    auto* b = new CommandButton(this, QString::fromLatin1(name));
    b->setCaption(caption);
    setTwipsGeometry(b, l, t, w, h);
    return b;
  };

  // The on-screen keyboard, with the backspace key left of it.
  for (int row = 0; row < 3; ++row) {
    double left = kKeyLeft;
    for (const KeyPlace& k : kKeyRows[row]) {
      if (k.index == 0) {  // the gap before the digits
        left = kDigitLeft;
        continue;
      }
      CommandButton* key =
          button("", SearchKeyCaption(k.index), left, 300 + row * kKeyHeight, k.width, kKeyHeight);
      key->setObjectName(QStringLiteral("Command1(%1)").arg(k.index));
      key->setFont(small);
      key->onClick = [this, index = k.index] { Command1_Click(index); };
      Command1[size_t(k.index)] = key;
      left += k.width;
    }
  }
  Command3 = button("Command3", QStringLiteral("\u2190"), 90, 600, 495, kKeyHeight);
  Command3->onClick = [this] { Command3_Click(); };

  // The criteria.
  Label1 = label("Label1", "Search String", 5300, 120, 3000);
  Text1 = textBox("Text1", 5300, 345, 5300);
  Label6 = label("Label6", "And / Or Year", 5300, 735, 1500);
  Text4 = textBox("Text4", 5300, 960, 1500);
  Label8 = label("Label8", "Hi Pos.", 6950, 735, 1500);
  Text2 = textBox("Text2", 6950, 960, 1500);
  Label7 = label("Label7", "BPM", 8600, 735, 1500);
  Text3 = textBox("Text3", 8600, 960, 1500);

  Label5 = label("Label5", "Search For", 120, 1380, 2000);
  Picture2 = new PictureBox(this, QStringLiteral("Picture2"));
  setTwipsGeometry(Picture2, 120, 1605, 3900, 855);
  auto option = [](QWidget* box, const char* name, const char* caption, double l, double t,
                   double w) {
    auto* o = new OptionButton(box, QString::fromLatin1(name));
    o->setCaption(QString::fromLatin1(caption));
    setTwipsGeometry(o, l, t, w, 285);
    return o;
  };
  Option1 = option(Picture2, "Option1", "A Track Title", 60, 90, 1850);
  Option2 = option(Picture2, "Option2", "An Artist Name", 1950, 90, 1850);
  Option3 = option(Picture2, "Option3", "An Album Name", 60, 480, 1850);
  Option6 = option(Picture2, "Option6", "A Genre Name", 1950, 480, 1850);
  Option1->setValue(true);
  Label4 = label("Label4", "Containing", 4140, 1380, 2000);
  Picture1 = new PictureBox(this, QStringLiteral("Picture1"));
  setTwipsGeometry(Picture1, 4140, 1605, 3000, 855);
  Option4 = option(Picture1, "Option4", "Any Part", 60, 90, 2850);
  Option5 = option(Picture1, "Option5", "The Whole Search String", 60, 480, 2850);
  Option4->setValue(true);
  Check1 = new CheckBox(this, QStringLiteral("Check1"));
  Check1->setCaption(QStringLiteral("Display By Track Title - Artist"));
  setTwipsGeometry(Check1, 7260, 1605, 3400, 285);
  Check1->onClick = [this] { Check1_Click(); };

  OKButton = button("OKButton", kSearch, 7260, 1980, 1600, 480);
  OKButton->setDefault(true);
  OKButton->onClick = [this] { OKButton_Click(); };
  Command2 = button("Command2", QStringLiteral("Exit"), 8980, 1980, 1600, 480);
  Command2->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  Command2->onClick = [this] { Command2_Click(); };

  // The results.
  Label2 = label("Label2", "Search Results", 120, 2640, 6000);
  CmdAdd = button("CmdAdd", QStringLiteral("Add To Queue"), 6300, 2580, 1400, 330);
  CmdAdd->onClick = [this] { CmdAdd_Click(); };
  Command5 = button("Command5", QStringLiteral("Add As Request"), 7760, 2580, 1500, 330);
  Command5->setToolTipText(kRequestTip);
  Command5->onClick = [this] { Command5_Click(); };
  Command4 = button("Command4", kSelectAll, 9320, 2580, 1300, 330);
  Command4->onClick = [this] { Command4_Click(); };
  ListView1 = new ListView(this, QStringLiteral("ListView1"));
  setTwipsGeometry(ListView1, 120, 2970, 10560, 4200);
  ListView1->setMultiSelect(true);
  ListView1->setFullRowSelect(true);
  ListView1->setFont(QFont(QStringLiteral("Arial"), 8));
  ListView1->setToolTipText(QStringLiteral("Double Click To Add To Queue"));
  struct Column {
    const char* header;
    double width;
    int alignment;
  };
  const Column columns[] = {{"Track", 6175, lvwColumnLeft},  {"Artist", 2822, lvwColumnLeft},
                            {"Album", 2823, lvwColumnLeft},  {"Genre", 2822, lvwColumnLeft},
                            {"Date", 1587, lvwColumnCenter}, {"Hi ", 707, lvwColumnCenter},
                            {"BPM", 883, lvwColumnCenter},   {"path", 0, lvwColumnLeft},
                            {"mref", 0, lvwColumnLeft}};
  for (const Column& c : columns)
    ListView1->ColumnHeaders().Add(0, QString(), QString::fromLatin1(c.header), c.width,
                                   c.alignment);
  fitColumnsToList(ListView1, {}, {{4, libraryDateSamples()}});  // every heading in view
  ListView1->onColumnClick = [this](int column) { ListView1_ColumnClick(column); };
  ListView1->onDblClick = [this] { ListView1_DblClick(); };
  Label3 = label("Label3", "", 120, 7230, 3000);

  Timer1 = new VbTimer(this, QStringLiteral("Timer1"));
  Timer1->setInterval(2000);
  Timer1->setHandler([this] { Timer1_Timer(); });
}

void Dialog::Form_Load() {
  const QPoint place = storedPlace();
  Move(place.x(), place.y());
  if (!playQueue && isLoaded<frmCons>()) {
    frmCons& c = form<frmCons>();
    playQueue = c.Queue.get();
    console = &c;
    consoleTrackList = c.findChild<QWidget*>(QStringLiteral("ListView1"));
  }
  // The result list takes the colours of the play queue's list.
  if (playQueue) ListView1->setPalette(playQueue->ListView2().palette());
  enableLauncher(Command5, kRequestForm);
  DisplayOrder = 0;
}

void Dialog::Form_Activate() {
  if (Text1->Text().isEmpty() && Text2->Text().isEmpty() && Text3->Text().isEmpty() &&
      Text4->Text().isEmpty()) {
    Text1->SetFocus();
    TargetBox = Text1;
  } else {
    ListView1->SetFocus();
    TargetBox = nullptr;
  }
}

void Dialog::Form_Unload(int&) {
  StopSearch = true;  // a walk still running ends at its next yield
  SaveWindowSettings(QStringLiteral("Track Search"), QStringLiteral("Startup"),
                     {{QStringLiteral("SearchPosx"), QString::number(Left())},
                      {QStringLiteral("SearchPosy"), QString::number(Top())}});
  Timer1->setEnabled(false);
  if (console) console->setEnabled(true);
  if (consoleTrackList && consoleTrackList->isVisible()) consoleTrackList->setFocus();
  clearRequestSource(this);
  ToolFormClosed(*this);
}

// ---- The search ----

void Dialog::OKButton_Click() {
  QPointer<Dialog> self(this);
  try {
    if (searching_) {
      StopSearch = true;
      return;
    }
    if (Text1->Text().isEmpty() && Text2->Text().isEmpty() && Text3->Text().isEmpty() &&
        Text4->Text().isEmpty()) {
      Text1->SetFocus();
      ListView1->ListItems().Clear();
      return;
    }
    Command2->setEnabled(false);
    Label2->setCaption(QString());
    QElapsedTimer clock;
    clock.start();
    SearchKind = Option2->Value()   ? SearchCriteria::Artist
                 : Option3->Value() ? SearchCriteria::Album
                 : Option6->Value() ? SearchCriteria::Genre
                                    : SearchCriteria::Title;
    SearchText = Text1->Text().toUpper();
    HiCriterion = Trim(Text2->Text()).toUpper();
    BpmCriterion = Trim(Text3->Text()).toUpper();
    YearCriterion = Trim(Text4->Text()).toUpper();
    // The last rows leave the list at once; deleting them, most of the time a clear of many rows
    // takes, waits until the walk has shown its first rows.
    oldRows_ += ListView1->invisibleRootItem()->takeChildren();
    ListView1->ListItems().Clear();
    if (Option5->Value()) SearchText = QLatin1Char(' ') + SearchText + QLatin1Char(' ');
    getit();
    if (!self || !isFormLoaded()) return;
    DoEvents();
    if (!self || !isFormLoaded()) return;
    if (!StopSearch) {
      Label3->setCaption(QStringLiteral("Done"));
      Label2->setCaption(QStringLiteral("Search Results = ") +
                         QString::number(ListView1->ListItems().Count()) + QStringLiteral(" in ") +
                         Format(clock.nsecsElapsed() / 1e9, QStringLiteral("0.0")) +
                         QStringLiteral(" Seconds"));
      Command2->setEnabled(true);
    } else {
      StopSearch = false;
      Label2->setCaption(QStringLiteral("Search Interupted By User !"));
    }
  } catch (const std::exception& e) {
    if (self) MsgBox(describeError(e));
  }
}

ListItem* Dialog::newRow(int id) const {
  if (gRowProbe) gRowProbe(id);
  const QString& name = gTrackName[size_t(id)];
  auto after = [](const QString& line, int start) { return line.mid(start); };
  ListItem* row = ListView1->ListItems().NewRow(
      {DisplayOrder == 1 ? TitleFirst(name) : name, after(gTrackArtists[size_t(id)], 13),
       after(gTrackAlbums[size_t(id)], 12), after(gTrackCategories[size_t(id)], 16),
       gTrackDate[size_t(id)], gTrackHiPos[size_t(id)], gTrackBpm[size_t(id)],
       gTrackPath[size_t(id)], QString::number(id)});
  row->setData(0, kTrackIdRole, id);
  return row;
}

void Dialog::makeRows(std::vector<int>& ids, size_t count, QList<ListItem*>& made) const {
  count = std::min(count, ids.size());
  size_t done = 0;
  try {
    for (; done < count; ++done) {
      const int id = ids[done];
      if (isValidTrackId(id) && !gTrackName[size_t(id)].isEmpty()) made.append(newRow(id));
    }
  } catch (...) {
    ids.erase(ids.begin(), ids.begin() + std::ptrdiff_t(done + 1));  // not made again
    throw;
  }
  ids.erase(ids.begin(), ids.begin() + std::ptrdiff_t(done));
}

void Dialog::addRows(QList<ListItem*>& made) {
  if (made.isEmpty()) return;
  const QList<ListItem*> rows = std::exchange(made, {});
  ListView1->ListItems().AddRows(rows);
  ListView1->scrollToItem(rows.back());
  ListView1->viewport()->update();
}

void Dialog::getit() {
  QPointer<Dialog> self(this);
  std::vector<int> found;  // tracks the walk found whose rows are not made yet
  // Rows made since the last yield, not in the list yet; rows nobody took are deleted on the way
  // out.
  struct MadeRows {
    QList<ListItem*> rows;
    QPointer<Dialog> dialog;
    ~MadeRows() {
      qDeleteAll(rows);
      if (dialog) qDeleteAll(std::exchange(dialog->oldRows_, {}));
    }
  } made{{}, self};
  try {
    SetSearchControlsEnabled(false);
    DisplayOrder = Check1->Value() == vbChecked ? 1 : 0;
    // The search text is upper case already; the padded whole-string form is looked for as the
    // text with a blank on either side.
    SearchCriteria criteria;
    criteria.kind = SearchKind;
    criteria.wholeString = Option5->Value();
    criteria.text = criteria.wholeString ? SearchText.mid(1, SearchText.size() - 2) : SearchText;
    criteria.year = YearCriterion;
    criteria.hiPos = HiCriterion;
    criteria.bpm = BpmCriterion;
    const TrackSearch search(criteria);
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::milliseconds(gYieldIntervalMs);
    // The first yield comes after an interval of work: a search that takes less shows its rows
    // with the one repaint after it, not with one before and one after.
    auto nextYield = Clock::now() + interval;
    // Between two looks at the clock the search either walks a step of tracks or makes a step of
    // rows for the tracks found; rows are made before the walk goes on, so a search with very
    // many hits shows its first rows at its first yield, not after all of them are made. With
    // no interval it yields before every track and every row.
    const int walkStep = gYieldIntervalMs > 0 ? kWalkStep : 1;
    const size_t rowStep = gYieldIntervalMs > 0 ? kRowStep : 1;
    int id = 1;
    for (;;) {
      if (Clock::now() >= nextYield) {
        const auto yieldBegun = Clock::now();
        addRows(made.rows);
        DoEvents();
        if (!self || !isFormLoaded()) return;
        search.tableMayHaveChanged();
        // Showing rows lays out the whole list and repaints it, which grows with the list: the
        // work until the next yield lasts at least four times as long, so a search of very many
        // hits spends no more than a fifth of its time showing them.
        const auto now = Clock::now();
        nextYield = now + (gYieldIntervalMs > 0
                               ? std::max<Clock::duration>(interval, 4 * (now - yieldBegun))
                               : Clock::duration::zero());
        if (StopSearch) break;
      }
      if (!found.empty()) {
        makeRows(found, rowStep, made.rows);
      } else if (id <= trackCount()) {  // not when the library was reloaded smaller meanwhile
        const int last = std::min(trackCount(), id + walkStep - 1);
        search.walk(id, last, found);
        id = last + 1;
      } else if (!oldRows_.isEmpty()) {
        const qsizetype keep = std::max(qsizetype(0), oldRows_.size() - kRowDeleteStep);
        for (qsizetype i = oldRows_.size() - 1; i >= keep; --i) delete oldRows_[i];
        oldRows_.resize(keep);
      } else {
        break;
      }
    }
    // An interrupted search still lists every track it found.
    makeRows(found, found.size(), made.rows);
    addRows(made.rows);
    ListView1->SetFocus();
    SetSearchControlsEnabled(true);
    ListView1->SetFocus();
  } catch (const std::exception& e) {
    if (!self) return;
    // The rows found so far are kept, as after an interrupted walk.
    try {
      if (isFormLoaded()) {
        addRows(made.rows);
        makeRows(found, found.size(), made.rows);
        addRows(made.rows);
      }
    } catch (const std::exception&) {
      // Rows that cannot be made are left out; the first error is the one reported.
    }
    HandleError(QStringLiteral("getit"), e);
    if (self && isFormLoaded()) SetSearchControlsEnabled(true);
  }
}

void Dialog::SetSearchControlsEnabled(bool enabled) {
  searching_ = !enabled;
  Picture1->setEnabled(enabled);
  Picture2->setEnabled(enabled);
  for (size_t i = 1; i < Command1.size(); ++i)
    if (Command1[i]) Command1[i]->setEnabled(enabled);
  for (CommandButton* b : {Command2, Command3, Command4, CmdAdd}) b->setEnabled(enabled);
  // "Add As Request" only when the request form is part of the program.
  Command5->setEnabled(enabled && isRegistered(kRequestForm));
  OKButton->setCaption(enabled ? kSearch : kCancel);
}

// ---- The display order and the sort ----

void Dialog::Check1_Click() {
  try {
    if (ListView1->ListItems().Count() > 0) SwapDisplayOrder(Check1->Value() == vbChecked ? 1 : 0);
  } catch (const std::exception& e) {
    MsgBox(describeError(e));
  }
}

void Dialog::SwapDisplayOrder(int order) {
  if (order == DisplayOrder) return;
  auto rows = ListView1->ListItems();
  const bool updates = ListView1->updatesEnabled();
  ListView1->setUpdatesEnabled(false);
  for (int i = 1; i <= rows.Count(); ++i) {
    ListItem* row = rows.Item(i);
    row->setText(TitleFirst(Trim(row->Text())));
  }
  DisplayOrder = order;
  ListView1->setSortKey(0);
  ListView1->setSortOrder(lvwAscending);
  ListView1->setSorted(true);
  ListView1->setUpdatesEnabled(updates);
}

void Dialog::ListView1_ColumnClick(int column) {
  if (column < 1 || column > ListView1->ColumnHeaders().Count()) return;
  ListView1->setSortKey(column - 1);
  ListView1->setSortOrder(lvwAscending);
  ListView1->setSorted(true);
}

std::optional<int> Dialog::trackIdOf(const ListItem* row) {
  if (!row) return std::nullopt;
  const QVariant id = row->data(0, kTrackIdRole);
  if (!id.isValid()) return std::nullopt;
  return id.toInt();
}

void Dialog::followTrackIds(const TrackIdMap& map) {
  if (map.identity()) return;
  if (searching_) StopSearch = true;
  ListItemCollection rows = ListView1->ListItems();
  // The rows are taken first: a list sorted by its "mref" column moves a row whose id changes.
  QList<ListItem*> all;
  for (int i = 1; i <= rows.Count(); ++i) all << rows.Item(i);
  for (ListItem* row : all) {
    const std::optional<int> id = trackIdOf(row);
    if (!id) continue;
    const long long now = map.newId(*id);
    if (now == *id) continue;
    if (now == 0) {
      rows.Remove(row->Index());
      continue;
    }
    row->setData(0, kTrackIdRole, int(now));
    row->setSubItems(kMrefColumn, QString::number(now));
  }
}

void Dialog::followTrackRename(long long trackId) {
  if (!isLiveTrack(trackId)) return;
  const QString& name = gTrackName[size_t(trackId)];
  ListItemCollection rows = ListView1->ListItems();
  for (int i = 1; i <= rows.Count(); ++i) {
    ListItem* row = rows.Item(i);
    if (trackIdOf(row) != trackId) continue;
    row->setText(DisplayOrder == 1 ? TitleFirst(name) : name);
    row->setSubItems(kPathColumn, gTrackPath[size_t(trackId)]);
  }
}

void Dialog::followTrackDelete(long long trackId, const QString& path) {
  ListItemCollection rows = ListView1->ListItems();
  for (int i = rows.Count(); i >= 1; --i) {
    ListItem* row = rows.Item(i);
    if ((trackId > 0 && trackIdOf(row) == trackId) ||
        (trackId < 1 && !path.isEmpty() && row->SubItems(kPathColumn) == path))
      rows.Remove(i);
  }
}

// ---- Add To Queue ----

void Dialog::CmdAdd_Click() {
  try {
    if (gGroupPlayOn) return;
    if (!playQueue)
      throw VbError(vbErrInvalidProcedureCall, QStringLiteral("CmdAdd"),
                    QStringLiteral("The play queue is not available"));
    PlayQueue& queue = *playQueue;
    if (!queue.confirmReplaceGroupPlaylist(kGroupQuestion)) return;
    // The queue's rows by track id (the first row from the top of each), made once: a selection
    // of many thousand results is checked against the queue without scanning it for every row.
    std::unordered_map<int, int> queued;
    for (int i = queue.count(); i >= 1; --i) queued[queue.entry(i).trackId] = i;
    ListView& list = queue.ListView2();
    auto results = ListView1->ListItems();
    for (int i = 1; i <= results.Count(); ++i) {
      ListItem* source = results.Item(i);
      if (!source->Selected()) continue;
      const std::optional<int> id = trackIdOf(source);
      const auto existing = id ? queued.find(*id) : queued.end();
      if (existing != queued.end()) {
        if (ListItem* row = queue.row(existing->second)) {
          list.setSelectedItem(row);
          row->setSelected(true);
          row->EnsureVisible();
        }
      } else if (id && isValidTrackId(*id)) {
        const QueueEntry entry =
            QueueEntry::forTrack(*id, ProperCase(source->Text()), QStringLiteral("Play Me"));
        if (ListItem* added = queue.appendRow(entry)) {
          queued[*id] = queue.count();
          list.setSelectedItem(added);
          added->setSelected(true);
          added->EnsureVisible();
          list.viewport()->update();
        }
      }
      source->setSelected(false);
    }
  } catch (const std::exception& e) {
    MsgBox(describeError(e));
    setEnabled(true);
  }
}

// ---- Add As Request ----

std::optional<RequestedTrack> Dialog::requestedTrack() const {
  const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
  if (selected.size() != 1) return std::nullopt;
  const auto* row = static_cast<const ListItem*>(selected.front());
  const std::optional<int> id = trackIdOf(row);
  if (!id || !isValidTrackId(*id)) return std::nullopt;
  return RequestedTrack{*id, row->Text()};
}

void Dialog::requestFormClosed() {
  if (!isFormLoaded()) return;
  Show();
}

void Dialog::Command5_Click() {
  const int selected = int(ListView1->selectedItems().size());
  if (ListView1->ListItems().Count() == 0 || selected == 0) return;
  if (selected > 1) {
    Command5->setToolTipText(QStringLiteral("Single Tracks Only !"));
    return;
  }
  Command5->setToolTipText(kRequestTip);
  if (!isRegistered(kRequestForm)) return;
  gRequestFromConsole = false;
  setRequestSource(this);
  Hide();
  openForm(kRequestForm);
}

// ---- Select All, Exit ----

void Dialog::Command4_Click() {
  auto rows = ListView1->ListItems();
  if (rows.Count() == 0) return;
  const bool select = selectAllNext_;
  if (select)
    ListView1->selectAll();
  else
    ListView1->clearSelection();
  selectAllNext_ = !select;
  Command4->setCaption(select ? kClearAll : kSelectAll);
  ListView1->viewport()->update();
  ListView1->SetFocus();
}

void Dialog::Command2_Click() { unload(*this); }

// ---- The on-screen keyboard ----

bool Dialog::isSearchBox(const QObject* w) const {
  return w == Text1 || w == Text2 || w == Text3 || w == Text4;
}

void Dialog::typeIntoTarget(const std::function<QString(const QString&)>& edit) {
  try {
    TextBox* box = TargetBox.data();
    if (!isSearchBox(box)) return;
    box->setText(ProperCase(edit(box->Text())));
  } catch (const std::exception& e) {
    MsgBox(describeError(e));
    setEnabled(true);
  }
}

void Dialog::Command1_Click(int index) {
  const QString typed = index == 27 ? QStringLiteral(" ") : SearchKeyCaption(index);
  if (typed.isEmpty()) return;
  typeIntoTarget([&](const QString& text) { return text + typed; });
}

void Dialog::Command3_Click() {
  typeIntoTarget([](const QString& text) { return text.isEmpty() ? text : text.chopped(1); });
}

bool Dialog::eventFilter(QObject* watched, QEvent* event) {
  // A search box losing the focus to a key (Validate): the keys type into it from then on.
  if (event->type() == QEvent::FocusOut) {
    QWidget* next = QApplication::focusWidget();
    const bool toKey =
        next == Command3 || std::find(Command1.begin(), Command1.end(), next) != Command1.end();
    if (toKey) {
      for (TextBox* box : {Text1, Text2, Text3, Text4})
        if (box->lineEdit() == watched) TargetBox = box;
    }
  }
  return Form::eventFilter(watched, event);
}

void Dialog::keyPressEvent(QKeyEvent* e) {
  // Enter anywhere in the dialog is the search button, the form's default button.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && OKButton->isEnabled()) {
    runHandler(OKButton, "Click", [this] { OKButton_Click(); });
    return;
  }
  Form::keyPressEvent(e);
}

void Dialog::Timer1_Timer() {
  // In front of the other windows, without taking the keyboard from the one the DJ uses.
  if (isVisible()) ZOrder(0);
}

}  // namespace tarvo
