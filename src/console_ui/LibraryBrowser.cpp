/*
 * Runs a drill-down over the track library, where a press in one name list refills the list below
 * it and the track list. A press goes through listMouseDown to PopArt, PopAlb or PopTracks, which
 * take track ids from gNameIndex, queue names and rows, and show them in batches through
 * showQueued. The fills run in the message loop's own thread and let it work through yieldGoesOn,
 * so other handlers, even another fill, can run in the middle of one. After a yield a fill must
 * look at the result before it touches a member, because the browser may have been destroyed.
 * EnableBrowser(false) opens the busy state, and EnableBrowser(true) closes it and leaves
 * stopListing_ set.
 */
#include "console_ui/LibraryBrowser.h"

#include <QFont>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QSet>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "app/globals.h"
#include "library/NameIndex.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/ColumnFit.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/forms/Twips.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

// The caption of Command30 is also its state: Command30_Click compares it with this text to decide
// between selecting and clearing, so both texts must be set from these constants.
const QString kSelectAll = QStringLiteral("Select All");
const QString kClearAll = QStringLiteral("Clear All");

// The item data role of a track row that holds the row's track id.
constexpr int kTrackIdRole = Qt::UserRole + 1;

// Shared by every browser, like the two clock values below. Zero makes each check in yieldGoesOn
// yield, since any elapsed time reaches a zero interval.
int gYieldIntervalMs = 10;
// When the last yield of a fill ended, and how long it took.
std::chrono::steady_clock::time_point gLastYield{};
std::chrono::steady_clock::duration gLastYieldTook{};

// True when an element of the track's line equals the name (given in upper case).
bool trackCarries(NameLine line, int id, const QString& nameUpper) {
  // Whole elements are compared, character by character, so "ROCK" does not match "ROCK AND ROLL"
  // and a name in lower case would match nothing; callers apply toUpper first.
  for (int number : gNameIndex.namesOf(line, id))
    if (gNameIndex.nameText(line, number) == nameUpper) return true;
  return false;
}

// Names with this mark are kept out of the three name lists. A track that carries one still gets
// its row in the track list.
bool beginsWithTilde(const QString& name) { return name.startsWith(QLatin1Char('~')); }

QString arrayName(const char* name, int index) {
  return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

}  // namespace

// ---- BrowserList ----

BrowserList::BrowserList(QWidget* parent, const QString& name) : ListBox(parent, name) {
  setSorted(true);
  setBackColor(vbWindowFrame);
}

// The colour is stored as well as applied because recomputeFilteredFlags reads it back to learn
// whether a list holds the names of a choice or all names.
void BrowserList::setForeColor(VbColorValue c) {
  foreColor_ = c;
  applyForeColor(this, c);
}

void BrowserList::setBackColor(VbColorValue c) {
  backColor_ = c;
  applyBackColor(this, c);
}

// Qt keeps the current row apart from the selection, so a row can be current without being
// selected. Both are tested, and a current row that is not selected counts as no choice.
int BrowserList::selectedIndex() const {
  const int row = currentRow();
  return row >= 0 && row < count() && item(row)->isSelected() ? row : -1;
}

void BrowserList::mousePressEvent(QMouseEvent* e) {
  ListBox::mousePressEvent(e);  // selects the item under the pointer first
  if (onMouseDown) {
    const QPointF p = e->position();
    const int button = vbButtons(e->button()), shift = vbShift(e->modifiers());
    runHandler(this, "MouseDown",
               [&] { onMouseDown(button, shift, pixelsToTwips(p.x()), pixelsToTwips(p.y())); });
  }
}

// ---- helpers of the track list ----

namespace {
// The first category after the head that does not begin with "~"; "UnDefined" when none.
QString mainGenreOf(const QString& categoryLine) {
  // The text before the first comma is the head and is passed over. For "Rock,~Old,Jazz" the first
  // element starts after position 4 and begins with "~", so start moves to the comma at 9 and
  // "Jazz" is returned.
  qsizetype start = categoryLine.indexOf(QLatin1Char(','));
  while (start >= 0) {
    const qsizetype end = categoryLine.indexOf(QLatin1Char(','), start + 1);
    const qsizetype length = (end < 0 ? categoryLine.size() : end) - start - 1;
    // The length is tested first, so a line that ends in a comma is not read past its end. An
    // empty element counts as found and gives an empty text, not "UnDefined".
    if (length == 0 || categoryLine.at(start + 1) != QLatin1Char('~'))
      return categoryLine.mid(start + 1, length);
    start = end;
  }
  return QStringLiteral("UnDefined");
}
}  // namespace

QString TrackTimeText(double seconds) {
  // Minutes and seconds come from one whole number of seconds; a value that is not a number or
  // below zero shows as no time at all.
  const long long whole = seconds > 0 ? SaturatingCast<long long>(seconds) : 0;
  char text[32];
  // 3725.9 seconds become 3725 whole seconds and show as "62:05". Even the largest long long gives
  // only 18 digits of minutes, which fits the buffer.
  std::snprintf(text, sizeof text, "%02lld:%02lld", whole / 60, whole % 60);
  return QString::fromLatin1(text);
}

// ---- LibraryBrowser ----

void LibraryBrowser::setYieldIntervalMs(int ms) { gYieldIntervalMs = std::max(0, ms); }

// The controls are children of host, not of the browser, so they can live longer than it does.
// That is why each control with a handler is also recorded in wired_ for the destructor.
LibraryBrowser::LibraryBrowser(QWidget* host) : QObject(host) {
  auto label = [host](const QString& name, const QString& caption) {
    auto* l = new Label(host, name);
    l->setCaption(caption);
    return l;
  };
  Lstcatname = new BrowserList(host, QStringLiteral("Lstcatname"));
  Lstartname = new BrowserList(host, QStringLiteral("Lstartname"));
  Lstalbname = new BrowserList(host, QStringLiteral("Lstalbname"));
  Lstcatname->setForeColor(kCategoryListColor);
  Lstartname->setForeColor(kArtistListColor);
  Lstalbname->setForeColor(kAlbumListColor);

  Lbn1 = {label(arrayName("Lbn1", 0), QStringLiteral("GENRE")), label(arrayName("Lbn1", 1), {})};
  Lbn2 = {label(arrayName("Lbn2", 0), QStringLiteral("ARTISTS")), label(arrayName("Lbn2", 1), {}),
          label(arrayName("Lbn2", 2), QStringLiteral("FILTERED LIST"))};
  Lbn3 = {label(arrayName("Lbn3", 0), QStringLiteral("ALBUMS")), label(arrayName("Lbn3", 1), {}),
          label(arrayName("Lbn3", 2), QStringLiteral("FILTERED LIST"))};
  Lbn2[2]->hide();
  Lbn3[2]->hide();
  // The chosen names beside the headings end in "\u2026" where they do not fit, never mid-letter.
  for (Label* l : {Lbn1[1], Lbn2[1], Lbn3[1]}) l->setElide(ElideMode::End);

  for (int i = 0; i < 3; ++i) {
    Combo1[i] = new ComboBox(host, arrayName("Combo1", i), vbComboDropdownList);
    Combo1[i]->onClick = [this, i] { Combo1_Click(i); };
  }

  Command20 = new CommandButton(host, QStringLiteral("Command20"));
  Command20->setCaption(QStringLiteral("All Artists"));
  Command25 = new CommandButton(host, QStringLiteral("Command25"));
  Command25->setCaption(QStringLiteral("All Albums"));

  Picture2 = new PictureBox(host, QStringLiteral("Picture2"));
  Command33 = new CommandButton(Picture2, QStringLiteral("Command33"));
  Command33->setCaption(QStringLiteral("Stop Listing"));
  const char* busyHeads[] = {"Genre", "Artist", "Album"};
  for (int i = 0; i < 3; ++i) {
    Label28[i] = new Label(Picture2, arrayName("Label28", i));
    Label28[i]->setCaption(QLatin1String(busyHeads[i]));
    Label26[i] = new Label(Picture2, arrayName("Label26", i));
    Label26[i]->setElide(ElideMode::End);
  }
  Picture2->hide();

  Label13 = label(QStringLiteral("Label13"), {});
  Label13->setElide(ElideMode::End);

  ListView1 = new ListView(host, QStringLiteral("ListView1"));
  ListView1->setMultiSelect(true);
  ListView1->setFullRowSelect(true);
  applyForeColor(ListView1, kTrackListColor);
  applyBackColor(ListView1, vbWindowFrame);
  ListView1->setFont(QFont(QStringLiteral("Tahoma")));
  struct Column {
    const char* header;
    int alignment;
    double width;
  };
  // The order must match the texts made by rowTexts, and the numbers given to fitColumnsToList are
  // zero-based positions in this table: 1 is Date, 2 is Hi, 3 is Bpm and 7 is Time. Two time
  // samples are given, "100:00" and "99:59", to cover the wide values.
  const Column columns[] = {{"Track", lvwColumnLeft, 1765},      {"Date", lvwColumnCenter, 1588},
                            {"Hi", lvwColumnCenter, 795},        {"Bpm", lvwColumnCenter, 883},
                            {"path", lvwColumnLeft, 0},          {"Mref", lvwColumnLeft, 0},
                            {"Main Genre", lvwColumnLeft, 2293}, {"Time", lvwColumnCenter, 1235}};
  for (const Column& c : columns)
    ListView1->ColumnHeaders().Add(0, QString(), QLatin1String(c.header), c.width, c.alignment);
  // Every heading in view without scrolling sideways, with whole dates, chart places, tempos and
  // times; the track names keep their width longest.
  fitColumnsToList(ListView1, {{0, 1}},
                   {{1, libraryDateSamples()},
                    {2, {QStringLiteral("100")}},
                    {3, {QStringLiteral("188.8")}},
                    {7, {TrackTimeText(6000), TrackTimeText(5999)}}});
  Label7 = label(QStringLiteral("Label7"), QStringLiteral("0"));
  Command30 = new CommandButton(host, QStringLiteral("Command30"));
  Command30->setCaption(kSelectAll);
  Command31 = new CommandButton(host, QStringLiteral("Command31"));
  Command31->setCaption(QStringLiteral("Add To Queue"));

  Lstcatname->onMouseDown = [this](int b, int s, double x, double y) {
    Lstcatname_MouseDown(b, s, x, y);
  };
  Lstartname->onMouseDown = [this](int b, int s, double x, double y) {
    Lstartname_MouseDown(b, s, x, y);
  };
  Lstalbname->onMouseDown = [this](int b, int s, double x, double y) {
    Lstalbname_MouseDown(b, s, x, y);
  };
  Command20->onClick = [this] { Command20_Click(); };
  Command25->onClick = [this] { Command25_Click(); };
  Command33->onClick = [this] { Command33_Click(); };
  Command30->onClick = [this] { Command30_Click(); };
  Command31->onClick = [this] { Command31_Click(); };
  ListView1->onColumnClick = [this](int column) { ListView1_ColumnClick(column); };
  ListView1->onDblClick = [this] { Command31_Click(); };  // a double click adds to the queue
  // A control whose handler captures this must be listed here. One left out would keep calling
  // into the browser after its destruction.
  wired_ = {Lstcatname, Lstartname, Lstalbname, Combo1[0], Combo1[1], Combo1[2],
            Command20,  Command25,  Command33,  Command30, Command31, ListView1};

  FillLetterPickers();
}

// A fill or press still on the call stack holds its own copy of the alive_ pointer. Setting the
// shared flag to false tells it, once DoEvents returns, to leave without touching the browser.
LibraryBrowser::~LibraryBrowser() {
  *alive_ = false;
  // These rows have not been handed to the list view yet, so nothing else would delete them.
  discardQueuedRows();
  // The controls may outlive the browser (the console adopts them into its panels, and may have
  // deleted some already): the handlers of those still alive must not reach it any more.
  for (const QPointer<QWidget>& w : wired_) {
    if (!w) continue;
    if (auto* l = qobject_cast<BrowserList*>(w)) l->onMouseDown = nullptr;
    if (auto* c = qobject_cast<ComboBox*>(w)) c->onClick = nullptr;
    if (auto* b = qobject_cast<CommandButton*>(w)) b->onClick = nullptr;
    if (auto* v = qobject_cast<ListView*>(w)) {
      v->onColumnClick = nullptr;
      v->onDblClick = nullptr;
    }
  }
}

void LibraryBrowser::FillLetterPickers() {
  for (ComboBox* c : Combo1) {
    // With the handler taken off, no change of item during the refill can run Combo1_Click and
    // scroll a list. It is put back once the picker is full.
    const auto handler = std::exchange(c->onClick, nullptr);
    c->Clear();
    for (char ch = 'A'; ch <= 'Z'; ++ch) c->AddItem(QString(QLatin1Char(ch)));
    for (char ch = '0'; ch <= '9'; ++ch) c->AddItem(QString(QLatin1Char(ch)));
    c->onClick = handler;
  }
}

BrowserList* LibraryBrowser::list(Level level) const {
  return level == Level::Categories ? Lstcatname
         : level == Level::Artists  ? Lstartname
                                    : Lstalbname;
}

Label* LibraryBrowser::chosenLabel(Level level) const {
  return level == Level::Categories ? Lbn1[1] : level == Level::Artists ? Lbn2[1] : Lbn3[1];
}

void LibraryBrowser::reportError(const std::exception& e, const QString& tag) {
  // A VbError brings its own description; the text of other exceptions is read as UTF-8. The tag,
  // such as "PopArt", follows the text to show which procedure failed.
  const auto* vb = dynamic_cast<const VbError*>(&e);
  const QString description = vb ? vb->description() : QString::fromUtf8(e.what());
  MsgBox(tag.isEmpty() ? description : description + QLatin1Char(' ') + tag);
}

// The tag holds the index of the chosen row as text and must go together with the selection. A tag
// left behind would make the next press on that row look like a second press and clear the choice.
void LibraryBrowser::deselect(BrowserList* l) {
  l->setListIndex(-1);
  l->setTag(QString());
}

void LibraryBrowser::emptyList(BrowserList* l) {
  // Names still queued for this list belong to its old content. Without this the next showQueued
  // would add them to the emptied list.
  if (l == queuedNamesList_) queuedNames_.clear();
  l->Clear();
  l->setTag(QString());
}

// The flags are derived from the list colours, so a fill must set the colour before this runs. An
// empty list never counts as filtered.
void LibraryBrowser::recomputeFilteredFlags() {
  artistsFiltered_ = Lstartname->ListCount() > 0 && Lstartname->ForeColor() == kFilteredColor;
  albumsFiltered_ = Lstalbname->ListCount() > 0 && Lstalbname->ForeColor() == kFilteredColor;
}

void LibraryBrowser::writeSummary() {
  // The default width of 90 leaves up to 30 characters for each name. A negative width is raised
  // to 0 below because QString::left returns the whole text for a negative count.
  const int w = int(std::lrint(summaryWidth_ / 3.0));  // halves to even
  QStringList parts;
  for (Label* l : {Lbn1[1], Lbn2[1], Lbn3[1]}) parts << l->Caption().left(std::max(0, w));
  Label13->setCaption(parts.join(QStringLiteral(" / ")));
}

void LibraryBrowser::emptyTrackList() {
  // The ids, the set, the queued rows, the shown rows and the count are emptied together. An id
  // left in listedSet_ would make queueRow refuse that track in the next fill.
  listedIds_.clear();
  listedSet_.clear();
  discardQueuedRows();
  ListView1->ListItems().Clear();
  Label7->setCaption(QStringLiteral("0"));
}

// Forgetting how long the last pass took lets the first batch of a new fill appear after the plain
// interval, however slow the previous fill was.
void LibraryBrowser::startFillClock() {
  gLastYield = std::chrono::steady_clock::now();
  gLastYieldTook = {};
}

bool LibraryBrowser::yieldGoesOn() {
  using namespace std::chrono;
  const auto now = steady_clock::now();
  // A fill yields after about 10 ms of its own work; when a pass of the message loop takes
  // longer than 5 ms (a long list lays itself out again at each pass), after twice as long as the
  // last pass took, so that the fill keeps two thirds of the time.
  const steady_clock::duration interval =
      gYieldIntervalMs == 0
          ? steady_clock::duration::zero()
          : std::max<steady_clock::duration>(milliseconds(gYieldIntervalMs), 2 * gLastYieldTook);
  // With the interval at 10 ms, a pass that took 30 ms puts the next yield 60 ms away, while one
  // of 3 ms leaves it at 10 ms. What was found so far is shown first, so that the pass can paint
  // it.
  if (now - gLastYield >= interval) {
    showQueued();
    // The copy keeps the flag itself in existence when a handler run by DoEvents deletes the
    // browser and its alive_ member.
    const std::shared_ptr<bool> alive = alive_;
    const auto before = steady_clock::now();
    DoEvents();
    gLastYield = steady_clock::now();
    gLastYieldTook = gLastYield - before;
    // Until this test only locals and the clock values outside the object may be used. The caller
    // gets false and must return at once without touching a member.
    if (!*alive) return false;
    yieldedSinceBusy_ = true;
  }
  // The end of the application stops a fill in the same way as "Stop Listing": what was found is
  // shown and the busy state is left.
  if (appEnding()) stopListing_ = true;
  if (!stopListing_) return true;
  stopListing_ = false;
  showQueued();
  EnableBrowser(true);
  return false;
}

void LibraryBrowser::enterBusyAgain() {
  // Handlers run during a yield may have changed the buttons or the chosen names, so the busy
  // state is applied anew. EnableBrowser(false) resets the flag, which limits this to once after a
  // yield instead of once a row.
  if (yieldedSinceBusy_) EnableBrowser(false);
}

void LibraryBrowser::queueRow(int trackId) {
  // A track gets one row at most, and an id that has left the table is dropped without an error.
  // The vector keeps the order of listing, the set answers this test quickly; both must hold the
  // same ids.
  if (listedSet_.count(trackId) || !isLiveTrack(trackId)) return;
  listedIds_.push_back(trackId);
  listedSet_.insert(trackId);
  // The row is made now, so that the time a fill spends on it counts before its next yield.
  ListItem* row = ListView1->ListItems().NewRow(rowTexts(trackId));
  // The id travels with the row, so trackIdOf still finds the right track after the list has been
  // sorted.
  row->setData(0, kTrackIdRole, trackId);
  queuedRows_.append(row);
}

std::optional<int> LibraryBrowser::trackIdOf(const ListItem* row) {
  if (!row) return std::nullopt;
  const QVariant id = row->data(0, kTrackIdRole);
  if (!id.isValid()) return std::nullopt;
  return id.toInt();
}

void LibraryBrowser::discardQueuedRows() {
  qDeleteAll(queuedRows_);
  queuedRows_.clear();
}

void LibraryBrowser::queueName(BrowserList* list, const QString& upperName) {
  // The queue serves one list at a time. Names waiting for another list are shown there before the
  // target changes, or they would end up in the wrong list.
  if (queuedNamesList_ != list) {
    showQueued();
    queuedNamesList_ = list;
  }
  queuedNames_.append(upperName);
}

void LibraryBrowser::showQueued() {
  if (queuedNamesList_ && !queuedNames_.isEmpty()) {
    BrowserList* l = queuedNamesList_;
    // Painting is held back so that a batch of names is drawn once. The former setting is
    // restored, not simply switched on, in case the caller had already turned updates off.
    const bool updates = l->updatesEnabled();
    l->setUpdatesEnabled(false);
    for (const QString& name : std::as_const(queuedNames_)) l->AddItem(name);
    l->setUpdatesEnabled(updates);
  }
  queuedNames_.clear();
  if (queuedRows_.isEmpty()) return;
  // The queue is emptied before the rows are handed over, so discardQueuedRows can no longer
  // delete rows that the list view holds, and no row is added twice.
  const QList<ListItem*> rows = std::exchange(queuedRows_, {});
  ListView1->ListItems().AddRows(rows);
  Label7->setCaption(QString::number(listedIds_.size()));
}

// ---- SetDir and ResetBrowser ----

void LibraryBrowser::SetDir() {
  try {
    artistsFiltered_ = false;
    albumsFiltered_ = false;
    if (gRefillCategoryList) {
      for (BrowserList* l : {Lstcatname, Lstartname, Lstalbname}) emptyList(l);
      ListView1->ListItems().Clear();
      // Entry 0 of the name table is skipped here, as it is for artists and albums in
      // Command20_Click and Command25_Click.
      for (size_t i = 1; i < gCategoryNames.size(); ++i)
        if (!beginsWithTilde(gCategoryNames[i])) Lstcatname->AddItem(gCategoryNames[i].toUpper());
      // Cleared only after the names are in, so an exception during the refill leaves the flag set
      // and the next SetDir tries again.
      gRefillCategoryList = false;
      ResetBrowser();
    }
    if (runSliderChangeHandlers) runSliderChangeHandlers();
  } catch (const std::exception& e) {
    reportError(e, QStringLiteral("set Dir"));
  }
}

void LibraryBrowser::ResetBrowser() {
  ListView1->ListItems().Clear();
  for (Label* l : {Lbn1[1], Lbn2[1], Lbn3[1]}) l->setCaption(QString());
  for (BrowserList* l : {Lstcatname, Lstalbname, Lstartname}) deselect(l);
}

// ---- clicks on the lists ----

void LibraryBrowser::Lstcatname_MouseDown(int, int, double, double) {
  listMouseDown(Level::Categories);
}
void LibraryBrowser::Lstartname_MouseDown(int, int, double, double) {
  listMouseDown(Level::Artists);
}
void LibraryBrowser::Lstalbname_MouseDown(int, int, double, double) {
  listMouseDown(Level::Albums);
}

void LibraryBrowser::runLevelFill(Level level) {
  if (level == Level::Categories)
    PopArt();
  else if (level == Level::Artists)
    PopAlb();
  else
    PopTracks();
}

void LibraryBrowser::listMouseDown(Level level) {
  const std::shared_ptr<bool> alive = alive_;
  // A visible busy panel means that this press arrived during a yield of a running fill. The flag
  // asks that fill to stop, which it does only after this handler has returned to it.
  if (Picture2->Visible()) Command33_Click();
  if (closeTrackPopup) closeTrackPopup();
  BrowserList* l = list(level);
  const int index = l->selectedIndex();
  if (l->ListCount() > 0 && index >= 0) {
    const QString indexText = QString::number(index);
    // Pressing row 4 stores "4" in the tag. A second press on row 4 finds the same text and takes
    // the choice back, after which PopTracks lists by the choices that remain, or leaves the rows
    // alone when there are none.
    if (!l->Tag().isEmpty() && l->Tag() == indexText) {
      // The chosen name was clicked again: clear the choice.
      deselect(l);
      chosenLabel(level)->setCaption(QString());
      recomputeFilteredFlags();
      PopTracks();
    } else {
      chosenLabel(level)->setCaption(l->List(index));
      l->setTag(indexText);
      runLevelFill(level);
    }
  }
  // The fill above may have come back because the browser was destroyed during a yield, and
  // CenterSelections reads members.
  if (*alive) CenterSelections();
}

// ---- the fills ----

void LibraryBrowser::PopArt() {
  try {
    // With an artist already chosen, the new category only narrows the track list; the artist list
    // and the choice in it stay.
    if (Lstartname->selectedIndex() >= 0) {
      PopTracks();
      return;
    }
    EnableBrowser(false);
    startFillClock();
    Lstartname->setForeColor(kFilteredColor);
    emptyTrackList();
    Lbn2[1]->setCaption(QString());
    emptyList(Lstartname);
    Lbn3[1]->setCaption(QString());
    emptyList(Lstalbname);
    writeSummary();
    const int catIndex = Lstcatname->selectedIndex();
    if (catIndex >= 0) {
      gNameIndex.sync();
      // The category is looked for after each line's head; the tracks come in id order.
      const std::vector<int> tracks =
          gNameIndex.tracksNamed(NameLine::Categories, Lstcatname->List(catIndex), true);
      // Several tracks can share an artist, so the names already queued are remembered and each is
      // added to the list once.
      QSet<QString> added;
      for (int i : tracks) {
        // The table may be reloaded while the fill yields: every id is checked again.
        if (!isLiveTrack(i)) continue;
        // The names are taken before the fill yields between them.
        QStringList artists;
        for (int number : gNameIndex.namesOf(NameLine::Artists, i))
          artists << gNameIndex.nameText(NameLine::Artists, number);
        for (const QString& upper : std::as_const(artists)) {
          if (!added.contains(upper) && !beginsWithTilde(upper)) {
            added.insert(upper);
            queueName(Lstartname, upper);
            // Set with the first name, not at the end, so that TickFilteredMarks can blink the
            // mark while the fill is still yielding.
            artistsFiltered_ = true;
          }
          if (!yieldGoesOn()) return;
        }
        enterBusyAgain();
        queueRow(i);
        if (!yieldGoesOn()) return;
      }
    }
    showQueued();
    recomputeFilteredFlags();
    EnableBrowser(true);
  } catch (const std::exception& e) {
    showQueuedAfterError();
    reportError(e, QStringLiteral("PopArt"));
  }
}

void LibraryBrowser::PopAlb() {
  try {
    const int artIndex = Lstartname->selectedIndex();
    // A chosen album is kept and only the tracks are listed again. Without a chosen artist there
    // is nothing to look up albums for.
    if (Lstalbname->selectedIndex() >= 0 || artIndex < 0) {
      PopTracks();
      return;
    }
    EnableBrowser(false);
    startFillClock();
    Lstalbname->setForeColor(kFilteredColor);
    emptyTrackList();
    Lbn3[1]->setCaption(QString());
    emptyList(Lstalbname);
    writeSummary();
    gNameIndex.sync();
    const std::vector<int> tracks =
        gNameIndex.tracksNamed(NameLine::Artists, Lstartname->List(artIndex));
    QSet<QString> added;
    for (int i : tracks) {
      if (!yieldGoesOn()) return;
      if (!isLiveTrack(i)) continue;
      // Read again after the yield: a click may have changed the category choice.
      const int catIndex = Lstcatname->selectedIndex();
      const bool categoryPasses =
          catIndex < 0 ||
          trackCarries(NameLine::Categories, i, Lstcatname->List(catIndex).toUpper());
      for (int number : gNameIndex.namesOf(NameLine::Albums, i)) {
        // There is no yield inside this loop, so the name can be held by reference. PopArt yields
        // between names and therefore copies them first.
        const QString& upper = gNameIndex.nameText(NameLine::Albums, number);
        if (!added.contains(upper) && !beginsWithTilde(upper)) {
          added.insert(upper);
          queueName(Lstalbname, upper);
          albumsFiltered_ = true;
        }
      }
      // The category limits the rows only. The album list receives the albums of all the artist's
      // live tracks, also of those outside the chosen category.
      if (categoryPasses) {
        enterBusyAgain();
        queueRow(i);
        if (!yieldGoesOn()) return;
      }
    }
    showQueued();
    recomputeFilteredFlags();
    EnableBrowser(true);
  } catch (const std::exception& e) {
    showQueuedAfterError();
    reportError(e, QStringLiteral("PopAlb"));
  }
}

void LibraryBrowser::PopTracks() {
  try {
    const int cat = Lstcatname->selectedIndex();
    const int art = Lstartname->selectedIndex();
    const int alb = Lstalbname->selectedIndex();
    if (cat < 0 && art < 0 && alb < 0) return;
    EnableBrowser(false);
    startFillClock();
    emptyTrackList();
    writeSummary();
    struct Choice {
      NameLine line;
      QString name;  // upper case
    };
    // The names are taken as text before the first yield, so this fill keeps to its choices even
    // when a selection changes while it runs.
    std::vector<Choice> chosen;
    if (cat >= 0) chosen.push_back({NameLine::Categories, Lstcatname->List(cat).toUpper()});
    if (art >= 0) chosen.push_back({NameLine::Artists, Lstartname->List(art).toUpper()});
    if (alb >= 0) chosen.push_back({NameLine::Albums, Lstalbname->List(alb).toUpper()});
    gNameIndex.sync();
    // The tracks of the rarest chosen name, each tested against the other choices.
    const std::vector<int>* fewest = nullptr;
    // If a category has 900 tracks and the artist has 12, only those 12 are tested. At least one
    // choice exists at this point, so fewest is set before it is used.
    for (const Choice& c : chosen) {
      const std::vector<int>& ids = gNameIndex.tracksNamed(c.line, c.name);
      if (!fewest || ids.size() < fewest->size()) fewest = &ids;
    }
    // A copy is needed because another fill, started by a press during a yield, calls sync on the
    // same index and could change the list being walked.
    const std::vector<int> tracks = *fewest;
    for (int i : tracks) {
      if (!isLiveTrack(i)) continue;
      if (!yieldGoesOn()) return;
      // Tested again because the table may have been reloaded during the yield, and the id is
      // about to be used to read it.
      if (!isLiveTrack(i)) continue;
      bool passes = true;
      for (const Choice& c : chosen) passes = passes && trackCarries(c.line, i, c.name);
      if (!passes) continue;
      queueRow(i);
      if (!yieldGoesOn()) return;
    }
    showQueued();
    EnableBrowser(true);
  } catch (const std::exception& e) {
    showQueuedAfterError();
    reportError(e, QString());
  }
}

void LibraryBrowser::EnableBrowser(bool enabled) {
  try {
    // The busy state begins with no yield behind it; yieldGoesOn sets the flag again after its
    // next pass of the message loop.
    if (!enabled) yieldedSinceBusy_ = false;
    if (setFadeDisplayMode) setFadeDisplayMode(enabled);
    // The flag is down while a fill runs and up when idle. When a press during a yield starts a
    // second fill, that one leaves the flag up as it ends, so the interrupted fill underneath
    // stops at its own check instead of adding its rows to the new list.
    stopListing_ = enabled;
    for (QWidget* w : {static_cast<QWidget*>(Command20), static_cast<QWidget*>(Command25),
                       static_cast<QWidget*>(Command30), static_cast<QWidget*>(Command31)})
      w->setEnabled(enabled);
    for (const QPointer<QWidget>& w : busyControls)
      if (w) w->setEnabled(enabled);
    if (!enabled) {
      Picture2->show();
      Label26[0]->setCaption(Lbn1[1]->Caption());
      Label26[1]->setCaption(Lbn2[1]->Caption());
      Label26[2]->setCaption(Lbn3[1]->Caption());
    } else {
      Picture2->hide();
    }
  } catch (const std::exception& e) {
    reportError(e, QString());
  }
}

// Only leaves a request. The running fill acts on it at its next yieldGoesOn, which also shows the
// queued results and closes the busy panel.
void LibraryBrowser::Command33_Click() { stopListing_ = true; }

// ---- "All Artists" and "All Albums" ----

void LibraryBrowser::Command20_Click() {
  try {
    Lstartname->setForeColor(kAllNamesColor);
    // The list is about to show every artist, so a chosen category no longer describes it and is
    // dropped. The track list keeps its rows.
    if (Lstcatname->selectedIndex() >= 0) {
      deselect(Lstcatname);
      Lbn1[1]->setCaption(QString());
    }
    Lbn2[1]->setCaption(QString());
    Lbn3[1]->setCaption(QString());
    emptyList(Lstartname);
    emptyList(Lstalbname);
    for (size_t i = 1; i < gArtistNames.size(); ++i)
      if (!beginsWithTilde(gArtistNames[i])) Lstartname->AddItem(gArtistNames[i].toUpper());
    Lstartname->Refresh();
    recomputeFilteredFlags();
  } catch (const std::exception& e) {
    reportError(e, QString());
  }
}

void LibraryBrowser::Command25_Click() {
  try {
    Lstalbname->setForeColor(kAllNamesColor);
    if (Lstcatname->selectedIndex() >= 0) {
      deselect(Lstcatname);
      Lbn1[1]->setCaption(QString());
    }
    // The full album list depends on neither a category nor an artist, so both choices go. The
    // artist list keeps its names and colour, and may therefore still count as filtered
    // afterwards.
    if (Lstartname->selectedIndex() >= 0) {
      deselect(Lstartname);
      Lbn2[1]->setCaption(QString());
    }
    Lbn3[1]->setCaption(QString());
    emptyList(Lstalbname);
    for (size_t i = 1; i < gAlbumNames.size(); ++i)
      if (!beginsWithTilde(gAlbumNames[i])) Lstalbname->AddItem(gAlbumNames[i].toUpper());
    Lstalbname->Refresh();
    recomputeFilteredFlags();
  } catch (const std::exception& e) {
    reportError(e, QString());
  }
}

// ---- scrolling ----

void LibraryBrowser::CenterSelections() {
  try {
    // Rows that fit in the category list, measured on its real row height.
    int rowPx = Lstcatname->ListCount() > 0 ? Lstcatname->sizeHintForRow(0) : 0;
    // An empty category list has no row to measure, so the height of its font stands in. The
    // result is used for all three lists.
    if (rowPx <= 0) rowPx = QFontMetrics(Lstcatname->font()).height();
    visibleRows_ = rowPx > 0 ? Lstcatname->viewport()->height() / rowPx : 0;
    // With 12 visible rows half is 6, so a choice at index 20 puts row 14 at the top. A choice at
    // index 6 or less leaves the scroll position as it is.
    const double half = visibleRows_ / 2.0;
    for (BrowserList* l : {Lstcatname, Lstartname, Lstalbname}) {
      const int index = l->selectedIndex();
      if (index >= 0 && index > half) {
        const int top = int(std::lrint(index - half));  // halves to even
        // A selected row means the list has at least one item, so the upper bound is not below 0,
        // which std::clamp requires.
        l->setTopIndex(std::clamp(top, 0, l->ListCount() - 1));
      }
    }
    // This has to stay the last step: a handler run here may delete the browser, and nothing after
    // it reads a member.
    DoEvents();
  } catch (const std::exception& e) {
    reportError(e, QString());
  }
}

void LibraryBrowser::Combo1_Click(int index) {
  try {
    if (index < 0 || index > 2) return;
    BrowserList* l = list(index == 0   ? Level::Categories
                          : index == 1 ? Level::Artists
                                       : Level::Albums);
    const QString text = Combo1[index]->Text();
    if (text.isEmpty()) return;
    // When no name starts with the picked character, the next lower code is tried. Picking "D" in
    // a list without such names goes on to "C", then "B", and stops at the first match from the
    // top.
    for (int c = text.at(0).unicode();; --c) {
      for (int k = 0; k < l->ListCount(); ++k) {
        const QString name = l->List(k);
        if (!name.isEmpty() && name.at(0).unicode() == c) {
          l->setTopIndex(k);
          Combo1[index]->Refresh();
          return;
        }
      }
      // Tested after the search, so "0" (code 48) is the last character tried. If nothing matches,
      // the list stays where it is.
      if (c < 49) break;
    }
    Combo1[index]->Refresh();
  } catch (const std::exception& e) {
    reportError(e, QString());
  }
}

// ---- the track list ----

void LibraryBrowser::ListTrack(long long trackId) {
  try {
    // A track that is already listed is passed over quietly, while an id not in the table raises
    // an error, which the handler below shows.
    if (listedSet_.count(trackId)) return;
    if (!isLiveTrack(trackId))
      throw VbError(vbErrSubscriptOutOfRange, QStringLiteral("ListTrack"),
                    QStringLiteral("Subscript out of range"));
    // The id is narrowed to int only after isLiveTrack has accepted it. The row is shown at once,
    // as no fill is there to flush the queue.
    queueRow(int(trackId));
    showQueued();
  } catch (const std::exception& e) {
    reportError(e, QString());
  }
}

// The id indexes the track tables directly, so it must be that of a live track; queueRow tests
// this first. The order of the texts is that of the column headings.
QStringList LibraryBrowser::rowTexts(int id) {
  return {ProperCase(gTrackName[id]),
          gTrackDate[id],
          gTrackHiPos[id],
          gTrackBpm[id],
          gTrackPath[id],
          QString::number(id),
          mainGenreOf(gTrackCategories[id]),
          TrackTimeText(gTrackDuration[id])};
}

// Called from the catch blocks of the fills, so it must not throw: a second exception would escape
// the fill and the first error would go unreported.
void LibraryBrowser::showQueuedAfterError() {
  try {
    showQueued();
  } catch (const std::exception&) {
    // What could not be shown is left out; the error that ended the fill is reported.
  }
}

void LibraryBrowser::Command30_Click() {
  try {
    const int count = ListView1->ListItems().Count();
    if (count == 0) return;
    // The caption decides, not the actual selection. After "Select All" the button clears, even if
    // the user has changed single rows in between. An empty list returns above and leaves the
    // caption alone.
    const bool select = Command30->Caption() == kSelectAll;
    for (int i = 1; i <= count; ++i) ListView1->ListItems().Item(i)->setSelected(select);
    Command30->setCaption(select ? kClearAll : kSelectAll);
    ListView1->SetFocus();
  } catch (const std::exception& e) {
    reportError(e, QString());
  }
}

void LibraryBrowser::ListView1_ColumnClick(int columnIndex) {
  if (columnIndex < 1 || columnIndex > ListView1->ColumnHeaders().Count()) return;
  // Date, heading 2, sorts descending and the other columns ascending; a second click on a heading
  // does not reverse the order. Headings count from 1 but sort keys from 0, so heading 2 gives key
  // 1.
  ListView1->setSortOrder(columnIndex == 2 ? lvwDescending : lvwAscending);
  ListView1->setSortKey(columnIndex - 1);
  ListView1->setSorted(true);
}

void LibraryBrowser::Command31_Click() {
  try {
    // The console sets this hook after construction. Until then the button and a double click on a
    // row end in this message.
    if (!playQueue)
      throw VbError(vbErrInvalidProcedureCall, QStringLiteral("Command31"),
                    QStringLiteral("The play queue is not available"));
    playQueue->Command31_Click(*ListView1, Command30);
  } catch (const std::exception& e) {
    reportError(e, QString());
  }
}

void LibraryBrowser::TickFilteredMarks() {
  // Each tick turns the mark over while its flag is set, so a full blink takes two ticks. Once the
  // flag is down, the next tick hides the mark.
  Lbn2[2]->setVisible(artistsFiltered_ && !Lbn2[2]->Visible());
  Lbn3[2]->setVisible(albumsFiltered_ && !Lbn3[2]->Visible());
}

}  // namespace tarvo
