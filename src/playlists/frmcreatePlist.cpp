/*
 * Lets the user pick genres and tempo limits, draws a tempo curve and lists the tracks generated
 * for the picked genres. The choices live in a rules object; handlers change it first and then
 * bring the list boxes, spinners and labels into line with it. Generating rebuilds and draws the
 * curve, asks the generator for the sections of the chosen genres, lists them one after the other
 * with a running total, and at the end compares that total with the requested duration. Activating
 * the form resets the genres and the tempo limits.
 */
#include "playlists/frmcreatePlist.h"

#include <algorithm>
#include <exception>

#include "app/ScreenPointer.h"
#include "library/TrackTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/Twips.h"
#include "platform/forms/VbColor.h"

namespace tarvo {

namespace {

// The curve area's geometry in twips: its middle line and the height of the curve's largest
// point above it.
constexpr double kCurveMiddleTwips = 1200;
// With the middle at 1200, the largest point is drawn 1200 - 950 = 250 twips below the top edge,
// which leaves a strip for the texts printed there.
constexpr double kCurveScaleTwips = 950;
// The lines across the area and the last point of the curve, in pixels.
constexpr int kCurveLineEnd = 550;
// One curve point is drawn per pixel, and DrawBpmCurve reads the points up to and including this
// index, so the curve must hold at least 463 values.
constexpr int kCurveLastPoint = 462;
constexpr int kTimeTextX = 450;

// Runs one drawing step; a step that fails is skipped and drawing goes on.
template <class Step>
void drawStep(Step&& step) {
  // Each step fails on its own: whatever it had drawn before the exception stays, and the caller
  // goes on with the next step.
  try {
    step();
  } catch (const std::exception&) {
  }
}

}  // namespace

// The slider, the options and the tempo spinners get their first values before their handlers are
// attached, so building the form neither draws a curve nor changes a tempo limit.
frmcreatePlist::frmcreatePlist() {
  setObjectName(kCreatePlistForm);
  setCaption(QStringLiteral("Generate Play List"));
  setFixedSize(972, 640);

  auto label = [this](const QString& name, const QString& caption, int x, int y, int w) {
    auto* l = new Label(this, name);
    l->setCaption(caption);
    l->setGeometry(x, y, w, 20);
    return l;
  };
  auto button = [this](const QString& name, const QString& caption, int x, int y, int w) {
    auto* b = new CommandButton(this, name);
    b->setCaption(caption);
    b->setGeometry(x, y, w, 26);
    return b;
  };

  Label9 = label(QStringLiteral("Label9"), QStringLiteral("Genres"), 12, 8, 160);
  for (int i = 0; i < 2; ++i) {
    auto* list = new ListBox(this, QStringLiteral("List1(%1)").arg(i));
    list->setGeometry(i == 0 ? 12 : 224, 30, 160, 250);
    list->onDblClick = [this, i] { List1_DblClick(i); };
    List1.push_back(list);
  }
  // The position here is the index Command1_Click switches on: 0 chooses a genre, 1 gives it back,
  // 2 moves it up and 3 moves it down.
  const QString arrows[] = {QStringLiteral(">"), QStringLiteral("<"), QString(QChar(0x25B2)),
                            QString(QChar(0x25BC))};
  for (int i = 0; i < 4; ++i) {
    CommandButton* b =
        button(QStringLiteral("Command1(%1)").arg(i), arrows[i], 180, 70 + i * 40, 36);
    b->onClick = [this, i] { Command1_Click(i); };
    Command1.push_back(b);
  }

  Label7 = label(QStringLiteral("Label7"), QStringLiteral("CYCLES"), 400, 8, 180);
  for (int i = 0; i < 4; ++i) {
    auto* o = new OptionButton(this, QStringLiteral("Option1(%1)").arg(i));
    o->setCaption(QString::number(i + 1));
    o->setGeometry(400 + i * 46, 30, 44, 22);
    Option1.push_back(o);
  }
  // "1" is chosen when the form first opens; the curve is drawn only when an option is clicked.
  Option1[0]->setChecked(true);
  for (int i = 0; i < 4; ++i) Option1[i]->onClick = [this, i] { Option1_Click(i); };

  Label2 = label(QStringLiteral("Label2"), QStringLiteral("Duration (seconds)"), 620, 8, 200);
  Slider1 = new Slider(this, QStringLiteral("Slider1"));
  Slider1->setGeometry(620, 28, 270, 30);
  Slider1->setMin(PlaylistGenerator::kDurationMin);
  Slider1->setMax(PlaylistGenerator::kDurationMax);
  Slider1->setValue(PlaylistGenerator::kDurationMin);
  Slider1->setSmallChange(1);
  Slider1->setLargeChange(5);
  Slider1->setTickFrequency(120);
  // Both events share one handler, so the number beside the slider follows during a drag as well
  // as after a finished change.
  Slider1->onChange = [this] { Slider1_Change(); };
  Slider1->onScroll = [this] { Slider1_Change(); };
  Label1 = label(QStringLiteral("Label1"), QString::number(requestedDuration_), 898, 32, 70);

  const QString bpmCaptions[] = {QStringLiteral("BPM High"), QStringLiteral("BPM Low"),
                                 QStringLiteral("BPM Start"), QStringLiteral("BPM End")};
  // The index is cast to PlaylistGenerator::Bpm in showBpm and UpDown2_Change, so captions,
  // spinners and value labels must keep the order of that enumeration.
  for (int i = 0; i < 4; ++i) {
    const int x = 400 + i * 140;
    Label5.push_back(label(QStringLiteral("Label5(%1)").arg(i), bpmCaptions[i], x, 68, 130));
    auto* u = new UpDown(this, QStringLiteral("UpDown2(%1)").arg(i));
    u->setGeometry(x, 90, 66, 24);
    u->setMin(PlaylistGenerator::kBpmMin);
    u->setMax(PlaylistGenerator::kBpmMax);
    u->setIncrement(1);
    UpDown2.push_back(u);
    Label6.push_back(label(QStringLiteral("Label6(%1)").arg(i), QString(), x + 72, 92, 50));
  }
  showBpm();
  for (int i = 0; i < 4; ++i) UpDown2[i]->onChange = [this, i] { UpDown2_Change(i); };

  // The curve area: 2400 twips high, wide enough for the lines across it.
  Picture1 = new PictureBox(this, QStringLiteral("Picture1"));
  // At 15 twips to the pixel the height is 2400 / 15 = 160 pixels. DrawBpmCurve converts its own
  // measures from twips as well, so the area and the curve scale together.
  Picture1->setGeometry(400, 122, 560, twipsToPixels(2400));
  Picture1->setForeColor(vbBlack);
  Picture1->Cls();

  Label3 = label(QStringLiteral("Label3"), QStringLiteral("Generated Play list"), 12, 292, 300);
  ListView1 = new ListView(this, QStringLiteral("ListView1"));
  ListView1->setGeometry(12, 314, 760, 314);
  ListView1->setFullRowSelect(true);
  ListView1->ColumnHeaders().Add(0, QString(), QStringLiteral("Track"), 6000);
  ListView1->ColumnHeaders().Add(0, QString(), QStringLiteral("BPM"), 900, lvwColumnRight);
  ListView1->ColumnHeaders().Add(0, QString(), QStringLiteral("Time"), 1100, lvwColumnRight);
  ListView1->ColumnHeaders().Add(0, QString(), QStringLiteral("GenreId"), 1100, lvwColumnRight);
  Label4 = label(QStringLiteral("Label4"), QStringLiteral("0"), 784, 314, 176);

  Command2 =
      button(QStringLiteral("Command2"), QStringLiteral("Generate Play List"), 784, 560, 176);
  Command2->onClick = [this] { Command2_Click(); };
  Command3 = button(QStringLiteral("Command3"), QStringLiteral("Close"), 784, 600, 176);
  Command3->onClick = [this] { Command3_Click(); };

  Timer1 = new VbTimer(this, QStringLiteral("Timer1"));
  Timer1->setInterval(2000);
  Timer1->setHandler([this] { Timer1_Timer(); });
  Timer1->setEnabled(true);
}

void frmcreatePlist::Form_Load() { Show(); }

// Each activation starts the choice of genres and tempo limits afresh; the requested duration and
// the tracks already listed are kept.
void frmcreatePlist::Form_Activate() { ResetGenerator(); }

// Both boxes are emptied and the left one is refilled from the rules object's own list. Row n of a
// box then is entry n in the rules, which Command1_Click relies on when it passes row numbers.
void frmcreatePlist::ResetGenerator() {
  List1[0]->Clear();
  List1[1]->Clear();
  setEnabled(false);
  ScreenPointer::setMousePointer(ScreenPointer::kHourglass);
  rules_.resetGenres(gCategoryNames);
  for (const QString& genre : rules_.available()) List1[0]->AddItem(genre);
  rules_.resetBpm();
  showBpm();
  Label1->setCaption(QString::number(requestedDuration_));
  setEnabled(true);
  ScreenPointer::setMousePointer(ScreenPointer::kDefault);
}

// The rules object is asked first, and the boxes are changed only if it accepts. A refused click
// therefore leaves both sides as they were, with matching row numbers.
void frmcreatePlist::Command1_Click(int index) {
  ListBox* genres = List1[0];
  ListBox* chosen = List1[1];
  switch (index) {
    case 0: {
      const int at = genres->ListIndex();
      if (!rules_.choose(at)) return;
      chosen->AddItem(rules_.chosen().last());
      genres->RemoveItem(at);
      genres->setListIndex(-1);
      break;
    }
    case 1: {
      const int at = chosen->ListIndex();
      const QString genre = chosen->List(at);
      // The result is the row where the genre belongs in the available list, so the box inserts it
      // at the same place; a negative result means nothing was given back. The genre's text was
      // read beforehand because the row is removed below.
      const int place = rules_.unchoose(at);
      if (place < 0) return;
      genres->AddItem(genre, place);
      chosen->RemoveItem(at);
      // The selection goes to the row above: removing row 3 selects row 2, while removing row 0
      // leaves nothing selected.
      chosen->setListIndex(at >= 1 ? at - 1 : -1);
      break;
    }
    case 2:
    case 3: {
      const int at = chosen->ListIndex();
      // Moving up from row 2 gives other = 1 and a step of -1. No range check is made here: the
      // rows are touched only if moveChosen accepts the move.
      const int other = at + (index == 2 ? -1 : 1);
      if (!rules_.moveChosen(at, other - at)) return;
      // Both rows are rewritten from the rules after the swap, and the selection goes along with
      // the moved genre, so repeated clicks carry the same genre further.
      chosen->setList(at, rules_.chosen()[at]);
      chosen->setList(other, rules_.chosen()[other]);
      chosen->setListIndex(other);
      break;
    }
    default:
      break;
  }
}

// Box 0 holds the available genres and box 1 the chosen ones, so the box index equals the index of
// the button that moves a genre out of that box.
void frmcreatePlist::List1_DblClick(int index) { Command1_Click(index); }

// The index is not needed, as RedrawCurve looks for the checked option itself.
void frmcreatePlist::Option1_Click(int) { RedrawCurve(); }

void frmcreatePlist::Slider1_Change() {
  requestedDuration_ = Slider1->Value();
  Label1->setCaption(QString::number(requestedDuration_));
}

// showBpm sets the spinners, which can report a change in turn; the flag stops such a report from
// being stored as user input. All four values are then shown as the rules object holds them,
// whatever it made of the new one.
void frmcreatePlist::UpDown2_Change(int index) {
  if (showingBpm_) return;
  rules_.setBpm(static_cast<PlaylistGenerator::Bpm>(index), UpDown2[index]->Value());
  showBpm();
}

void frmcreatePlist::showBpm() {
  showingBpm_ = true;
  for (int i = 0; i < 4; ++i) {
    const int value = rules_.bpm(static_cast<PlaylistGenerator::Bpm>(i));
    UpDown2[i]->setValue(value);
    Label6[i]->setCaption(QString::number(value));
  }
  showingBpm_ = false;
}

// If no option is checked, nothing is rebuilt and the curve built last is drawn again.
void frmcreatePlist::RedrawCurve() {
  Picture1->Cls();
  for (int i = 0; i < int(Option1.size()); ++i) {
    if (Option1[i]->Value()) {
      cycleCount_ = PlaylistGenerator::cycleCount(i);
      BuildBpmCurve();
      break;
    }
  }
  DrawBpmCurve();
}

void frmcreatePlist::BuildBpmCurve() { rules_.buildCurve(cycleCount_); }

void frmcreatePlist::DrawBpmCurve() {
  using G = PlaylistGenerator;
  // At 15 twips to the pixel, middle is 80 and scale about 63.3. As y grows downwards, heights are
  // subtracted: a point half as high as the largest lies at about 80 - 31.7 = 48.3.
  const double middle = kCurveMiddleTwips / TwipsPerPixelY();
  const double scale = kCurveScaleTwips / TwipsPerPixelY();
  const G::Curve& curve = rules_.curve();
  const auto bpmText = [this](G::Bpm which) { return QString::number(rules_.bpm(which)); };

  drawStep([&] { Picture1->Line(0, middle, kCurveLineEnd, middle, vbRed); });
  const double m = *std::max_element(curve.begin(), curve.end());
  drawStep([&] {
    Picture1->setCurrentX(0);
    Picture1->setCurrentY(middle);
    Picture1->Print(QStringLiteral("Bpm ") + bpmText(G::kBpmStart));
  });

  // A curve whose largest point is 0 (nothing built) is drawn flat along the middle.
  double previous = middle, top = middle, bottom = middle;
  // The first segment starts on the middle line, not at curve[0]. The top and bottom marks start
  // there too, so a curve that never dips below the middle has its lower line on the middle.
  for (int i = 1; i <= kCurveLastPoint; ++i) {
    const double y = m > 0 ? middle - curve[i] / m * scale : middle;
    drawStep([&] { Picture1->Line(i - 1, previous, i, y, vbBlack); });
    // Kept outside the drawing step, so after a failed segment the next one still starts at the
    // right point.
    previous = y;
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  drawStep([&] {
    Picture1->setCurrentX(kCurveLastPoint);
    Picture1->setCurrentY(previous);
    Picture1->Print(QStringLiteral("Bpm ") + bpmText(G::kBpmEnd));
  });
  drawStep([&] {
    Picture1->setCurrentX(0);
    Picture1->setCurrentY(0);
    Picture1->Print(QStringLiteral("Hi Bpm ") + bpmText(G::kBpmHigh));
    Picture1->setCurrentX(kTimeTextX);
    Picture1->setCurrentY(0);
    Picture1->Print(QStringLiteral("Time ") + Label1->Caption());
  });
  drawStep([&] { Picture1->Line(0, top, kCurveLineEnd, top, vbCyan); });
  drawStep([&] {
    Picture1->setCurrentX(0);
    Picture1->setCurrentY(bottom);
    Picture1->Print(QStringLiteral("Lo Bpm ") + bpmText(G::kBpmLow));
  });
  drawStep([&] { Picture1->Line(0, bottom, kCurveLineEnd, bottom, vbYellow); });
}

// Without a chosen genre nothing happens, and the curve stays as it is too. Changing a tempo limit
// does not redraw by itself, so this redraw also brings the curve up to date with the limits.
void frmcreatePlist::Command2_Click() {
  if (rules_.chosen().isEmpty()) return;
  RedrawCurve();
  GeneratePlaylist();
}

void frmcreatePlist::GeneratePlaylist() {
  ListView1->ListItems().Clear();
  requestedDuration_ = Slider1->Value();
  runningTotal_ = 0;
  ScreenPointer::setMousePointer(ScreenPointer::kHourglass);
  setEnabled(false);
  Label4->setCaption(QStringLiteral("0"));

  const PlaylistGenerator::Listing listing = PlaylistGenerator::generate(rules_.chosen());
  for (size_t g = 0; g < listing.sections.size(); ++g) {
    const PlaylistGenerator::Section& section = listing.sections[g];
    // Section g is matched with row g of the chosen box, so the selection marks the genre being
    // listed. A genre without tracks still gets its heading row.
    List1[1]->setListIndex(int(g));
    ListView1->ListItems().Add(QStringLiteral("=====") + section.genre);
    ListView1->update();
    if (!section.entries.empty()) ListGenreTracks(section);
  }

  ScreenPointer::setMousePointer(ScreenPointer::kDefault);
  setEnabled(true);
  // Asked for only after the pointer and the form are back to normal, because the message waits
  // for the user; an empty text means there is nothing to report.
  const QString shortfall = PlaylistGenerator::shortfallMessage(requestedDuration_, runningTotal_);
  if (!shortfall.isEmpty()) MsgBox(shortfall, vbOKOnly);
}

void frmcreatePlist::ListGenreTracks(const PlaylistGenerator::Section& section) {
  ScreenPointer::setMousePointer(ScreenPointer::kHourglass);
  setEnabled(false);
  // Handles waiting events, such as the repaint requested for the heading, before the batch is
  // built. The form is disabled first, so that clicks handled here do not start another action in
  // it.
  DoEvents();
  // The rows of a genre go in as one batch; the total shows the sum after its last track.
  ListItemCollection items = ListView1->ListItems();
  QList<ListItem*> rows;
  rows.reserve(qsizetype(section.entries.size()));
  // The entry's id indexes the three track tables alike, so they must stay parallel.
  for (const PlaylistGenerator::Entry& e : section.entries) {
    rows.append(items.NewRow({gTrackName[e.id], gTrackBpm[e.id],
                              PlaylistGenerator::timeText(gTrackDuration[e.id]),
                              QString::number(e.genre)}));
    // The entry carries its own running total, so it is assigned and not added; the last entry's
    // figure is what Label4 shows and what the shortfall check finally uses.
    runningTotal_ = e.runningTotal;
  }
  items.AddRows(rows);
  Label4->setCaption(QString::number(runningTotal_));
  ScreenPointer::setMousePointer(ScreenPointer::kDefault);
  setEnabled(true);
}

void frmcreatePlist::Command3_Click() { unload(*this); }

// Returns the window to the top of the stacking order every two seconds, the interval set in the
// constructor.
void frmcreatePlist::Timer1_Timer() { ZOrder(0); }

}  // namespace tarvo
