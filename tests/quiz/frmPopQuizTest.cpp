// The quiz window driven by hand on the virtual audio backend: every wait of the form advances
// the virtual clock by the time it stands for, so the snippets, fades and mixer cues play in
// test time and the test looks at the players between passes.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

#include "AudioFixtures.h"
#include "app/globals.h"
#include "intake/IntakeHome.h"
#include "library/TrackTable.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/VirtualBackend.h"
#include "platform/forms/DoEvents.h"
#include "platform/fso/SaveFaults.h"
#include "platform/settings/App.h"
#include "platform/settings/Settings.h"
#include "quiz/QuizFolders.h"
#include "quiz/frmPopQuiz.h"
#include "support/ScriptedDialogs.h"
#include "support/SettingsWritten.h"

namespace tarvo {
namespace {

// The black second ticks drawn along the top of the answer strip.
int blackTicks(const QImage& strip) {
  int ticks = 0;
  for (int x = 0, inTick = 0; x < strip.width(); ++x) {
    const bool black = strip.pixelColor(x, 1) == QColor(Qt::black);
    if (black && !inTick) ++ticks;
    inTick = black;
  }
  return ticks;
}

constexpr int kRate = 8000;  // the fixtures' sample rate: small files, quick decoding

// Waits that advance the virtual audio clock: a fade step by its 5 ms, a pass of a play loop by
// `passMs`. After each the test's hook looks at the form.
class VirtualWaits : public QuizWaits {
 public:
  explicit VirtualWaits(VirtualBackend& b) : backend(b) {}
  bool waitAtLeast(int ms) override {
    backend.advance(int64_t(ms) * 44100 / 1000);
    elapsedMs += ms;
    if (afterFadeStep) afterFadeStep();
    return true;
  }
  bool playRound() override {
    backend.advance(int64_t(passMs) * 44100 / 1000);
    elapsedMs += passMs;
    ++passes;
    if (afterPass) afterPass();
    return true;
  }
  VirtualBackend& backend;
  int passMs = 50;
  int passes = 0;
  int64_t elapsedMs = 0;  // the virtual clock
  std::function<void()> afterPass;
  std::function<void()> afterFadeStep;
};

// Runs `action` once, on the thread of `owner`, as soon as `ready` holds: a timer of the owner
// asks every few milliseconds, also inside a wait of the window, so the test acts at the
// moment it needs (a file's open under way) however slow the machine is.
void actWhen(QObject* owner, std::function<bool()> ready, std::function<void()> action) {
  auto* timer = new QTimer(owner);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, owner,
                   [timer, ready = std::move(ready), action = std::move(action)] {
                     if (!ready()) return;
                     timer->stop();
                     timer->deleteLater();
                     action();
                   });
  timer->start();
}

// Counts how often a player starts: a pass that finds it playing after one that did not.
struct StartCounter {
  explicit StartCounter(MediaPlayer& p) : player(p) {}
  void look() {
    const bool now = player.PlayState() == MediaPlayer::mpPlaying;
    if (now && !was) ++starts;
    was = now;
  }
  MediaPlayer& player;
  bool was = false;
  int starts = 0;
};

class PopQuiz : public test::IntakeHome {
 protected:
  void SetUp() override {
    IntakeHome::SetUp();
    backend = std::make_shared<VirtualBackend>(QStringList{"Main", "PFL"}, 44100, 512);
    AudioEngine::instance().setBackend(backend);
    gStopRequested = false;
    QDir().mkpath(QuizMixersFolder());
    QDir().mkpath(QuizIntrosFolder());
    QDir().mkpath(App::Path() + QStringLiteral("/music"));
    test::writeToneWav(QuizMixersFolder() + QStringLiteral("/Whoosh.wav"), kRate, 1, kRate, 660);
    clearLibraryTables();
    gCategoryNames = {QString(), QStringLiteral("~ALL CATEGORIES"), QStringLiteral("Pop"),
                      QStringLiteral("Rock")};
  }
  void TearDown() override {
    if (isLoaded<frmPopQuiz>()) unload(form<frmPopQuiz>());
    flushDeferredDeletes();
    clearLibraryTables();
    gStopRequested = false;
    AudioEngine::instance().setBackend(nullptr);
    IntakeHome::TearDown();
  }

  // A library track of `seconds` seconds under `genre`, by "Artist k".
  int addTrack(const QString& genre, int seconds, const QString& artist = {}) {
    const int id = trackCount() + 1;
    growTrackTable(id);
    const QString name = QStringLiteral("Artist %1 - Song %1").arg(id);
    const QString path = App::Path() + QStringLiteral("/music/") + name + QStringLiteral(".wav");
    test::writeToneWav(path, int64_t(seconds) * kRate, 1, kRate, 200 + 20 * id);
    gTrackName[id] = name;
    gTrackPath[id] = path;
    gTrackCategories[id] = QStringLiteral("~ALL CATEGORIES,") + genre;
    gTrackArtists[id] = QStringLiteral("~ALL ARTISTS,") +
                        (artist.isEmpty() ? QStringLiteral("Artist %1").arg(id) : artist);
    gTrackAlbums[id] = QStringLiteral("~ALL ALBUMS,Album %1").arg(id);
    gTrackDate[id] = QStringLiteral("1999-Jan");
    gTrackHiPos[id] = QStringLiteral("3");
    gTrackDuration[id] = seconds;
    return id;
  }

  // Opens the quiz with the virtual waits, both genres chosen and the mixer selected.
  frmPopQuiz& open() {
    frmPopQuiz& q = form<frmPopQuiz>();
    auto w = std::make_unique<VirtualWaits>(*backend);
    waits = w.get();
    q.waits = std::move(w);
    q.random = std::make_unique<ClockSeededRandom>(7u);
    q.Command1_Click(1);
    selectMixer(q, QStringLiteral("Whoosh.wav"));
    return q;
  }
  static void selectMixer(frmPopQuiz& q, const QString& name) {
    for (int i = 0; i < q.Combo1->ListCount(); ++i)
      if (q.Combo1->List(i) == name) q.Combo1->setListIndex(i);
  }
  // Adds elements of the kinds given (0 chain, 1 snippet, 2 question).
  static void addElements(frmPopQuiz& q, std::initializer_list<int> kinds) {
    for (int kind : kinds) {
      q.List3->setListIndex(kind);
      q.Command3_Click(0);
    }
  }

  test::ScriptedDialogs dialogs;
  std::shared_ptr<VirtualBackend> backend;
  VirtualWaits* waits = nullptr;
};

TEST_F(PopQuiz, FormatRefusesAPoolSmallerThanTheSetUp) {
  for (int i = 0; i < 5; ++i) addTrack(QStringLiteral("Pop"), 12);
  frmPopQuiz& q = open();
  q.UpDown1->setValue(4);
  addElements(q, {0, 1, 2});
  EXPECT_EQ(q.Label20->Caption(), QStringLiteral("6"));
  EXPECT_EQ(q.Label14->Caption(), QStringLiteral("3"));
  dialogs.answerMsgBox(
      vbOK, QStringLiteral("Your 3 Element Set Up Requires 6 Tracks to be Available For Use "
                           "!\r\nTARVO 2007 Found 5 Suitable Tracks Within The Specified "
                           "Genres !\r\nPlease select More Genres !"));
  q.Command4_Click();
  EXPECT_FALSE(q.Command5->isEnabled());
  EXPECT_EQ(q.Label18->Caption(), QStringLiteral("5"));
}

TEST_F(PopQuiz, RunsAChainASnippetAndAQuestionToDone) {
  for (int i = 0; i < 8; ++i) addTrack(i % 2 ? QStringLiteral("Rock") : QStringLiteral("Pop"), 14);
  frmPopQuiz& q = open();
  q.UpDown1->setValue(3);
  q.Option1[0]->setValue(true);  // start of tracks
  addElements(q, {0, 1, 2});
  q.Command4_Click();
  ASSERT_TRUE(q.Command5->isEnabled());
  EXPECT_EQ(q.Label13->Caption(), QStringLiteral("Pop Quiz Ready"));
  EXPECT_EQ(q.Command5->Caption(), QStringLiteral("Start Element 1 Of 3"));

  StartCounter mixer(*q.MediaPlayer1);
  bool stopShown = true;
  waits->afterPass = [&] {
    mixer.look();
    stopShown = stopShown && q.Command10->isVisibleTo(&q);
  };
  q.Command5->Click();
  EXPECT_EQ(mixer.starts, 3);  // the mixer after each snippet of the chain
  EXPECT_TRUE(stopShown);
  EXPECT_FALSE(q.Command10->isVisibleTo(&q));
  const QString chain = q.run.record(1);
  const QStringList members = chain.split(QLatin1Char(':'));
  ASSERT_EQ(members.size(), 3);
  for (const QString& m : members) {
    const QStringList f = m.split(QLatin1Char(','));
    ASSERT_EQ(f.size(), 5) << m.toStdString();
    EXPECT_EQ(f[1], QStringLiteral("0"));
    EXPECT_EQ(f[2], QStringLiteral("5"));
    EXPECT_EQ(f[4], QStringLiteral("0"));
  }
  EXPECT_EQ(
      q.run.text(1),
      QStringLiteral("Play Snippet String (Element 1 Of 3)\r\nWho Were the 3 Artists And Tracks "
                     "Snippets Just Played ?"));
  EXPECT_TRUE(q.run.answer(1).startsWith(QStringLiteral("(1) Artist ")));
  EXPECT_EQ(q.Command5->Caption(), QStringLiteral("Start Element 2 Of 3"));

  mixer.starts = 0;
  q.Command5->Click();
  EXPECT_EQ(mixer.starts, 1);
  EXPECT_TRUE(q.run.record(2).endsWith(QStringLiteral(",0,5,1,1")));
  q.Command5->Click();
  EXPECT_EQ(q.run.record(3), QStringLiteral("Q"));
  EXPECT_EQ(q.pool.used().size(), 5u);
  ASSERT_EQ(q.List5->ListCount(), 3);
  EXPECT_EQ(q.List5->List(0), QStringLiteral("1 - Playing Snippets Chain"));
  EXPECT_EQ(q.List5->List(1), QStringLiteral("2 - Playing Snippet"));
  EXPECT_EQ(q.List5->List(2), QStringLiteral("3 - Asking Question"));
  EXPECT_EQ(q.Command5->Caption(), QStringLiteral("Done"));
  EXPECT_FALSE(q.Command5->isEnabled());

  // Replays and the mixer button do not bring the run button back after the last element.
  q.List5->setListIndex(0);
  EXPECT_TRUE(q.Command11->isEnabled());
  mixer.starts = 0;
  q.Command11_Click();
  EXPECT_EQ(mixer.starts, 3);
  EXPECT_EQ(q.run.record(1), chain);
  q.Command12_Click();
  EXPECT_FALSE(q.Command5->isEnabled());
  EXPECT_TRUE(q.Command4->isEnabled());
  q.List5->setListIndex(2);
  EXPECT_FALSE(q.Command11->isEnabled());  // a question has nothing to replay
}

TEST_F(PopQuiz, StopDuringTheThirdOfFourChainMembersCancelsTheElement) {
  for (int i = 0; i < 8; ++i) addTrack(QStringLiteral("Pop"), 12);
  frmPopQuiz& q = open();
  q.UpDown1->setValue(4);
  addElements(q, {2, 0});
  q.Command4_Click();
  q.Command5->Click();  // the question
  const std::vector<int> usedBefore = q.pool.used();
  ASSERT_EQ(usedBefore.size(), 1u);
  waits->afterPass = [&] {
    if (q.Label13->Caption() == QStringLiteral("Playing Snippets(3 Of 4)")) q.Command10_Click();
  };
  q.Command5->Click();
  EXPECT_EQ(q.Label13->Caption(), QStringLiteral("Play Snippets Cancelled"));
  EXPECT_EQ(q.pool.used(), usedBefore);
  EXPECT_FALSE(gStopRequested);
  EXPECT_EQ(q.run.currentElement(), 2);
  EXPECT_EQ(q.Command5->Caption(), QStringLiteral("Start Element 2 Of 2"));
  EXPECT_TRUE(q.Command5->isEnabled());
  ASSERT_EQ(q.List5->ListCount(), 1);
  EXPECT_EQ(q.List5->List(0), QStringLiteral("1 - Asking Question"));
}

// A track's file opens while the window goes on answering: an open that takes long (a long file
// on a slow share) holds back neither the window nor STOP. Between the snippets of a chain
// nothing waits beyond the gap the quiz itself puts there (the mixer sound and the fade-in, on the
// audio clock): the next member's file opens while the one before it plays.
TEST_F(PopQuiz, TheWindowAnswersWhileATrackOpensAndSnippetsFollowWithinTheirGap) {
  for (int i = 0; i < 6; ++i) addTrack(QStringLiteral("Pop"), 12);
  frmPopQuiz& q = open();
  q.UpDown1->setValue(5);
  q.Option1[0]->setValue(true);  // start of tracks
  addElements(q, {0});
  q.Command4_Click();

  // Each open lasts until the window has handled an event posted from it (5 s at most).
  std::atomic<int> opens{0}, answered{0};
  q.openTrack = [&q, &opens, &answered](const QString& path) {
    ++opens;
    auto handled = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::invokeMethod(
        &q, [handled] { *handled = true; }, Qt::QueuedConnection);
    for (int i = 0; i < 500 && !*handled; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (*handled) ++answered;
    return AudioDecoder::open(path);
  };

  // Each snippet's sound start and end (its fade-out done, the mixer starting), on the virtual
  // clock.
  std::vector<int64_t> starts, ends;
  std::vector<int> opensByEnd;  // the opens begun by the end of each snippet
  size_t waitedFor = 0;
  auto look = [&] {
    const bool mix = q.MediaPlayer1->PlayState() == MediaPlayer::mpPlaying;
    const bool snippet = !mix && q.MediaPlayer2->PlayState() == MediaPlayer::mpPlaying &&
                         q.MediaPlayer2->CurrentPosition() > q.SnippetStart;
    if (snippet && starts.size() == ends.size()) starts.push_back(waits->elapsedMs);
    // While a member plays, the next member's open may begin on its worker thread at any moment:
    // the test gives it up to 5 s of real time (the audio clock stands still meanwhile).
    if (snippet && starts.size() > ends.size() && starts.size() < 5 && waitedFor < starts.size()) {
      waitedFor = starts.size();
      for (int i = 0; i < 500 && opens < int(starts.size()) + 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (mix && ends.size() < starts.size()) {
      ends.push_back(waits->elapsedMs);
      opensByEnd.push_back(opens);
    }
  };
  waits->afterPass = look;
  waits->afterFadeStep = look;
  q.Command5->Click();

  EXPECT_EQ(q.Label13->Caption(), q.run.text(1));  // the chain ran to its end
  EXPECT_EQ(opens, 5);
  EXPECT_EQ(answered, 5) << "the window did not answer while a track opened";
  ASSERT_EQ(starts.size(), 5u);
  ASSERT_EQ(ends.size(), 5u);
  const int64_t mixerMs = std::llround(q.MediaPlayer1->Duration() * 1000);
  const int64_t fadeInMs = 26 * 5;
  for (size_t k = 1; k < starts.size(); ++k)
    EXPECT_LE(starts[k] - ends[k - 1], mixerMs + fadeInMs + 2 * waits->passMs)
        << "snippet " << k + 1;
  // Each member's file began to open while the member before it played.
  EXPECT_EQ(opensByEnd, (std::vector<int>{2, 3, 4, 5, 5}));
}

// While a snippet's file opens the window answers, and what the DJ does there counts: the run
// button is not taken again, STOP or closing the window ends the wait for the file at once (a hung
// share may never answer) and cancels the element before any of the snippet sounds, and the window
// closes once the element has ended. The open left behind ends later on its own and is thrown away.
TEST_F(PopQuiz, StopOrCloseWhileATrackOpensCancelsBeforeTheSnippetSounds) {
  enum Kind { kChain = 0, kSnippet = 1, kReplay };
  struct Case {
    const char* name;
    Kind kind;
    bool byClose;
    const char* caption;  // when the window stays
  };
  const Case cases[] = {{"snippet, STOP", kSnippet, false, "Play Snippet Cancelled"},
                        {"snippet, window closed", kSnippet, true, nullptr},
                        {"chain, STOP", kChain, false, "Play Snippets Cancelled"},
                        {"chain, window closed", kChain, true, nullptr},
                        {"replay of a snippet, STOP", kReplay, false, nullptr},
                        {"replay of a snippet, window closed", kReplay, true, nullptr}};
  for (int i = 0; i < 4; ++i) addTrack(QStringLiteral("Pop"), 12);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frmPopQuiz& q = open();
    q.UpDown1->setValue(3);
    addElements(q, {c.kind == kChain ? 0 : 1});
    q.Command4_Click();
    q.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&q));

    // Each open lasts until the test releases it (or 5 s have passed, so that a wait that does
    // not end on STOP fails the test rather than hanging it).
    std::atomic<int> opens{0};
    std::atomic<bool> acted{false};
    std::atomic<bool> released{false};
    std::atomic<bool> openEnded{false};
    q.openTrack = [&](const QString& path) {
      ++opens;
      for (int i = 0; i < 500 && !released; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::unique_ptr<AudioDecoder> decoder = AudioDecoder::open(path);
      openEnded = true;
      return decoder;
    };
    QPushButton* run = q.Command5;
    if (c.kind == kReplay) {  // the element played through first, then replayed
      released = true;
      QTest::mouseClick(q.Command5, Qt::LeftButton);
      ASSERT_EQ(q.List5->ListCount(), 1);
      q.List5->setListIndex(0);
      run = q.Command11;
      released = false;
      openEnded = false;
      opens = 0;
    }
    const std::vector<int> usedBefore = q.pool.used();
    int sounded = 0;  // the waits that found the snippet player playing
    auto look = [&] {
      if (q.MediaPlayer2->PlayState() == MediaPlayer::mpPlaying) ++sounded;
    };
    waits->afterPass = look;
    waits->afterFadeStep = look;
    bool runEnabled = true;
    const auto act = [&] {
      // The first open is under way: the button is disabled under the hand.
      runEnabled = run->isEnabled();
      QTest::mouseClick(run, Qt::LeftButton);
      if (c.byClose)
        q.close();
      else
        QTest::mouseClick(q.Command10, Qt::LeftButton);
      acted = true;
    };
    const auto opening = [&] { return opens > 0; };
    actWhen(&q, opening, act);
    QTest::mouseClick(run, Qt::LeftButton);
    EXPECT_TRUE(acted);
    EXPECT_FALSE(openEnded) << "the wait lasted until the open ended";
    // The open left behind ends now, after the window has gone or while it stays; what it opened
    // is thrown away.
    const auto endTheOpen = [&] {
      released = true;
      EXPECT_TRUE(QTest::qWaitFor([&] { return openEnded.load(); }));
      QCoreApplication::processEvents();
    };
    EXPECT_FALSE(runEnabled);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(sounded, 0) << "the snippet played after the DJ's stop";
    EXPECT_EQ(q.pool.used(), usedBefore);
    EXPECT_FALSE(gStopRequested);
    if (c.byClose) {
      QCoreApplication::processEvents();
      EXPECT_FALSE(isLoaded<frmPopQuiz>()) << "the window stayed open";
      flushDeferredDeletes();
      endTheOpen();
      continue;
    }
    endTheOpen();
    EXPECT_NE(q.MediaPlayer2->PlayState(), MediaPlayer::mpPlaying);
    if (c.caption) {
      EXPECT_EQ(q.Label13->Caption(), QString::fromLatin1(c.caption));
      EXPECT_EQ(q.List5->ListCount(), 0);
      EXPECT_EQ(q.run.currentElement(), 1);
    } else {
      EXPECT_EQ(q.List5->ListCount(), 1);  // a replay keeps its element
    }
    EXPECT_TRUE(run->isEnabled());
    unload(q);
    flushDeferredDeletes();
  }
}

// An open left behind by STOP on a hung share keeps its thread until the share answers: however
// many there are (more than the machine has cores), the next snippet's file starts opening at once.
TEST_F(PopQuiz, OpensLeftBehindOnAHungShareHoldUpNoLaterOpen) {
  for (int i = 0; i < 4; ++i) addTrack(QStringLiteral("Pop"), 12);
  frmPopQuiz& q = open();
  q.UpDown1->setValue(3);
  addElements(q, {1});
  q.Command4_Click();
  q.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&q));

  // Every open hangs until the share answers (or 20 s have passed, so that a held-up open fails
  // the test rather than hanging it).
  struct Share {
    std::atomic<bool> answers{false};
    std::atomic<int> started{0}, ended{0};
  };
  auto share = std::make_shared<Share>();
  q.openTrack = [share](const QString& path) {
    ++share->started;
    for (int i = 0; i < 2000 && !share->answers; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ++share->ended;
    return AudioDecoder::open(path);
  };
  const int leftBehind = QThread::idealThreadCount() + 1;
  // STOP once the snippet's open is under way.
  const auto stopWhenOpening = [&q, share](int opening) {
    const auto started = [share, opening] { return share->started >= opening; };
    actWhen(&q, started, [&q] { QTest::mouseClick(q.Command10, Qt::LeftButton); });
  };
  for (int i = 0; i < leftBehind; ++i) {
    stopWhenOpening(i + 1);
    QTest::mouseClick(q.Command5, Qt::LeftButton);
    ASSERT_TRUE(q.Command5->isEnabled());
  }
  // One more snippet: its open starts beside the hung ones.
  stopWhenOpening(leftBehind + 1);
  QTest::mouseClick(q.Command5, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return share->started == leftBehind + 1; }, 2000))
      << share->started << " of " << leftBehind + 1 << " opens started";
  EXPECT_EQ(share->ended, 0);

  share->answers = true;
  EXPECT_TRUE(QTest::qWaitFor([&] { return share->ended == share->started; }, 5000));
  QCoreApplication::processEvents();
  unload(q);
  flushDeferredDeletes();
}

// A settings disk that refuses the quiz's settings: Exit closes the quiz all the same, and the
// DJ is told once, in a message that waits for nobody.
TEST_F(PopQuiz, ExitClosesTheQuizWhenItsSettingsCannotBeSaved) {
  QTest::mouseClick(open().Command2, Qt::LeftButton);  // a save that works first
  ASSERT_FALSE(isLoaded<frmPopQuiz>());
  test::settingsWritten();
  flushDeferredDeletes();
  frmPopQuiz& q = open();
  q.show();
  FailNextSaveStep(SaveStep::Sync);
  QTest::mouseClick(q.Command2, Qt::LeftButton);
  EXPECT_FALSE(isLoaded<frmPopQuiz>());  // at once: the save does not wait for the disk
  test::settingsWritten();
  ClearSaveFault();
  ASSERT_EQ(dialogs.notices().size(), 1);
  EXPECT_TRUE(dialogs.notices().first().contains("The settings of the Pop Quiz window"));
}

TEST_F(PopQuiz, AMissingMixerBlocksEvenAQuestion) {
  for (int i = 0; i < 3; ++i) addTrack(QStringLiteral("Pop"), 12);
  frmPopQuiz& q = open();
  addElements(q, {2});
  q.Command4_Click();
  selectMixer(q, QStringLiteral("None"));
  dialogs.answerMsgBox(vbOK, QStringLiteral("Snippet Mixer Not Found !"));
  q.Command5->Click();
  EXPECT_EQ(q.List5->ListCount(), 0);
  EXPECT_EQ(q.run.currentElement(), 1);
  EXPECT_TRUE(q.pool.used().empty());
  EXPECT_TRUE(q.Command5->isEnabled());
}

TEST_F(PopQuiz, ATrackShorterThanTheSnippetEndsAtItsEnd) {
  addTrack(QStringLiteral("Pop"), 3);
  frmPopQuiz& q = open();
  q.UpDown2->setValue(8);
  addElements(q, {1});
  q.Command4_Click();
  q.Command5->Click();  // no STOP: the loop ends with the file
  EXPECT_TRUE(q.run.record(1).endsWith(QStringLiteral(",0,8,1,1")));
  EXPECT_EQ(q.Command5->Caption(), QStringLiteral("Done"));
  EXPECT_LT(waits->passes, 200);
}

// A play loop leaves the processor free while its sound plays: every round runs the event loop
// for the round's time instead of passing straight through it. The mixer is played on the form's
// own waits, each round also moving the virtual clock on by 20 ms of sound, so its second takes
// some fifty rounds, and never less time than that many round times.
TEST_F(PopQuiz, APlayLoopWaitsOnTheEventLoopEveryRound) {
  struct CountedRounds : QuizWaits {
    explicit CountedRounds(VirtualBackend& b) : backend(b) {}
    bool playRound() override {
      ++rounds;
      const bool going = QuizWaits::playRound();
      backend.advance(20 * 44100 / 1000);
      return going;
    }
    VirtualBackend& backend;
    int rounds = 0;
  };
  frmPopQuiz& q = open();
  auto owned = std::make_unique<CountedRounds>(*backend);
  const CountedRounds& counted = *owned;
  q.waits = std::move(owned);
  waits = nullptr;
  q.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&q));
  QElapsedTimer clock;
  clock.start();
  QTest::mouseClick(q.Command12, Qt::LeftButton);  // Play Mixer
  const qint64 elapsed = clock.elapsed();
  ASSERT_GE(counted.rounds, 40);
  EXPECT_GE(elapsed, qint64(counted.rounds) * QuizWaits::kPlayRoundMs);
  EXPECT_EQ(q.MediaPlayer1->PlayState(), MediaPlayer::mpStopped);

  // What the DJ does during a round counts: Play Mixer is not taken again, and closing the window
  // stops the sound within a round and closes it once the loop has ended.
  const int before = counted.rounds;
  bool takenAgain = true;
  QTimer::singleShot(100, &q, [&] {
    takenAgain = q.Command12->isEnabled();
    QTest::mouseClick(q.Command12, Qt::LeftButton);
    q.close();
  });
  QTest::mouseClick(q.Command12, Qt::LeftButton);
  EXPECT_FALSE(takenAgain);
  EXPECT_LT(counted.rounds - before, 25);  // stopped well before the mixer's end
  EXPECT_EQ(q.MediaPlayer1->PlayState(), MediaPlayer::mpStopped);
  QCoreApplication::processEvents();
  EXPECT_FALSE(isLoaded<frmPopQuiz>());
}

TEST_F(PopQuiz, AUsedUpPoolEndsTheElementAndGivesItsTracksBack) {
  for (int i = 0; i < 3; ++i) addTrack(QStringLiteral("Pop"), 10);
  frmPopQuiz& q = open();
  q.UpDown1->setValue(2);
  addElements(q, {0});
  q.Command4_Click();
  q.UpDown1->setValue(4);  // raised after formatting: the pool cannot serve the chain
  dialogs.answerMsgBox(vbOK, QStringLiteral("No Unused Tracks Left In The Pool !"));
  q.Command5->Click();
  EXPECT_TRUE(q.pool.used().empty());
  EXPECT_EQ(q.List5->ListCount(), 0);
  EXPECT_EQ(q.run.currentElement(), 1);
  EXPECT_EQ(q.Command5->Caption(), QStringLiteral("Start Element 1 Of 1"));
}

TEST_F(PopQuiz, AMissingTrackFileLeavesTheElementUnused) {
  const int gone = addTrack(QStringLiteral("Pop"), 10);
  frmPopQuiz& q = open();
  addElements(q, {1});
  q.Command4_Click();
  QFile::remove(gTrackPath[gone]);
  dialogs.answerMsgBox(vbOK);  // the load error's description
  q.Command5->Click();
  EXPECT_TRUE(q.pool.used().empty());
  EXPECT_EQ(q.List5->ListCount(), 0);
  EXPECT_EQ(q.run.currentElement(), 1);
  EXPECT_TRUE(q.Command5->isEnabled());
  EXPECT_FALSE(q.Command10->isVisibleTo(&q));

  // A replay skips a track whose file has gone, without a message.
  q.run.Format(1);
  q.run.setRecord(1, QStringLiteral("%1,0,5,1,1").arg(gone));
  q.List5->AddItem(QStringLiteral("1 Saved Snippet"));
  q.List5->setListIndex(0);
  const int passes = waits->passes;
  q.Command11_Click();
  EXPECT_EQ(waits->passes, passes);  // nothing played

  // No introduction chosen.
  dialogs.answerMsgBox(vbOK, QStringLiteral("Introduction Media file Not found!"));
  q.Command8_Click();
  EXPECT_EQ(q.Label13->Caption(), QString());
}

// The answer panel over hand-made element records.
class PopQuizAnswers : public PopQuiz {
 protected:
  frmPopQuiz& openWithElements() {
    track = addTrack(QStringLiteral("Pop"), 50);
    frmPopQuiz& q = open();
    q.run.Format(3);
    q.run.setText(1, QStringLiteral("chain"));
    q.run.setAnswer(1, QStringLiteral("(1) A, a:(2) B, b:(3) C, c"));
    q.run.setRecord(1, QStringLiteral("%1,30,45,1,0:%1,0,5,1,0:%1,10,15,1,0").arg(track));
    q.run.setText(2, QStringLiteral("question"));
    q.run.setAnswer(2, QStringLiteral("Artist"));
    q.run.setRecord(2, QStringLiteral("Q"));
    q.run.setAnswer(3, QStringLiteral("A, a:B, b"));
    q.run.setRecord(3, QStringLiteral("%1,0,5,1,0").arg(track));
    for (int i = 1; i <= 3; ++i) q.List5->AddItem(QString::number(i));
    return q;
  }
  void showAnswers(frmPopQuiz& q, int element, int row) {
    q.List5->setListIndex(element - 1);
    q.Command9_Click();
    q.List7->setListIndex(row);
    q.List7_Click();
  }
  int track = 0;
};

TEST_F(PopQuizAnswers, RowsPairAnswersWithRecordsByPlace) {
  frmPopQuiz& q = openWithElements();
  showAnswers(q, 2, 0);
  ASSERT_EQ(q.List7->ListCount(), 1);
  EXPECT_EQ(q.List7->List(0), QStringLiteral("Artist"));
  EXPECT_EQ(q.AnswerRecord[0], QStringLiteral("0"));
  for (CommandButton* b : {q.Command15, q.Command16, q.Command18[0], q.Command18[1]})
    EXPECT_FALSE(b->isEnabled());

  showAnswers(q, 1, 1);
  ASSERT_EQ(q.List7->ListCount(), 3);
  EXPECT_EQ(q.List7->List(0),
            QStringLiteral("(1) A, a (File Id= %1 : Start= 30 : End= 45").arg(track));
  EXPECT_EQ(q.AnswerRecord[2], QStringLiteral("%1,10,15").arg(track));
  for (CommandButton* b : {q.Command15, q.Command16, q.Command18[0], q.Command18[1]})
    EXPECT_TRUE(b->isEnabled());

  // An answer without a record of its own gets none (the list is not cut short).
  showAnswers(q, 3, 1);
  ASSERT_EQ(q.List7->ListCount(), 2);
  EXPECT_EQ(q.AnswerRecord[1], QStringLiteral("0"));
  EXPECT_FALSE(q.Command16->isEnabled());
}

TEST_F(PopQuizAnswers, WholeTrackCuesTheMixerOnceAtEachEndOfTheSnippet) {
  frmPopQuiz& q = openWithElements();
  showAnswers(q, 1, 0);  // 30..45
  StartCounter mixer(*q.MediaPlayer1);
  std::vector<int> cueSeconds;
  waits->passMs = 100;
  waits->afterPass = [&] {
    const int before = mixer.starts;
    mixer.look();
    if (mixer.starts > before) cueSeconds.push_back(int(q.MediaPlayer2->CurrentPosition()));
  };
  q.Command15_Click();
  EXPECT_EQ(cueSeconds, (std::vector<int>{30, 45}));
  // The strip spans the whole track: a tick at each of its 49 inner seconds, and the yellow
  // marker over seconds 30 to 45.
  const QImage strip = q.Picture9->image();
  const int ticks = blackTicks(strip);
  EXPECT_EQ(ticks, 49);
  const double perSecond = q.Picture9->width() / 50.0;
  EXPECT_NEAR(q.Label22->x(), 30 * perSecond, 1.0);
  EXPECT_NEAR(q.Label22->width(), 15 * perSecond, 1.0);
  EXPECT_FALSE(q.Command15->isEnabled());  // until the row is clicked again
  EXPECT_TRUE(q.Command18[1]->isEnabled());
  EXPECT_FALSE(q.Command10->isVisibleTo(&q));
}

TEST_F(PopQuizAnswers, SeekingStaysInsideTheTrack) {
  frmPopQuiz& q = openWithElements();
  showAnswers(q, 1, 0);
  double lowest = 1e9, highest = 0, previous = 0;
  int pass = 0;
  waits->afterPass = [&] {
    const double p = q.MediaPlayer2->CurrentPosition();
    // Within two seconds of the end ">" no longer moves the position: it plays on to the end.
    if (previous > q.MediaPlayer2->Duration() - 2) {
      EXPECT_LT(p - previous, 0.5) << previous;
    }
    previous = p;
    lowest = std::min(lowest, p);
    highest = std::max(highest, p);
    ++pass;
    if (pass == 1) q.Command18_MouseDown(0);  // "<" held at the start: nothing to go back to
    if (pass == 20) {
      EXPECT_LT(q.MediaPlayer2->CurrentPosition(), 2.1);
      q.Command18_MouseUp(0);
      q.Command18_MouseDown(1);  // ">" held to the end
    }
  };
  q.Command15_Click();
  EXPECT_GE(lowest, 0.0);
  EXPECT_LE(highest, q.MediaPlayer2->Duration());
  EXPECT_LT(pass, 100);  // wound to the end two seconds a pass
  q.Command18_MouseUp(1);
  EXPECT_FALSE(q.SeekForwardHeld);
}

// "<" and ">" wind while the hand holds them: a button disabled or hidden under the hand (the
// answer panel reset, the panel hidden) ends no wind; the hand's release ends it.
TEST_F(PopQuizAnswers, OnlyTheHandsReleaseEndsAWind) {
  frmPopQuiz& q = openWithElements();
  q.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&q));
  showAnswers(q, 1, 0);
  const struct {
    const char* name;
    void (*underTheHand)(frmPopQuiz&, int);
  } cases[] = {
      {"button disabled", [](frmPopQuiz& f, int i) { f.Command18[i]->setEnabled(false); }},
      {"button hidden", [](frmPopQuiz& f, int i) { f.Command18[i]->hide(); }},
  };
  for (const auto& c : cases) {
    for (int i : {0, 1}) {
      SCOPED_TRACE(testing::Message() << c.name << ", button " << i);
      bool& held = i == 0 ? q.SeekBackHeld : q.SeekForwardHeld;
      CommandButton* b = q.Command18[i];
      const QPoint middle = b->rect().center();
      QTest::mousePress(b, Qt::LeftButton, {}, middle);
      EXPECT_TRUE(held);
      c.underTheHand(q, i);
      waitAtLeast(100);
      EXPECT_TRUE(held) << "the wind ended under the hand";
      QTest::mouseRelease(b, Qt::LeftButton, {}, middle);
      waitAtLeast(20);
      EXPECT_FALSE(held);
      b->show();
      b->setEnabled(true);
    }
  }
}

TEST_F(PopQuizAnswers, SpansTheQuizCannotMakeAreNotPlayedAndTheStripStaysBounded) {
  frmPopQuiz& q = openWithElements();  // a 50-second track
  const struct {
    const char* span;
    bool playable;
  } cases[] = {
      {"0,2000000000", false},  // longer than any snippet
      {"10,31", false},         // 21 seconds
      {"40,55", false},         // past the track's end
      {"30,50", true},         {"0,5", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.span);
    q.run.setRecord(3, QStringLiteral("%1,%2,1,1").arg(track).arg(QLatin1String(c.span)));
    showAnswers(q, 3, 0);
    EXPECT_EQ(q.AnswerRecord[0] != QStringLiteral("0"), c.playable);
    EXPECT_EQ(q.Command16->isEnabled(), c.playable);
  }

  // A span handed to the answer playback as it is: the strip draws a bounded number of ticks and
  // the snippet's mark stays inside it.
  showAnswers(q, 3, 0);
  q.AnswerRecord[0] = QStringLiteral("%1,0,2000000000").arg(track);
  q.Command16_Click();
  const QImage strip = q.Picture9->image();
  const int ticks = blackTicks(strip);
  EXPECT_LE(ticks, q.Picture9->width() / 3);
  q.Command15_Click();
  EXPECT_GE(q.Label22->x(), 0);
  EXPECT_LE(q.Label22->x() + q.Label22->width(), q.Picture9->width());
}

TEST_F(PopQuizAnswers, StopFadesTheAnswerOutIn26Steps) {
  frmPopQuiz& q = openWithElements();
  for (int which : {15, 16}) {
    showAnswers(q, 1, 0);
    std::vector<long> volumes;
    waits->afterPass = [&] {
      if (q.MediaPlayer2->CurrentPosition() > 32) q.Command10_Click();
    };
    waits->afterFadeStep = [&] { volumes.push_back(q.MediaPlayer2->Volume()); };
    if (which == 15)
      q.Command15_Click();
    else
      q.Command16_Click();
    waits->afterFadeStep = nullptr;
    // Each step's wait comes before its volume: the first wait sees full volume, the last -2400.
    ASSERT_EQ(volumes.size(), 26u) << which;
    EXPECT_EQ(volumes.front(), 0);
    EXPECT_EQ(q.MediaPlayer2->Volume(), -2500);
    EXPECT_FALSE(gStopRequested);
    EXPECT_NE(q.MediaPlayer2->PlayState(), MediaPlayer::mpPlaying);
  }
}

TEST_F(PopQuiz, SettingsSurviveAndBadFieldsKeepTheirDefaults) {
  {
    frmPopQuiz& q = open();
    EXPECT_TRUE(q.Option1[3]->Value());
    EXPECT_EQ(q.Label4->Caption(), QStringLiteral("5"));
    EXPECT_EQ(q.Label6->Caption(), QStringLiteral("5"));
    EXPECT_EQ(q.Combo2->Text(), QStringLiteral("None"));
    EXPECT_EQ(q.windowTitle(), QStringLiteral("TARVO 2007 Pop Quiz V1.1"));
    ASSERT_EQ(q.List1->ListCount(), 2);  // "~ALL CATEGORIES" is not offered
    unload(q);
  }
  EXPECT_EQ(GetSetting(QStringLiteral("PopQuiz"), QStringLiteral("Settings")),
            QStringLiteral("4,5,5,Whoosh.wav,None"));

  const struct {
    const char* stored;
    int mode, chain, length;
    const char* mixer;
  } cases[] = {
      {"2,7,12,Whoosh.wav,None", 2, 7, 12, "Whoosh.wav"},
      {"9,99,abc,Gone.mp3,None", 4, 5, 5, "None"},
      {"1,3", 4, 5, 5, "None"},
      {"3,0,21,None,None", 3, 5, 5, "None"},
  };
  for (const auto& c : cases) {
    SaveSetting(QStringLiteral("PopQuiz"), QStringLiteral("Settings"),
                QString::fromLatin1(c.stored));
    frmPopQuiz& q = form<frmPopQuiz>();
    EXPECT_EQ(q.PositionMode, c.mode) << c.stored;
    EXPECT_TRUE(q.Option1[c.mode - 1]->Value()) << c.stored;
    EXPECT_EQ(q.ChainQuantity, c.chain) << c.stored;
    EXPECT_EQ(q.Label6->Caption(), QString::number(c.length)) << c.stored;
    EXPECT_EQ(q.Combo1->Text(), QString::fromLatin1(c.mixer)) << c.stored;
    EXPECT_EQ(q.MixerPath.isEmpty(), QString::fromLatin1(c.mixer) == QStringLiteral("None"));
    unload(q);
    flushDeferredDeletes();
  }
}

TEST_F(PopQuiz, ChainQuantityKeepsTheTracksRequiredInStep) {
  addTrack(QStringLiteral("Pop"), 10);
  frmPopQuiz& q = open();
  q.UpDown1->setValue(6);  // with no elements the total stays 0
  EXPECT_EQ(q.Label20->Caption(), QStringLiteral("0"));
  q.UpDown1->setValue(5);
  addElements(q, {0, 0, 2});
  EXPECT_EQ(q.Label20->Caption(), QStringLiteral("11"));
  q.UpDown1->setValue(7);
  EXPECT_EQ(q.Label20->Caption(), QStringLiteral("15"));
  q.List4->setListIndex(0);
  q.Command3_Click(1);  // removing a chain takes away the current quantity
  EXPECT_EQ(q.Label20->Caption(), QStringLiteral("8"));
}

TEST_F(PopQuiz, ClosingWhilePlayingStopsTheLoopAndThenCloses) {
  addTrack(QStringLiteral("Pop"), 40);
  frmPopQuiz& q = open();
  q.UpDown2->setValue(20);
  addElements(q, {1});
  q.Command4_Click();
  QPointer<frmPopQuiz> guard(&q);
  bool asked = false;
  waits->afterPass = [&] {
    if (!asked && q.MediaPlayer2->CurrentPosition() > 2) {
      asked = true;
      EXPECT_FALSE(unload(q, vbFormControlMenu));  // refused while the snippet plays
      EXPECT_TRUE(gStopRequested);
    }
  };
  q.Command5->Click();
  EXPECT_TRUE(asked);
  EXPECT_TRUE(isLoaded<frmPopQuiz>());  // still there when the click returns
  EXPECT_EQ(q.Label13->Caption(), QStringLiteral("Play Snippet Cancelled"));
  QCoreApplication::processEvents();
  EXPECT_FALSE(isLoaded<frmPopQuiz>());
}

TEST_F(PopQuiz, AddingAMixerAsksAboutALongOneAndCopiesNothingOnNo) {
  frmPopQuiz& q = open();
  const QString longMixer = path(QStringLiteral("Long.wav"));
  test::writeToneWav(longMixer, kRate * 15 / 2, 1, kRate);
  dialogs.answerFile({true, {longMixer}});
  dialogs.answerMsgBox(vbNo, QStringLiteral(" Has A Play Duration of 7.5 Seconds"));
  q.Command6_Click();
  EXPECT_FALSE(QFile::exists(QuizMixersFolder() + QStringLiteral("/Long.wav")));
  EXPECT_EQ(dialogs.msgBoxes().back().title, QStringLiteral("Quiz mixer Duration!"));

  dialogs.answerFile({true, {longMixer}});
  dialogs.answerMsgBox(vbYes);
  q.Command6_Click();
  EXPECT_TRUE(QFile::exists(QuizMixersFolder() + QStringLiteral("/Long.wav")));
  EXPECT_EQ(q.Combo1->Text(), QStringLiteral("Long.wav"));
  EXPECT_TRUE(q.isEnabled());
}

TEST_F(PopQuiz, MissingMediaFoldersAreReportedOnceAndListNone) {
  QDir(QuizMixersFolder()).removeRecursively();
  QDir(QuizIntrosFolder()).removeRecursively();
  dialogs.answerMsgBox(vbOK);
  frmPopQuiz& q = open();
  EXPECT_EQ(dialogs.msgBoxes().size(), 1);
  EXPECT_EQ(q.Combo1->ListCount(), 1);
  EXPECT_EQ(q.Combo2->Text(), QStringLiteral("None"));
  dialogs.answerMsgBox(vbOK, QStringLiteral("Can't find Mixer To play !"));
  q.Command12_Click();
}

}  // namespace
}  // namespace tarvo
