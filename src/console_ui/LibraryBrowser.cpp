#include "console_ui/LibraryBrowser.h"

#include <QFont>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QSet>
#include <chrono>
#include <cmath>

#include "app/globals.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/Twips.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

const QString kSelectAll = QStringLiteral("Select All");
const QString kClearAll = QStringLiteral("Clear All");

int gYieldIntervalMs = 10;
std::chrono::steady_clock::time_point gLastYield{};

// A track line split at its commas; an empty line has no elements.
QStringList elements(const QString& line) {
  if (line.isEmpty()) return {};
  return line.split(QLatin1Char(','));
}

// True when an element of the line (from element `first` on) equals the name, letter case aside.
bool lineHasName(const QString& line, const QString& nameUpper, int first) {
  const QStringList parts = elements(line);
  for (int k = first; k < parts.size(); ++k)
    if (parts[k].toUpper() == nameUpper) return true;
  return false;
}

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

void BrowserList::setForeColor(VbColorValue c) {
  foreColor_ = c;
  applyForeColor(this, c);
}

void BrowserList::setBackColor(VbColorValue c) {
  backColor_ = c;
  applyBackColor(this, c);
}

int BrowserList::selectedIndex() const {
  const int row = currentRow();
  return row >= 0 && row < count() && item(row)->isSelected() ? row : -1;
}

void BrowserList::mousePressEvent(QMouseEvent* e) {
  ListBox::mousePressEvent(e);  // selects the item under the pointer first
  if (onMouseDown) {
    const QPointF p = e->position();
    onMouseDown(vbButtons(e->button()), vbShift(e->modifiers()), pixelsToTwips(p.x()),
                pixelsToTwips(p.y()));
  }
}

// ---- helpers of the track list ----

namespace {
// The first category after the head that does not begin with "~"; "UnDefined" when none.
QString mainGenreOf(const QString& categoryLine) {
  const QStringList parts = elements(categoryLine);
  for (int k = 1; k < parts.size(); ++k)
    if (!beginsWithTilde(parts[k])) return parts[k];
  return QStringLiteral("UnDefined");
}
}  // namespace

QString TrackTimeText(double seconds) {
  // Minutes and seconds come from one whole number of seconds; a value that is not a number or
  // below zero shows as no time at all.
  const long long whole = std::isfinite(seconds) && seconds > 0 ? (long long)(seconds) : 0;
  return QStringLiteral("%1:%2")
      .arg(whole / 60, 2, 10, QLatin1Char('0'))
      .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// ---- LibraryBrowser ----

void LibraryBrowser::setYieldIntervalMs(int ms) { gYieldIntervalMs = std::max(0, ms); }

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
  }
  Picture2->hide();

  Label13 = label(QStringLiteral("Label13"), {});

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
  const Column columns[] = {{"Track", lvwColumnLeft, 1765},      {"Date", lvwColumnCenter, 1588},
                            {"Hi", lvwColumnCenter, 795},        {"Bpm", lvwColumnCenter, 883},
                            {"path", lvwColumnLeft, 0},          {"Mref", lvwColumnLeft, 0},
                            {"Main Genre", lvwColumnLeft, 2293}, {"Time", lvwColumnCenter, 1235}};
  for (const Column& c : columns)
    ListView1->ColumnHeaders().Add(0, QString(), QLatin1String(c.header), c.width, c.alignment);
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
  wired_ = {Lstcatname, Lstartname, Lstalbname, Combo1[0], Combo1[1], Combo1[2],
            Command20,  Command25,  Command33,  Command30, Command31, ListView1};

  FillLetterPickers();
}

LibraryBrowser::~LibraryBrowser() {
  *alive_ = false;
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
  const auto* vb = dynamic_cast<const VbError*>(&e);
  const QString description = vb ? vb->description() : QString::fromUtf8(e.what());
  MsgBox(tag.isEmpty() ? description : description + QLatin1Char(' ') + tag);
}

void LibraryBrowser::deselect(BrowserList* l) {
  l->setListIndex(-1);
  l->setTag(QString());
}

void LibraryBrowser::emptyList(BrowserList* l) {
  l->Clear();
  l->setTag(QString());
}

void LibraryBrowser::recomputeFilteredFlags() {
  artistsFiltered_ = Lstartname->ListCount() > 0 && Lstartname->ForeColor() == kFilteredColor;
  albumsFiltered_ = Lstalbname->ListCount() > 0 && Lstalbname->ForeColor() == kFilteredColor;
}

void LibraryBrowser::writeSummary() {
  const int w = int(std::lrint(summaryWidth_ / 3.0));  // halves to even
  QStringList parts;
  for (Label* l : {Lbn1[1], Lbn2[1], Lbn3[1]}) parts << l->Caption().left(std::max(0, w));
  Label13->setCaption(parts.join(QStringLiteral(" / ")));
}

void LibraryBrowser::emptyTrackList() {
  listedIds_.clear();
  listedSet_.clear();
  ListView1->ListItems().Clear();
  Label7->setCaption(QStringLiteral("0"));
}

bool LibraryBrowser::yieldGoesOn() {
  const auto now = std::chrono::steady_clock::now();
  if (now - gLastYield >= std::chrono::milliseconds(gYieldIntervalMs)) {
    const std::shared_ptr<bool> alive = alive_;
    DoEvents();
    gLastYield = std::chrono::steady_clock::now();
    if (!*alive) return false;
  }
  if (appEnding()) stopListing_ = true;
  if (!stopListing_) return true;
  stopListing_ = false;
  EnableBrowser(true);
  return false;
}

// ---- SetDir and ResetBrowser ----

void LibraryBrowser::SetDir() {
  try {
    artistsFiltered_ = false;
    albumsFiltered_ = false;
    if (gRefillCategoryList) {
      for (BrowserList* l : {Lstcatname, Lstartname, Lstalbname}) emptyList(l);
      ListView1->ListItems().Clear();
      for (size_t i = 1; i < gCategoryNames.size(); ++i)
        if (!beginsWithTilde(gCategoryNames[i])) Lstcatname->AddItem(gCategoryNames[i].toUpper());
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
  if (Picture2->Visible()) Command33_Click();
  if (closeTrackPopup) closeTrackPopup();
  BrowserList* l = list(level);
  const int index = l->selectedIndex();
  if (l->ListCount() > 0 && index >= 0) {
    const QString indexText = QString::number(index);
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
  if (*alive) CenterSelections();
}

// ---- the fills ----

void LibraryBrowser::PopArt() {
  try {
    if (Lstartname->selectedIndex() >= 0) {
      PopTracks();
      return;
    }
    EnableBrowser(false);
    Lstartname->setForeColor(kFilteredColor);
    emptyTrackList();
    Lbn2[1]->setCaption(QString());
    emptyList(Lstartname);
    Lbn3[1]->setCaption(QString());
    emptyList(Lstalbname);
    writeSummary();
    const int catIndex = Lstcatname->selectedIndex();
    if (catIndex >= 0) {
      const QString category = Lstcatname->List(catIndex).toUpper();
      QSet<QString> added;
      // The table may be reloaded while the fill yields: bounds are read again on every turn.
      for (int i = 1; i <= trackCount(); ++i) {
        if (!isLiveTrack(i) || !lineHasName(gTrackCategories[i], category, 1)) continue;
        const QStringList artists = elements(gTrackArtists[i]);
        for (const QString& artist : artists) {
          const QString upper = artist.toUpper();
          if (!added.contains(upper) && !beginsWithTilde(artist)) {
            added.insert(upper);
            Lstartname->AddItem(upper);
            artistsFiltered_ = true;
          }
          if (!yieldGoesOn()) return;
        }
        EnableBrowser(false);
        ListTrack(i);
        if (!yieldGoesOn()) return;
      }
    }
    recomputeFilteredFlags();
    EnableBrowser(true);
  } catch (const std::exception& e) {
    reportError(e, QStringLiteral("PopArt"));
  }
}

void LibraryBrowser::PopAlb() {
  try {
    const int artIndex = Lstartname->selectedIndex();
    if (Lstalbname->selectedIndex() >= 0 || artIndex < 0) {
      PopTracks();
      return;
    }
    EnableBrowser(false);
    Lstalbname->setForeColor(kFilteredColor);
    emptyTrackList();
    Lbn3[1]->setCaption(QString());
    emptyList(Lstalbname);
    writeSummary();
    const QString artist = Lstartname->List(artIndex).toUpper();
    QSet<QString> added;
    for (int i = 1; i <= trackCount(); ++i) {
      if (!yieldGoesOn()) return;
      if (!isLiveTrack(i)) continue;
      // Read again after the yield: a click may have changed the category choice.
      const int catIndex = Lstcatname->selectedIndex();
      const bool categoryPasses =
          catIndex < 0 || lineHasName(gTrackCategories[i], Lstcatname->List(catIndex).toUpper(), 0);
      if (!lineHasName(gTrackArtists[i], artist, 0)) continue;
      for (const QString& album : elements(gTrackAlbums[i])) {
        const QString upper = album.toUpper();
        if (!added.contains(upper) && !beginsWithTilde(album)) {
          added.insert(upper);
          Lstalbname->AddItem(upper);
          albumsFiltered_ = true;
        }
      }
      if (categoryPasses) {
        EnableBrowser(false);
        ListTrack(i);
        if (!yieldGoesOn()) return;
      }
    }
    recomputeFilteredFlags();
    EnableBrowser(true);
  } catch (const std::exception& e) {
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
    emptyTrackList();
    writeSummary();
    const QString category = cat >= 0 ? Lstcatname->List(cat).toUpper() : QString();
    const QString artist = art >= 0 ? Lstartname->List(art).toUpper() : QString();
    const QString album = alb >= 0 ? Lstalbname->List(alb).toUpper() : QString();
    for (int i = 1; i <= trackCount(); ++i) {
      if (!isLiveTrack(i)) continue;
      const bool categoryPasses = cat < 0 || lineHasName(gTrackCategories[i], category, 0);
      if (!yieldGoesOn()) return;
      if (!categoryPasses || !isLiveTrack(i)) continue;
      if (art >= 0 && !lineHasName(gTrackArtists[i], artist, 0)) continue;
      if (alb >= 0 && !lineHasName(gTrackAlbums[i], album, 0)) continue;
      ListTrack(i);
      if (!yieldGoesOn()) return;
    }
    EnableBrowser(true);
  } catch (const std::exception& e) {
    reportError(e, QString());
  }
}

void LibraryBrowser::EnableBrowser(bool enabled) {
  try {
    if (setFadeDisplayMode) setFadeDisplayMode(enabled);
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

void LibraryBrowser::Command33_Click() { stopListing_ = true; }

// ---- "All Artists" and "All Albums" ----

void LibraryBrowser::Command20_Click() {
  try {
    Lstartname->setForeColor(kAllNamesColor);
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
    if (rowPx <= 0) rowPx = QFontMetrics(Lstcatname->font()).height();
    visibleRows_ = rowPx > 0 ? Lstcatname->viewport()->height() / rowPx : 0;
    const double half = visibleRows_ / 2.0;
    for (BrowserList* l : {Lstcatname, Lstartname, Lstalbname}) {
      const int index = l->selectedIndex();
      if (index >= 0 && index > half) {
        const int top = int(std::lrint(index - half));  // halves to even
        l->setTopIndex(std::clamp(top, 0, l->ListCount() - 1));
      }
    }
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
    for (int c = text.at(0).unicode();; --c) {
      for (int k = 0; k < l->ListCount(); ++k) {
        const QString name = l->List(k);
        if (!name.isEmpty() && name.at(0).unicode() == c) {
          l->setTopIndex(k);
          Combo1[index]->Refresh();
          return;
        }
      }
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
    if (listedSet_.count(trackId)) return;
    if (!isLiveTrack(trackId))
      throw VbError(vbErrSubscriptOutOfRange, QStringLiteral("ListTrack"),
                    QStringLiteral("Subscript out of range"));
    const int id = int(trackId);
    listedIds_.push_back(trackId);
    listedSet_.insert(trackId);
    ListItem* row = ListView1->ListItems().Add(0, QString(), ProperCase(gTrackName[id]));
    row->setSubItems(1, gTrackDate[id]);
    row->setSubItems(2, gTrackHiPos[id]);
    row->setSubItems(3, gTrackBpm[id]);
    row->setSubItems(4, gTrackPath[id]);
    row->setSubItems(5, QString::number(trackId));
    row->setSubItems(6, mainGenreOf(gTrackCategories[id]));
    row->setSubItems(7, TrackTimeText(gTrackDuration[id]));
    placeSorted(row);
    row->setSelected(false);
    Label7->setCaption(QString::number(listedIds_.size()));
  } catch (const std::exception& e) {
    reportError(e, QString());
  }
}

// A row added to a sorted list goes where its sort column puts it (the list placed it by its
// row text alone).
void LibraryBrowser::placeSorted(ListItem* item) {
  if (!ListView1->Sorted()) return;
  const bool descending = ListView1->SortOrder() == lvwDescending;
  const int column = ListView1->SortKey();
  ListView1->takeTopLevelItem(ListView1->indexOfTopLevelItem(item));
  const QString mine = item->text(column);
  int lo = 0, hi = ListView1->topLevelItemCount();
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    const int cmp = mine.compare(ListView1->topLevelItem(mid)->text(column), Qt::CaseInsensitive);
    const bool before = descending ? cmp > 0 : cmp < 0;
    if (before)
      hi = mid;
    else
      lo = mid + 1;
  }
  ListView1->insertTopLevelItem(lo, item);
}

void LibraryBrowser::Command30_Click() {
  try {
    const int count = ListView1->ListItems().Count();
    if (count == 0) return;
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
  ListView1->setSortOrder(columnIndex == 2 ? lvwDescending : lvwAscending);
  ListView1->setSortKey(columnIndex - 1);
  ListView1->setSorted(true);
}

void LibraryBrowser::Command31_Click() {
  try {
    if (!playQueue)
      throw VbError(vbErrInvalidProcedureCall, QStringLiteral("Command31"),
                    QStringLiteral("The play queue is not available"));
    playQueue->Command31_Click(*ListView1, Command30);
  } catch (const std::exception& e) {
    reportError(e, QString());
  }
}

void LibraryBrowser::TickFilteredMarks() {
  Lbn2[2]->setVisible(artistsFiltered_ && !Lbn2[2]->Visible());
  Lbn3[2]->setVisible(albumsFiltered_ && !Lbn3[2]->Visible());
}

}  // namespace tarvo
