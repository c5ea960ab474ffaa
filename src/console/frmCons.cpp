#include "console/frmCons.h"

#include <QFrame>
#include <QHeaderView>
#include <QStringList>

#include "app/DeclairStart.h"
#include "app/ScreenPointer.h"
#include "app/StartupForms.h"
#include "app/cDshow.h"
#include "app/cProgressBar.h"
#include "app/frmMsgbox.h"
#include "app/globals.h"
#include "console/InputScope.h"
#include "console/PflPanel.h"
#include "console/PlayQueue.h"
#include "console/Session.h"
#include "console/SoundBitePanel.h"
#include "library/FrmMap.h"
#include "library/TrackTable.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/ColumnFit.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/EventBoundary.h"
#include "platform/forms/HeldButton.h"
#include "platform/forms/Image.h"
#include "platform/forms/MainForm.h"
#include "platform/forms/ScreenFit.h"
#include "platform/forms/VbColor.h"
#include "platform/settings/Settings.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

// Which panel each laid-out control lies in (0: the form itself).
struct Member {
  int panel;
  const char* names;
};
const Member kMembers[] = {
    {4,
     "Shape5(8) ListView2 Label2(1) Label2(8) Label2(9) Label2(10) Text5 Command11 Shape8 "
     "Shape26 Shape27 CmdQueUp CmdQueDown CmdQueCut CmdQueClear CmdClEdit"},
    {5,
     "Shape47 Shape28 Shape2 Shape18 Label2(0) Command28(0) Command28(1) Command28(2) "
     "Command28(3) Command28(4) Command2 Command12 PFL3 Picture1(1) Sbites Command22 Command29 "
     "SldJingVol"},
    {7,
     "Shape1 Shape23 SldVolLeft Shape7(0) Text16 Shape4 Shape6(0) Shape10(0) Label8 Label20(0) "
     "Shape36 Label2(3) Picture1(2) Text8 lbldisplay(0) Shape13 CmdLoad2 CmdRF2(0) CmdRF2(1) "
     "CmdRF2(2) CmdRF2(3) CmdMan2 CmdPFade2 CmdDub2 Command5 PFL1"},
    {11,
     "Shape14 Shape25 SldVolRight Shape12(0) Text17 Shape5(0) Shape6(1) Shape10(1) Label9 "
     "Label20(1) Shape17 Label2(2) Picture1(3) Text9 lbldisplay(1) Shape11 CmdLoad3 CmdRF3(0) "
     "CmdRF3(1) CmdRF3(2) CmdRF3(3) CmdMan3 CmdPFade3 CmdDub3 Command6 PFL2"},
    {15, "Shape19 Lbn1(0) Lbn1(1) Lstcatname Combo1(0) Image2"},
    {16, "Shape21 Lbn2(0) Lbn2(1) Lbn2(2) Lstartname Combo1(1) Image3 Command20"},
    {13, "Shape43 Lbn3(0) Lbn3(1) Lbn3(2) Lstalbname Combo1(2) Image4 Command25"},
    {14, "Label2(5) Picture9 ListView1 Command30 Command31 Command9 Command34 Label13 Label7"},
    {0,
     "Picture6 SldCrossPan Picture5 Shape46 CMdD2pan CMdD3Pan Shape31 Command10 Shape3 Label45 "
     "Picture3 Picture2 Picture7 Picture4"},
};

QWidget* makeControl(QWidget* parent, const QString& name) {
  auto starts = [&](const char* p) { return name.startsWith(QLatin1String(p)); };
  if (starts("Picture")) return new PictureBox(parent, name);
  if (starts("Image")) return new Image(parent, name);
  if (starts("ListView")) return new ListView(parent, name);
  if (starts("Sld")) return new Slider(parent, name);
  if (starts("Combo")) return new ComboBox(parent, name);
  if (starts("Lst") || starts("Sbites")) return new ListBox(parent, name);
  if (starts("Text")) return new TextBox(parent, name, name == "Text16" || name == "Text17");
  if (starts("Cmd") || starts("Command") || starts("PFL") || starts("CMd"))
    return new CommandButton(parent, name);
  if (starts("Label") || starts("Lbl") || starts("lbl") || starts("Lbn"))
    return new Label(parent, name);
  // Frames and pictures that only take a place. They are drawn behind the controls they
  // surround and let every click through, so a frame laid over a row of buttons (the top-row
  // frame over the decks, the crossfader frame over the crossfader) never hides or blocks them.
  auto* f = new QFrame(parent);
  f->setObjectName(name);
  f->setFrameShape(QFrame::Box);
  f->setAttribute(Qt::WA_TransparentForMouseEvents);
  f->lower();
  return f;
}

}  // namespace

frmCons::frmCons() : frmCons(installedConsoleServices()) {}

frmCons::frmCons(const ConsoleServices& services) : services_(services.withStandardFallbacks()) {
  clockStartMs_ = services_.clocks->monotonicMs();
  setObjectName(QStringLiteral("frmCons"));
  setCaption(QStringLiteral("TARVO 2007"));
  buildControls();
  Pfl = std::make_unique<PflPanel>(*this);
  Bites = std::make_unique<SoundBitePanel>(*this);
  Scope = std::make_unique<InputScope>(*this);
  applyLayout();
}

QueueMarks& frmCons::queueMarks() const {
  return services_.queueMarks ? *services_.queueMarks : *Queue;
}

void frmCons::setJingleBank(int index, const JingleBank& bank) {
  JingleBanks.at(size_t(index)) = bank;
  Command28[size_t(index)]->setCaption(bank.name);
  Command28[size_t(index)]->setTag(bank.list);
}

void frmCons::HandBack() {
  if (QuitFlag) {
    // Handed back by the exit backup after the DJ said OK to quitting: the console closes now,
    // still taking no input (its saves wait for the disk), without waiting for the window
    // system to make it the active window again (which it may never do, or only once the DJ
    // clicks it).
    if (unload(*this)) return;
    // Refused after all: the DJ gets the console back rather than a program that takes no input.
    exitHold_.reset();
  }
  setEnabled(true);
  Show();
}

void frmCons::panelResized(int index) {
  if (index >= 1 && index <= 3) {
    cProgressBar* bars[3] = {BitePositionBar.get(), Deck1PositionBar.get(), Deck2PositionBar.get()};
    if (bars[index - 1]) bars[index - 1]->Draw();
  }
  services_.extensions->panelResized(*this, index);
}

cProgressBar* frmCons::deckBar(int deck) const {
  return deck == 2 ? Deck1PositionBar.get() : Deck2PositionBar.get();
}

void frmCons::buildControls() {
  Picture1.assign(17, nullptr);
  // The panels of the form first, then their members.
  for (int i : {4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16})
    Picture1[i] = new PictureBox(this, QStringLiteral("Picture1(%1)").arg(i));
  Picture1[6]->hide();  // the hidden host of the players
  for (const Member& m : kMembers) {
    QWidget* parent = m.panel == 0 ? static_cast<QWidget*>(this) : Picture1[m.panel];
    for (const QString& n : QString::fromLatin1(m.names).split(' ', Qt::SkipEmptyParts)) {
      QWidget* w = makeControl(parent, n);
      if (n.startsWith("Picture1("))
        Picture1[n.mid(9, n.size() - 10).toInt()] = static_cast<PictureBox*>(w);
    }
  }
  auto find = [this](const char* n) { return findChild<QWidget*>(QString::fromLatin1(n)); };
  auto pic = [&](const char* n) { return static_cast<PictureBox*>(find(n)); };
  auto sld = [&](const char* n) { return static_cast<Slider*>(find(n)); };
  auto btn = [&](const char* n) { return static_cast<CommandButton*>(find(n)); };
  auto lbl = [&](const char* n) { return static_cast<Label*>(find(n)); };
  auto txt = [&](const char* n) { return static_cast<TextBox*>(find(n)); };
  Picture2 = pic("Picture2");
  Picture3 = pic("Picture3");
  Picture4 = pic("Picture4");
  Picture5 = pic("Picture5");
  Picture6 = pic("Picture6");
  Picture7 = pic("Picture7");
  Picture9 = pic("Picture9");
  for (PictureBox* p : {Picture2, Picture3, Picture4, Picture7, Picture9}) p->hide();
  SldCrossPan = sld("SldCrossPan");
  SldVolLeft = sld("SldVolLeft");
  SldVolRight = sld("SldVolRight");
  SldJingVol = sld("SldJingVol");
  SldVolLeft->setOrientation(sldVertical);
  SldVolRight->setOrientation(sldVertical);
  for (Slider* s : {SldVolLeft, SldVolRight, SldJingVol}) s->setRange(0, 2000);
  SldCrossPan->setRange(-200, 200);
  // Sliders of the automatic-play and mixer settings panel (their behaviour is the mixer's).
  auto panelSlider = [this](const char* n, int lo, int hi, int v) {
    auto* s = new Slider(Picture1[10], QString::fromLatin1(n));
    s->setRange(lo, hi);
    s->setValue(v);
    return s;
  };
  SldAfade = panelSlider("SldAfade", 0, 2000, 1000);
  SldAfSpd = panelSlider("SldAfSpd", 1, 50, 10);
  SldFadeSp = panelSlider("SldFadeSp", 1, 50, 25);
  SldDelta = panelSlider("SldDelta", 0, 20, 3);
  SldPflVol = panelSlider("SldPflVol", 0, 2000, 0);
  SldPflBal = panelSlider("SldPflBal", -10000, 10000, 0);
  SldJingVol->setValue(0);
  for (int i = 0; i < 5; ++i) {
    Command28.push_back(btn(QStringLiteral("Command28(%1)").arg(i).toLatin1()));
    setJingleBank(i, JingleBank());
  }
  for (int i = 0; i < 3; ++i) {
    QWidget* host = i == 0 ? Picture1[5] : Picture1[i == 1 ? 7 : 11];
    LblDeckStat.push_back(new Label(host, QStringLiteral("LblDeckStat(%1)").arg(i)));
    LblDeckStat.back()->setCaption(QStringLiteral("0"));
    LblDeckStat.back()->hide();
  }
  for (int k = 0; k < 2; ++k) {
    QWidget* host = Picture1[k == 0 ? 7 : 11];
    LblMref.push_back(new Label(host, QStringLiteral("LblMref(%1)").arg(k)));
    LblMref.back()->setCaption(QStringLiteral("-1"));
    LblMref.back()->hide();
    lbldisplay.push_back(lbl(QStringLiteral("lbldisplay(%1)").arg(k).toLatin1()));
    lbldisplay.back()->setCaption(QStringLiteral("Ready"));
    // A long track name keeps its song title readable: its artist gives way first.
    lbldisplay.back()->setElide(ElideMode::ArtistFirst);
    LblGenInfo.push_back(new Label(host, QStringLiteral("LblGenInfo(%1)").arg(k)));
    Label20.push_back(lbl(QStringLiteral("Label20(%1)").arg(k).toLatin1()));
    Label20.back()->setCaption(QStringLiteral("Load Fail"));
    Label20.back()->hide();
  }
  for (int i = 0; i < 4; ++i) {
    TempText.push_back(
        new TextBox(i < 3 ? Picture1[7] : Picture1[11], QStringLiteral("TempText(%1)").arg(i)));
    TempText.back()->hide();
  }
  Text16 = txt("Text16");
  Text17 = txt("Text17");
  Text8 = txt("Text8");
  Text9 = txt("Text9");
  Text5 = txt("Text5");
  Text4 = new TextBox(Picture6, QStringLiteral("Text4"));  // the banner of the top strip
  const int timing[2][5] = {{12, 14, 18, 20, 22}, {13, 15, 19, 21, 23}};
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 5; ++j) {
      TimingBox[k][j] = new TextBox(Picture1[10], QStringLiteral("Text%1").arg(timing[k][j]));
      TimingBox[k][j]->hide();
    }
  Label16 = new Label(Picture1[7], QStringLiteral("Label16"));
  Label17 = new Label(Picture1[11], QStringLiteral("Label17"));
  Label16->setCaption(QStringLiteral("0"));
  Label17->setCaption(QStringLiteral("0"));
  Label8 = lbl("Label8");
  Label9 = lbl("Label9");
  Label8->setCaption(QStringLiteral("1"));
  Label9->setCaption(QStringLiteral("2"));
  Label36 = new Label(Picture1[7], QStringLiteral("Label36"));
  Label37 = new Label(Picture1[11], QStringLiteral("Label37"));
  Label24 = new Label(Picture5, QStringLiteral("Label24"));
  Label45 = lbl("Label45");
  for (int i = 0; i < 4; ++i)
    Label21.push_back(new Label(Picture3, QStringLiteral("Label21(%1)").arg(i)));
  Label23 = new Label(Picture3, QStringLiteral("Label23"));
  Command35 = new CommandButton(Picture3, QStringLiteral("Command35"));
  // The caution panel: a bold red title, the message in bold on its second line, and the small
  // copyright line, all centred; the request's kind and mix code are not shown.
  for (Label* l : {Label21[0], Label21[1], Label23}) l->setAlignment(vbCenter);
  Label21[1]->setWordWrap(true);
  Label21[0]->setForeColor(vbRgb(255, 0, 0));
  for (QWidget* w : {static_cast<QWidget*>(Label21[0]), static_cast<QWidget*>(Label21[1]),
                     static_cast<QWidget*>(Command35)}) {
    QFont f = w->font();
    f.setBold(true);
    if (w == Label21[0]) f.setPointSizeF(f.pointSizeF() + 2);
    w->setFont(f);
  }
  {
    QFont f = Label23->font();
    f.setPointSizeF(7);
    Label23->setFont(f);
  }
  Label21[2]->hide();
  Label21[3]->hide();
  CmdLoad2 = btn("CmdLoad2");
  CmdLoad3 = btn("CmdLoad3");
  CmdLoad2->setToolTipText(QStringLiteral("Loads Track from play Queue To Deck 1"));
  CmdLoad3->setToolTipText(QStringLiteral("Loads Track From Play Queue To Deck 2"));
  CmdMan2 = btn("CmdMan2");
  CmdMan3 = btn("CmdMan3");
  CmdMan2->setToolTipText(QStringLiteral("Manual Start"));
  CmdMan3->setToolTipText(QStringLiteral("Manual start"));
  PFL1 = btn("PFL1");
  PFL2 = btn("PFL2");
  PFL3 = btn("PFL3");
  Command5 = btn("Command5");
  Command6 = btn("Command6");
  CmdClEdit = btn("CmdClEdit");
  Command4 = new CommandButton(Picture1[7], QStringLiteral("Command4"));
  Command23 = new CommandButton(Picture1[11], QStringLiteral("Command23"));
  Command26 = new CommandButton(Picture1[7], QStringLiteral("Command26"));
  Command27 = new CommandButton(Picture1[11], QStringLiteral("Command27"));
  for (CommandButton* b : {Command4, Command23}) b->setCaption(QStringLiteral("Reset"));
  for (CommandButton* b : {Command26, Command27}) b->setCaption(QStringLiteral("Mute"));
  const char* rfCaption[4] = {"<<", ">>", "|<", ">|"};
  for (int i = 0; i < 4; ++i) {
    CmdRF2.push_back(btn(QStringLiteral("CmdRF2(%1)").arg(i).toLatin1()));
    CmdRF3.push_back(btn(QStringLiteral("CmdRF3(%1)").arg(i).toLatin1()));
    CmdRF2.back()->setCaption(QString::fromLatin1(rfCaption[i]));
    CmdRF3.back()->setCaption(QString::fromLatin1(rfCaption[i]));
  }
  CmdRF3[3]->setToolTipText(QStringLiteral("Skip To End"));
  UpDown1 = new UpDown(Picture1[7], QStringLiteral("UpDown1"));
  UpDown2 = new UpDown(Picture1[11], QStringLiteral("UpDown2"));
  for (UpDown* rate : {UpDown1, UpDown2}) {  // the decks' rate: 10 is normal speed
    rate->setRange(1, 20);
    rate->setValue(10);
  }
  ListView2 = static_cast<ListView*>(find("ListView2"));
  List3 = new ListBox(Picture1[4], QStringLiteral("List3"));
  List3->hide();
  LblLastQue = new Label(Picture1[4], QStringLiteral("LblLastQue"));
  LblLastQue->setCaption(QStringLiteral("0"));
  LblLastQue->hide();
  PlayQueue::Controls qc;
  qc.ListView2 = ListView2;
  qc.List3 = List3;
  qc.Text5 = Text5;
  qc.Picture1_4 = Picture1[4];
  qc.LblLastQue = LblLastQue;
  qc.Command11 = static_cast<CommandButton*>(find("Command11"));
  PlayQueue::Host qh;
  qh.fadeRunning = [this] { return Fade->running(); };
  qh.previewMode = [this] { return PreviewMode; };
  qh.decks = &Decks;
  Queue = std::make_unique<PlayQueue>(qc, qh);
  // Every date shows whole; titles and comments take the room the queue's columns leave free in
  // the list, and every heading stays in view: the headings are in the small font of the panel's
  // narrow captions, as "Tracks (By Position Or Contents)" alone would take half the list.
  {
    QFont f = ListView2->header()->font();
    f.setPointSizeF(7);
    ListView2->header()->setFont(f);
  }
  fitColumnToTexts(ListView2, 2, libraryDateSamples());
  fitColumnsToList(
      ListView2, {{0, 2}, {1, 1}},
      {{2, libraryDateSamples()}, {3, {QStringLiteral("100")}}, {4, {QStringLiteral("188.8")}}});
  // The queue panel's own buttons run the queue's commands.
  struct QueueButton {
    const char* name;
    void (PlayQueue::*command)();
  };
  for (const QueueButton& qb : {QueueButton{"CmdQueUp", &PlayQueue::CmdQueUp_Click},
                                QueueButton{"CmdQueDown", &PlayQueue::CmdQueDown_Click},
                                QueueButton{"CmdQueCut", &PlayQueue::CmdQueCut_Click},
                                QueueButton{"CmdQueClear", &PlayQueue::CmdQueClear_Click},
                                QueueButton{"CmdClEdit", &PlayQueue::CmdClEdit_Click},
                                QueueButton{"Command11", &PlayQueue::Command11_Click}})
    if (auto* b = findChild<CommandButton*>(QString::fromLatin1(qb.name)))
      b->onClick = [this, command = qb.command] { (Queue.get()->*command)(); };
  for (int i = 0; i < 3; ++i)
    Combo1.push_back(static_cast<ComboBox*>(find(QStringLiteral("Combo1(%1)").arg(i).toLatin1())));

  // Players: children of the form, never starting by themselves.
  MediaPlayer1 = new MediaPlayer(this);
  MediaPlayer2 = new MediaPlayer(this);
  MediaPlayer3 = new MediaPlayer(this);
  MediaPlayer4 = new MediaPlayer(this);
  MediaPlayer4->setDefaultFallback(false);  // a warning meant for the headphones stays off air
  MediaPlayer2->setObjectName(QStringLiteral("MediaPlayer2"));
  MediaPlayer3->setObjectName(QStringLiteral("MediaPlayer3"));
  connectHandler(MediaPlayer2, &MediaPlayer::EndOfStream, MediaPlayer2, "EndOfStream",
                 [this] { MediaPlayer2_EndOfStream(); });
  connectHandler(MediaPlayer3, &MediaPlayer::EndOfStream, MediaPlayer3, "EndOfStream",
                 [this] { MediaPlayer3_EndOfStream(); });
  connectHandler(MediaPlayer2, &MediaPlayer::DurationChanged, MediaPlayer2, "DurationChanged",
                 [this] { deckLengthKnown(2); });
  connectHandler(MediaPlayer3, &MediaPlayer::DurationChanged, MediaPlayer3, "DurationChanged",
                 [this] { deckLengthKnown(3); });
  // The decks' positions come from their players; their labels and controls follow the model.
  struct PlayerPosition : PositionSource {
    explicit PlayerPosition(MediaPlayer* p) : player(p) {}
    double currentPosition() const override { return player->CurrentPosition(); }
    MediaPlayer* player;
  };
  for (int deck : {2, 3}) {
    positionSources_.push_back(std::make_unique<PlayerPosition>(deckPlayer(deck)));
    Decks.setPositionSource(deck, positionSources_.back().get());
  }
  connect(&Decks, &DeckModel::deckChanged, this, [this](int deck, unsigned fields) {
    noteDeckChangeForLoad(deck, fields);
    showDeck(deck, fields);
  });

  VisualDisplayTimer = new VbTimer(this, QStringLiteral("VisualDisplayTimer"));
  FrameUpdateTimer = new VbTimer(this, QStringLiteral("FrameUpdateTimer"));
  Scopetimer = new VbTimer(this, QStringLiteral("Scopetimer"));
  PanTimer = new VbTimer(this, QStringLiteral("PanTimer"));
  // The ticks that keep the music going go on while the console waits for the disk: automatic
  // play and the end-of-track warnings (the display tick), the decks' and the PFL's positions
  // and ends (the frame tick), the fades (the fade timer). The scope's drawing and the caution
  // panel's count wait with the rest.
  for (VbTimer* t : {VisualDisplayTimer, FrameUpdateTimer, PanTimer}) t->setKeepsMusicGoing(true);
  // The caution panel's timer counts only while the panel is open.
  Timer1 = new VbTimer(this, QStringLiteral("Timer1"));
  Timer1->setInterval(3000);
  Timer1->setEnabled(false);
  Timer1->setHandler([this] { Timer1_Timer(); });

  // Wiring of the events built here.
  CmdLoad2->onClick = [this] { CmdLoad2_Click(); };
  CmdLoad3->onClick = [this] { CmdLoad3_Click(); };
  Label8->onClick = [this] { Label8_Click(); };
  Label9->onClick = [this] { Label9_Click(); };
  CmdMan2->onClick = [this] { CmdMan2_Click(); };
  CmdMan3->onClick = [this] { CmdMan3_Click(); };
  Command26->onClick = [this] { Command26_Click(); };
  Command27->onClick = [this] { Command27_Click(); };
  Command4->onClick = [this] { Command4_Click(); };
  Command23->onClick = [this] { Command23_Click(); };
  Command5->onClick = [this] { Command5_Click(); };
  Command6->onClick = [this] { Command6_Click(); };
  Command35->onClick = [this] { Command35_Click(); };
  UpDown1->onChange = [this] { UpDown1_Change(); };
  UpDown2->onChange = [this] { UpDown2_Change(); };
  // The seek buttons wind while held: only the hand's release ends the wind, not a fade or a
  // load disabling the deck under it.
  for (size_t i = 0; i < 4; ++i) {
    const int k = int(i);
    seekHands_[0][i] = connectHold(
        CmdRF2[i], [this, k] { CmdRF2_MouseDown(k); }, [this, k] { CmdRF2_MouseUp(k); });
    seekHands_[1][i] = connectHold(
        CmdRF3[i], [this, k] { CmdRF3_MouseDown(k); }, [this, k] { CmdRF3_MouseUp(k); });
  }
  Text16->onChange = [this] { Label16->setCaption(QStringLiteral("1")); };
  Text17->onChange = [this] { Label17->setCaption(QStringLiteral("1")); };

  layout.onPanelResized = [this](int index) { panelResized(index); };
  buildDisplayControls();
  buildMixing();
  buildAutomationControls();
  buildToolLaunchers();
  buildMenus();
  captionControls();
  applyLayout();
  fitDeckInfo();
}

void frmCons::captionControls() {
  // Buttons of the narrow rows carry a short word in a small font; their tool tips say the rest.
  auto small = [](QWidget* w) {
    QFont f = w->font();
    f.setPointSizeF(7);
    w->setFont(f);
  };
  auto caption = [&](const char* name, const char* text, const char* tip, bool narrow) {
    auto* b = findChild<CommandButton*>(QString::fromLatin1(name));
    if (!b) return;
    if (b->Caption().isEmpty()) b->setCaption(QString::fromUtf8(text));
    if (tip && b->ToolTipText().isEmpty()) b->setToolTipText(QString::fromLatin1(tip));
    if (narrow) small(b);
  };
  // The decks' transport rows.
  for (const char* n : {"CmdLoad2", "CmdLoad3"}) caption(n, "Load", nullptr, true);
  for (const char* n : {"CmdMan2", "CmdMan3"}) caption(n, "Start", nullptr, true);
  for (const char* n : {"CmdPFade2", "CmdPFade3"}) caption(n, "P-Fade", nullptr, true);
  for (const char* n : {"CmdDub2", "CmdDub3"}) caption(n, "Dub", nullptr, true);
  caption("Command5", "Stop", "Stop Deck 1", true);
  caption("Command6", "Stop", "Stop Deck 2", true);
  for (const char* n : {"PFL1", "PFL2", "PFL3"}) caption(n, "PFL", nullptr, true);
  for (CommandButton* b : CmdRF2) small(b);
  for (CommandButton* b : CmdRF3) small(b);
  for (CommandButton* b : {Command4, Command23, Command26, Command27}) small(b);
  // The pan buttons beside the crossfader and the talk-over button.
  caption("CMdD2pan", "<< Pan", nullptr, false);
  caption("CMdD3Pan", "Pan >>", nullptr, false);
  caption("Command10", "PRESS TO SPEAK", "Operate Auto Fade", false);
  // The play queue's buttons under the list.
  caption("CmdQueUp", "\u25B2", "Moves Selected Track Up", true);
  caption("CmdQueDown", "\u25BC", "Moves Selected Track Down", true);
  caption("CmdQueCut", "Cut", "Remove Selected File", true);
  caption("CmdQueClear", "Clear", "Clear the Play Queue", true);
  caption("CmdClEdit", "Edit", "Edit Song Data", true);
  // The library tracks' buttons and the sound bites.
  caption("Command9", "Add As Request", "Opens The Request Dialog !", false);
  caption("Command34", "Search", nullptr, false);
  caption("Command22", "Queue", "Add To Play Queue", true);
  caption("Command29", "Bank", "Click a bank button to add selected item.", true);
  caption("Command2", "Play", nullptr, true);
  caption("Command12", "Stop", nullptr, true);
  // Titles of the panels.
  const std::pair<int, const char*> titles[] = {{0, "JINGLES BANK"},     {1, "PLAY QUEUE"},
                                                {2, "AUDIO STREAM TWO"}, {3, "AUDIO STREAM ONE"},
                                                {5, "TRACKS"},           {8, "Play List Name/Id"}};
  for (const auto& [i, text] : titles)
    if (auto* l = findChild<Label*>(QStringLiteral("Label2(%1)").arg(i));
        l && l->Caption().isEmpty())
      l->setCaption(QString::fromLatin1(text));
  if (Label2[0]) Label2[0]->setAlignment(vbCenter);
  if (Label2[8]) small(Label2[8]);  // "Play List Name/Id" in the caption's design width
  // The fixed captions over the settings panel's sliders.
  const char* mixCaptions[] = {"PAN",   "MONITOR",     "AUTO FADE", "Spd",
                               "Delta", " Vol    Bal", "AFD - Spd"};
  for (int i = 0; i < 7; ++i) {
    auto* l = new Label(Picture1[10], QStringLiteral("LblMixCaption(%1)").arg(i));
    l->setCaption(QString::fromLatin1(mixCaptions[i]));
    l->setAlignment(i == 6 ? vbRightJustify : vbCenter);
    small(l);
  }
  for (Label* l : Label11) {
    l->setAlignment(vbCenter);
    small(l);
  }
}

void frmCons::applyLayout() {
  for (const QString& n : layout.names()) {
    QWidget* w = findChild<QWidget*>(n);
    if (!w) continue;
    const ConsLayout::Rect r = layout.rect(n);
    setTwipsGeometry(w, r.l, r.t, r.w, r.h);
  }
}

void frmCons::Doresize(double formWidth, double formHeight, double scaleWidth) {
  layout.Doresize(formWidth, formHeight, scaleWidth);
  applyLayout();
}

void frmCons::Form_Resize() {
  if (!isMinimized() && !isMaximized()) {
    if (Width() < 15360) setWidth(15360);
    if (Height() < 11520) setHeight(11520);
  }
  Doresize(Width(), Height(), ScaleWidth());
  update();
}

void frmCons::Form_Initialize() {
  std::unique_ptr<cProgressBar>* bars[3] = {&BitePositionBar, &Deck1PositionBar, &Deck2PositionBar};
  for (int i = 0; i < 3; ++i) {
    *bars[i] = std::make_unique<cProgressBar>();
    cProgressBar& b = **bars[i];
    b.setBackColor(0x80000018u);
    b.setForeColor(0x80000008u);
    b.setBarColor(i == 0 ? vbRgb(0, 155, 0) : 0xFF0000u);
    b.setBarForeColor(0x8000000Eu);
    b.setShowText(true);
    b.setDrawObject(Picture1[i + 1]);
  }
  for (int i = 0; i < 3; ++i) {
    (*bars[i])->setValue(0);
    (*bars[i])->setMax(0);
  }
}

namespace {

// A stored list of whole numbers or texts is used only when it has exactly the number of fields
// it was written with; anything else leaves every control at its design value.
bool splitExact(const QString& stored, int fields, QStringList& out) {
  out = stored.split(QLatin1Char(','));
  return out.size() == fields;
}

bool toWhole(const QString& text, int& value) {
  try {
    value = CInt(text);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

void frmCons::applyJingleSettings(const QString& stored) {
  if (stored == QLatin1String("NoJing")) return;
  QStringList f;
  if (!splitExact(stored, kJingleFields, f)) return;
  int v[3];
  for (int i = 0; i < 3; ++i)
    if (!toWhole(f[i], v[i])) return;
  SldJingVol->setValue(v[0]);
  SldAfade->setValue(v[1]);
  SldAfSpd->setValue(v[2]);
  for (int i = 0; i < 5; ++i) setJingleBank(i, {f[3 + i], f[8 + i]});
}

void frmCons::applyPlaySettings(const QString& stored) {
  if (stored == QLatin1String("NoPlay")) return;
  QStringList f;
  if (!splitExact(stored, kPlayFields, f)) return;
  int v[3];
  for (int i = 0; i < 3; ++i)
    if (!toWhole(f[i], v[i])) return;
  SldFadeSp->setValue(v[0]);
  SldDelta->setValue(v[1]);
  SldPflVol->setValue(v[2]);
}

void frmCons::Form_Load() {
  // The windows the console opens, and the notices shown over it, stay above it.
  setMainForm(this);
  const QString title = QStringLiteral("TARVO 2007");
  const QString copyright = QStringLiteral("Copyright (C) TARVO 2007");
  services_.extensions->attach(*this);
  try {
    CautionTimeouts = 0;
    PreviewHistory.assign(1, 0);
    for (Label* l : lbldisplay) l->setForeColor(0xFFFF);
    CautionTitle = QStringLiteral("CAUTION!");
    Label21[0]->setCaption(CautionTitle);
    services_.colourScheme->applyColourScheme(*this);
    gLibraryChanged = true;
    gAutoPlayOn = false;
    PauseAtEnd = false;
    ConsoleLoadTime = QDateTime::currentDateTime();
    EmptyQueueName = QStringLiteral("(No Name)");
    Queue->setListName(EmptyQueueName);
    if (gAudioWarnings && !gFso.FileExists(gAudioWarningFile)) gAudioWarnings = false;
    if (!gPflEnabled)
      for (QWidget* w : std::initializer_list<QWidget*>{PFL1, PFL2, PFL3, SldPflVol, SldPflBal})
        w->setEnabled(false);
    AboutLine = title + ":1.1.4 , " + copyright + " - Build 6";
    Label23->setCaption(copyright);
    StatusAltText = copyright;
    StatusText = AboutLine;
    Text4->setForeColor(0xFF00);
    Text4->setText(StatusText);
  } catch (const std::exception& e) {
    MsgBox(QString::fromStdString(e.what()) + QStringLiteral("CLoad"));
    return;
  }
  // Second block: every statement that fails is skipped.
  auto skip = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const std::exception&) {
    }
  };
  skip([] { gPanFadeBias = CLng(GetSetting("Startup", "PanFadeBias", "12")); });
  skip([] { gPrevSecs = CLng(GetSetting("Startup", "PrevSecs", "15")); });
  skip([this] { applyJingleSettings(GetSetting("ConStartup", "JingleSettings", "NoJing")); });
  // The letter pickers Combo1 are filled by the library browser that owns them.
  skip([this] {
    layout.Picture5ScaleWidth = 50;
    Label24->setBackColor(0xFFFF);
  });
  skip([this] { applyPlaySettings(GetSetting("ConStartup", "PlaySettings", "NoPlay")); });
  skip([] {
    const QString v = GetSetting("Startup", "FixTrackDurErrors", "1");
    gFixTrackDurErrors = IsNumeric(v) && Val(v) == 1;
  });
  // A Boolean setting goes through the one Boolean reader, so the "0" or "1" the configuration
  // form saves reads back as it was saved.
  AutoSetFadeSpeed = GetSettingBool(QStringLiteral("Startup"), QStringLiteral("AfadeSet"), true);
  skip([] { gSpectralDisplay = CLng(GetSetting("Startup", "SpectralDisplay", "5")); });
  for (MediaPlayer* p : {MediaPlayer1, MediaPlayer2, MediaPlayer3, MediaPlayer4}) {
    p->setAutoStart(false);
    p->setVolume(0);
  }
  loadMixing();
  Duck.setDepth(std::abs(SldAfade->Value() - 2000));
  skip([this] { PflPlayer = std::make_unique<cDshow>(); });
  // The recording input of the scope; having none is a normal case.
  skip([this] { Scope->open(); });
  // The session list is loaded hidden and stays loaded for the whole run.
  skip([] { form<Session>(); });
  if (!gDmanAccess) CmdClEdit->setEnabled(false);
  for (TextBox* t : {Text8, Text9, Text16, Text17}) t->setForeColor(0xFFFF00);
  if (auto* sbites = findChild<ListBox*>(QStringLiteral("Sbites"))) {
    applyForeColor(sbites, 0xFFFF00);
    applyBackColor(sbites, 0);
  }
  skip([this] {
    const int w = gScreenWidth.toInt(), h = gScreenHeight.toInt();
    if (w <= 0 || h <= 0) return;
    ScreenTwipsHeight = h * TwipsPerPixelY();
    ScreenTwipsWidth = w * TwipsPerPixelX();
    Move(0, 0, ScreenTwipsWidth, ScreenTwipsHeight);
    // With a window manager's title bar the whole-screen window would run off the bottom.
    keepWithinAvailableArea(this);
  });
  BitePositionBar->setText(QStringLiteral("Ready"));
  Queue->setGroupFlag(false);
  VisualDisplayTimer->setInterval(1000);
  FrameUpdateTimer->setInterval(200);
  Scopetimer->setInterval(50);
  for (const char* n : {"Lbn2(2)", "Lbn3(2)"})
    if (auto* l = findChild<Label*>(QString::fromLatin1(n))) l->setForeColor(0xFFFFFF);
}

void frmCons::Form_Activate() {
  ScreenPointer::setMousePointer(0);
  if (QuitFlag) {
    if (unload(*this)) return;
  }
  if (gLibraryChanged) {
    SldFadeSp_Change();
    setEnabled(false);
    FrameUpdateTimer->setEnabled(false);
    Scopetimer->setEnabled(false);
    services_.windows->showLibraryLoader(*this);
    return;
  }
  if (isEnabled()) {
    services_.colourScheme->applyColourScheme(*this);
    FrameUpdateTimer->setEnabled(true);
    Scopetimer->setEnabled(true);
    services_.soundBites->refillSoundBites(*this);
    services_.extensions->refillCategoryList(*this);
    Label45->setCaption(QStringLiteral("Total Tracks :") + QString::number(trackCount()));
  }
}

}  // namespace tarvo
