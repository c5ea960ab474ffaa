#pragma once

// The pop quiz window: the quiz master picks genres, lists quiz elements (snippet chains, single
// snippets, generated questions), formats the quiz against the track pool, plays the
// introduction, runs the elements with fades and the mixer sound, shows and replays the answers,
// saves and loads finished quizzes and levels the mixer and introduction files.
//
// A tool form of the console: the console's quiz menu shows it through the tool-form manager and
// disables itself; the form enables the console again when it closes.
//
// The quiz's state lives in the plain classes of this folder (the model and its pool, the question
// generator, the span rule, the saved-quiz codec); the form binds them to its controls. Every
// long operation (pool build, snippet and answer playback, mixer and introduction, level
// unification) runs inside its click on the user-interface thread and waits through `waits`,
// which yields to the event loop; STOP (Command10) sets gStopRequested, which every loop polls.
// Each wait loop also ends when its player stops playing and when the program ends.

#include <QAction>
#include <QMenu>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "platform/audio/AudioDecoder.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/forms/Form.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/UpDown.h"
#include "platform/forms/VbTimer.h"
#include "quiz/QuizRandom.h"
#include "quiz/QuizRecords.h"
#include "quiz/SavedQuiz.h"
#include "quiz/TrackPool.h"

namespace tarvo {

// How the quiz waits: production runs the event loop on the monotonic clock (the forms layer's
// waitAtLeast and DoEvents); tests advance the virtual audio clock instead.
class QuizWaits {
 public:
  // How long one round of a play loop waits.
  static constexpr int kPlayRoundMs = 10;

  virtual ~QuizWaits() = default;
  // Waits at least `ms` milliseconds while yielding; false when the program is ending.
  virtual bool waitAtLeast(int ms);
  // One round of a play loop: the event loop runs for kPlayRoundMs, so STOP, the seek buttons and
  // the timers are answered within a round, and the processor is left to the sound server and
  // the rest of the program for as long as the sound plays. False when the program is ending.
  virtual bool playRound();
  // One pass of the event loop inside a long task (the pool build); false when the program is
  // ending.
  virtual bool yield();
};

class frmPopQuiz : public Form {
  Q_OBJECT

 public:
  frmPopQuiz();
  ~frmPopQuiz() override;

  // ---- Lifecycle and settings ------------------------------------------------------------------
  void Form_Load() override;
  void Form_QueryUnload(int& cancel, int unloadMode) override;
  void Form_Unload(int& cancel) override;
  void Option1_Click(int index);
  void Label4_Change();
  void Timer1_Timer();

  // ---- Genres and the track pool ---------------------------------------------------------------
  void Command1_Click(int index);
  void BuildTrackPool();

  // ---- Question --------------------------------------------------------------------------------
  void GetQuestion();

  // ---- Snippets, chains and the introduction ---------------------------------------------------
  // Loads the track of pool position p, works out the span and plays it; returns the title.
  // `beforePlay`, when given, runs once the span is worked out, just before the snippet plays.
  QString PrepareSnippet(int poolPosition, int playNumber,
                         const std::function<void()>& beforePlay = {});
  void PlaySnippet(int playNumber);
  void PlaySnippetElement();
  void PlaySnippetChain();
  void Command11_Click();
  void PlayIntroduction();

  // ---- Set-up and runner -----------------------------------------------------------------------
  void Command3_Click(int index);
  void Command4_Click();
  void Command5_Click() { RunNextElement(); }
  void RunNextElement();
  void SetQuizControls(bool enable);
  void Command2_Click();
  void Command8_Click() { PlayIntroduction(); }
  void Command10_Click();

  // ---- Saved quizzes ---------------------------------------------------------------------------
  void Savequiz_Click();
  void Loadquiz_Click();
  void ListSavedQuizzes();
  void List6_Click();
  void Command13_Click();
  void Command14_Click();
  void Command17_Click();
  void SaveQuiz();
  void LoadQuiz();
  void DeleteSavedQuiz();

  // ---- Answers ---------------------------------------------------------------------------------
  void List5_Click();
  void Command9_Click();
  void List7_Click();
  void ResetAnswerPanel();
  void Command15_Click() { PlayAnswerTrack(); }
  void Command16_Click() { PlayAnswerSnippet(); }
  void PlayAnswerTrack();
  void PlayAnswerSnippet();
  void Command18_MouseDown(int index);
  void Command18_MouseUp(int index);

  // ---- Mixers and introductions ----------------------------------------------------------------
  void FillMixerLists();
  void Combo1_Click();
  void Combo2_Click();
  void Command6_Click();
  void Command7_Click();
  void Command12_Click();

  // ---- Level unification -----------------------------------------------------------------------
  void norm_Click();
  // The run over both quiz media folders (QuizLevelUnifier: the reading pass, then the applying
  // pass with ReadStoredGain, ApplyFileGain and AnalyseFileGain per file), its closing message and
  // the controls unlocked again.
  void GainAdjustment();

  // ---- The snippet settings and media choices ---------------------------------------------------
  // The five values the settings value and a saved quiz's "Qdata.Tz5" hold, read from the controls.
  QuizSettings currentSettings() const;
  // Puts the fields that were given into the controls (option, up-downs, the first combo rows of
  // equal text, each selection setting its path); a field left unset keeps its control.
  void applySettings(const ParsedQuizSettings& settings);

  // ---- Set-up values (the controls show them) --------------------------------------------------
  int PositionMode = 4;   // 1 start, 2 middle, 3 end, 4 random
  int ChainQuantity = 5;  // snippets per chain element
  int TracksRequired = 0;
  // ---- Model and run state ---------------------------------------------------------------------
  TrackPool pool;                      // the pool and its used list
  QuizRun run;                         // ElementCount, CurrentElement, the element arrays, loaded
  std::unique_ptr<QuizRandom> random;  // seeded once per form; tests put in a scripted one
  int SnippetStart = 0;
  int SnippetEnd = 0;
  double PlayRate = 1;
  int ElementKind = 0;
  QString MixerPath;
  QString IntroPath;
  QString QuizRootFolder;
  // The answer panel: one entry per List7 row ("t,s,e" or "0").
  std::vector<QString> AnswerRecord{QString()};
  bool SeekBackHeld = false;
  bool SeekForwardHeld = false;

  // True while a pool build, playback, mixer or unification loop runs (a close then waits for it).
  bool busy() const { return busy_ > 0; }

  // The waits of every loop; tests install their own before they drive the form.
  std::unique_ptr<QuizWaits> waits;
  // Opens a track's file for the snippet player (AudioDecoder::open); it runs on a worker thread
  // while the window goes on answering. Tests put in a slow one.
  std::function<std::unique_ptr<AudioDecoder>(const QString& path)> openTrack;

  // ---- Controls ------------------------------------------------------------------------------
  MediaPlayer* MediaPlayer1 = nullptr;  // mixers and introductions
  MediaPlayer* MediaPlayer2 = nullptr;  // snippets and answer tracks
  VbTimer* Timer1 = nullptr;            // keeps the window in front

  PictureBox* Picture1 = nullptr;  // snippet positions
  PictureBox* Picture2 = nullptr;  // genres
  PictureBox* Picture3 = nullptr;  // mixers, introductions and snippet settings
  PictureBox* Picture5 = nullptr;  // element set-up
  PictureBox* Picture6 = nullptr;  // revisit list
  PictureBox* Picture7 = nullptr;  // answer panel
  PictureBox* Picture8 = nullptr;  // saved-quiz panel
  PictureBox* Picture9 = nullptr;  // snippet strip
  Label* Label22 = nullptr;        // strip marker ("Playing Snippet k")
  Label* Label23 = nullptr;        // strip cursor

  ListBox* List1 = nullptr;                  // all genres
  ListBox* List2 = nullptr;                  // chosen genres
  std::array<CommandButton*, 4> Command1{};  // ">", ">>", "<<", "<"
  Label* Label17 = nullptr;                  // "Tracks Found"
  Label* Label18 = nullptr;                  // PoolCount

  std::array<OptionButton*, 4> Option1{};  // "Start Of Tracks" .. "Random Positions"
  Label* Label1 = nullptr;                 // "Get Snippets From"
  UpDown* UpDown1 = nullptr;               // chain quantity, 1..10
  Label* Label4 = nullptr;                 // its buddy
  Label* Label3 = nullptr;                 // "Snippet Chain Qty"
  UpDown* UpDown2 = nullptr;               // snippet length, 5..20
  Label* Label6 = nullptr;                 // its buddy
  Label* Label5 = nullptr;                 // "Length (Secs)"

  ComboBox* Combo1 = nullptr;          // snippet mixers
  ComboBox* Combo2 = nullptr;          // quiz introductions
  Label* Label7 = nullptr;             // "Snippet Mixers"
  Label* Label8 = nullptr;             // "Quiz Introductions"
  CommandButton* Command6 = nullptr;   // "+" mixer
  CommandButton* Command7 = nullptr;   // "+" introduction
  CommandButton* Command12 = nullptr;  // "Play Mixer"

  ListBox* List3 = nullptr;                  // element kinds
  ListBox* List4 = nullptr;                  // quiz elements
  std::array<CommandButton*, 3> Command3{};  // ">", "<", "<<"
  Label* Label14 = nullptr;                  // number of elements
  Label* Label19 = nullptr;                  // "Tracks Required"
  Label* Label20 = nullptr;                  // TracksRequired

  CommandButton* Command4 = nullptr;   // "Format New Quiz"
  CommandButton* Command5 = nullptr;   // run button
  CommandButton* Command8 = nullptr;   // "Play Intro"
  CommandButton* Command10 = nullptr;  // "STOP"
  CommandButton* Command2 = nullptr;   // "Exit"
  Label* Label11 = nullptr;            // "Current Quiz Element" / "Loaded Quiz: " name
  Label* Label13 = nullptr;            // message or element text

  Label* Label15 = nullptr;                   // "Select to Revisit A Question"
  ListBox* List5 = nullptr;                   // revisit list
  CommandButton* Command9 = nullptr;          // "Show Answer/s"
  CommandButton* Command11 = nullptr;         // "Replay Snippet/s"
  ListBox* List7 = nullptr;                   // answers
  CommandButton* Command15 = nullptr;         // "Play Whole Track"
  CommandButton* Command16 = nullptr;         // "Play Snippet"
  std::array<CommandButton*, 2> Command18{};  // "<", ">" (held)

  TextBox* Text2 = nullptr;            // quiz name
  ListBox* List6 = nullptr;            // saved quizzes
  CommandButton* Command13 = nullptr;  // "Save" / "Load"
  CommandButton* Command14 = nullptr;  // "Cancel"
  CommandButton* Command17 = nullptr;  // "Delete"

  QMenu* file = nullptr;        // "&Quizes"
  QAction* Savequiz = nullptr;  // "&Save Current Quiz"
  QAction* Loadquiz = nullptr;  // "&Load A Saved Quiz"
  QAction* norm = nullptr;      // "&Unify Volume levels"

  // Marks a long loop for its lifetime: a close of the window meanwhile sets gStopRequested and
  // waits; the window closes when the last such loop has ended.
  class BusyScope {
   public:
    explicit BusyScope(frmPopQuiz& f);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

   private:
    frmPopQuiz& form_;
  };

 private:
  // Moves the strip's cursor to `seconds` of its scale.
  void moveCursor(double seconds);
  // Clears the strip and scales it to `span` seconds, with a tick at every whole second inside
  // (every few seconds where ticks a second would lie closer than three pixels).
  void drawStrip(double span);
  // The strip's x of `seconds` of its scale, kept inside the strip.
  int stripX(double seconds) const;
  // The answer playbacks' fade-out on STOP (26 steps), then the track is set to its end.
  void fadeOutOnStop();
  // Undoes the runner's advance for an element that did not run (cancelled, failed, pool used
  // up): its revisit row goes, the element is offered again.
  void withdrawElement();
  // The mixer file of the Combo1 choice, "" when it does not exist.
  QString chosenMixerFile() const;
  QString chosenIntroFile() const;
  QString chosenFile(const ComboBox* combo, const QString& folder) const;
  // Copies a file the quiz master picks into a quiz media folder and selects it in `combo`; a
  // mixer longer than 5 seconds is taken only when the quiz master confirms.
  void addMediaFile(const QString& folder, const QString& title, const QString& filter,
                    ComboBox* combo, bool mixer);
  // Closes the window once the loops have ended (after a close was asked during one).
  void closeWhenIdle();
  // Loads a snippet's track into the snippet player, the file opened by openTrack on a worker
  // thread while the event loop runs here: a long file, a slow disk or share, or a damaged file
  // that is decoded whole to learn its length can take seconds, and the window (STOP above all)
  // answers meanwhile. A file already opening ahead (openAhead) is taken from there. Raises the
  // open's error. STOP, a close or the end of the program ends the wait at once: false is returned,
  // the player is left as it was, and the open goes on alone, what it opens thrown away.
  bool loadSnippetTrack(const QString& path);
  // Starts opening the file of the snippet that comes next while the one before it plays, so that
  // it starts within its gap (the mixer and the fade-in), however long its file takes to open.
  void openAhead(const QString& path);

  struct TrackOpening;
  std::shared_ptr<TrackOpening> startOpening(const QString& path);
  std::shared_ptr<TrackOpening> ahead_;  // the next snippet's file, opening

  int busy_ = 0;
  bool closeWhenIdle_ = false;
  // The run button is usable (before a lock: the state an unlock restores).
  bool runUsable_ = false;
  bool locked_ = false;
  double stripScale_ = 1;  // seconds across Picture9
};

}  // namespace tarvo
