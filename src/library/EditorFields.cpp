/*
 * Backs the two track data editors: it fills and checks their date and number boxes, records per
 * information file how its saves ended, and runs their reads beside the event loop. A save gets a
 * number when it is handed in, and its written or failed report brings that number back to decide
 * whether edits are kept, superseded or dropped. An editor opened later lays kept edits over the
 * lines the file then holds. The save record has no lock, so its calls belong on one thread; a
 * mutex guards the read hold alone.
 */
#include "library/EditorFields.h"

#include <QDate>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <exception>
#include <map>
#include <mutex>

#include "app/KeptEdits.h"
#include "library/TrackInfoFile.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/EventBoundary.h"
#include "platform/forms/Form.h"
#include "platform/forms/Twips.h"
#include "platform/fso/BackgroundWriter.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/TextFile.h"
#include "platform/settings/App.h"
#include "platform/vb/ErrorText.h"
#include "platform/vb/VbError.h"

namespace tarvo {

void ShowEditorFailure(const std::exception& e) {
  MsgBox(describeError(e), vbOKOnly, App::Title());
}

QMenu* MakeEditorMenu(Form* form, QMenuBar*& bar, const QString& title, const QString& name,
                      int width) {
  bar = new QMenuBar(form);
  bar->setObjectName(QStringLiteral("menuBar"));
  QMenu* menu = bar->addMenu(title);
  menu->setObjectName(name);
  setTwipsGeometry(bar, 0, 0, width, 330);
  return menu;
}

QAction* AddEditorMenuItem(QMenu* menu, const QString& caption, const QString& name,
                           std::function<void()> click) {
  QAction* item = menu->addAction(caption);
  item->setObjectName(name);
  onMenuClick(item, std::move(click));
  return item;
}

void fillYearBox(ComboBox* year) {
  // Counts down so that this year lands at index 0, the entry chosen below.
  for (int y = QDate::currentDate().year(); y >= 1950; --y) year->AddItem(QString::number(y));
  year->setListIndex(0);
}

namespace {
// Both the month box and MonthProblem take their list from here, so a month offered is a month
// accepted. The comparison minds letter case: "jan" is refused.
QStringList monthChoices() {
  return QStringLiteral("xxx,Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec").split(u',');
}
}  // namespace

void fillMonthBox(ComboBox* month) {
  for (const QString& m : monthChoices()) month->AddItem(m);
  month->setListIndex(0);
}

void showReleaseDate(const QString& line, ComboBox* year, ComboBox* month) {
  const qsizetype dash = line.indexOf(u'-');
  if (dash < 0) {
    year->setText(line);
    month->setText(QStringLiteral("xxx"));
    return;
  }
  // "1999-Jun-x" gives the year "1999" and the month "Jun".
  year->setText(line.left(dash));
  month->setText(line.mid(dash + 1).section(u'-', 0, 0));
}

QString YearProblem(const QString& year) {
  static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
  if (year.isEmpty() || fourDigits.match(year).hasMatch()) return {};
  return QStringLiteral("The Year \"") + year +
         QStringLiteral("\" Cannot Be Saved: A Year Is Four Digits (0000 For No Year) !");
}

QString MonthProblem(const QString& month) {
  if (monthChoices().contains(month)) return {};
  return QStringLiteral("The Month \"") + month +
         QStringLiteral("\" Cannot Be Saved: A Month Is xxx (No Month) Or Jan To Dec !");
}

QString TrackNumberProblem(const QString& what, const QString& text) {
  // "12.5" and "12,5" pass; "12.", ".5" and an empty text do not.
  static const QRegularExpression number(QStringLiteral("^[0-9]+([.,][0-9]+)?$"));
  if (text == u'?' || number.match(text).hasMatch()) return {};
  return QStringLiteral("The ") + what + QStringLiteral(" \"") + text +
         QStringLiteral("\" Cannot Be Saved: ") + what +
         QStringLiteral(" Is A Number, Or ? When Not Known !");
}

// ---- Saves of a track information file ----

namespace {

// What is known of the saves of one information file.
struct InfoFileSaves {
  quint64 latest = 0;  // the number of its latest save while that one is not over, else 0
  std::optional<KeptFileEdits> kept;
  // The lines the editors showed before the first of the saves that failed while a later one was
  // queued: the later saves build on them (their editors read the failed one's queued bytes), so
  // the edits of the last of them are kept over these, not over the failed bytes.
  std::optional<QStringList> base;

  bool empty() const { return latest == 0 && !kept && !base; }
};

// By the information file's path as the writers know it, upper-cased (a name is found letter case
// aside).
std::map<QString, InfoFileSaves>& infoFileSaves() {
  static std::map<QString, InfoFileSaves> saves;
  return saves;
}
// One count for all files, raised before use, so the first save is 1 and 0 stays free to mean that
// none is pending.
quint64 gInfoSaveNumber = 0;

QString keyOf(const QString& infoPath) { return BackgroundWriter::pathKey(infoPath).toUpper(); }
// The name the end of the program knows the file's kept edits by.
QString keptEditsKey(const QString& key) { return QStringLiteral("file:") + key; }

// Call this last: it may erase the entry, and a reference to it held by the caller dies with it.
void forgetIfEmpty(const QString& key) {
  const auto it = infoFileSaves().find(key);
  if (it != infoFileSaves().end() && it->second.empty()) infoFileSaves().erase(it);
}

// Clears both records together, so the end of the program never names a file whose edits are gone.
void dropKept(const QString& key, InfoFileSaves& saves) {
  saves.kept.reset();
  ForgetKeptEdits(keptEditsKey(key));
}

}  // namespace

quint64 NoteInfoSaveHandedIn(const QString& infoPath) {
  const QString key = keyOf(infoPath);
  InfoFileSaves& saves = infoFileSaves()[key];
  saves.latest = ++gInfoSaveNumber;
  if (saves.kept) {
    // Must come before dropKept, which clears the lines copied here. A base already set is older
    // and stays.
    if (!saves.base) saves.base = saves.kept->shown;
    dropKept(key, saves);
  }
  return saves.latest;
}

InfoSaveEnd NoteInfoSaveWritten(const QString& infoPath, quint64 number) {
  const QString key = keyOf(infoPath);
  InfoFileSaves& saves = infoFileSaves()[key];
  InfoSaveEnd end;
  // With saves 4 and 5 queued, the report of 4 finds 5 here, so it is not the latest and 5 stays
  // pending.
  end.latest = saves.latest == number;
  if (end.latest) saves.latest = 0;
  // The disk holds this save whole: what a later save builds on is on the disk.
  saves.base.reset();
  dropKept(key, saves);
  forgetIfEmpty(key);
  return end;
}

InfoSaveEnd NoteInfoSaveFailed(const QString& infoPath, quint64 number, const QString& name,
                               const std::optional<KeptFileEdits>& edits) {
  const QString key = keyOf(infoPath);
  InfoFileSaves& saves = infoFileSaves()[key];
  InfoSaveEnd end;
  end.latest = saves.latest == number;
  if (end.latest) saves.latest = 0;
  // Without edits there is nothing to build on either, so the base goes too.
  if (!edits) {
    saves.base.reset();
    dropKept(key, saves);
  } else if (!end.latest) {
    if (!saves.base) saves.base = edits->shown;
  } else {
    // Say save 1 turned a line from A to B, and save 2, built on it, left B alone. If both fail,
    // save 2's own shown lines would make B look unedited and a merge would bring A back; over the
    // base, B still counts as an edit.
    saves.kept = KeptFileEdits{saves.base.value_or(edits->shown), edits->edited};
    saves.base.reset();
    NoteKeptEdits(keptEditsKey(key), name);
    end.kept = true;
  }
  forgetIfEmpty(key);
  return end;
}

std::optional<KeptFileEdits> KeptInfoEdits(const QString& infoPath) {
  // Looks up with find, as indexing would leave an empty entry for each file asked about.
  const auto it = infoFileSaves().find(keyOf(infoPath));
  if (it == infoFileSaves().end()) return std::nullopt;
  return it->second.kept;
}

void DiscardKeptInfoEdits(const QString& infoPath) {
  const QString key = keyOf(infoPath);
  const auto it = infoFileSaves().find(key);
  if (it == infoFileSaves().end()) return;
  // A pending save's number and the base survive this; the entry goes only when neither is left.
  dropKept(key, it->second);
  forgetIfEmpty(key);
}

void OfferToDiscardKeptEdits(const QString& infoPath, const QString& name, const QString& keptFor) {
  if (!KeptInfoEdits(infoPath)) return;
  const int answer =
      MsgBox(QStringLiteral("The Edits Of ") + name +
                 QStringLiteral(" That Were Not Saved Are Shown.\r\nDiscard Them ?\r\n(Yes: The "
                                "File Keeps What It Holds Now; No: The Edits Are Kept For ") +
                 keptFor + u')',
             vbYesNo + vbQuestion, App::Title());
  if (answer == vbYes) DiscardKeptInfoEdits(infoPath);
}

std::optional<QStringList> MergedKeptEdits(const KeptFileEdits& kept, const QStringList& now) {
  const int fixed = TrackInfoFile::kFixedLines;
  QStringList merged;
  for (int i = 0; i < fixed; ++i) {
    const QString edited = kept.edited.value(i);
    // Shown "120", saved "125", now "121" gives "125"; had the DJ left "120" alone, "121" would
    // stay. Lines absent from a short list compare as empty.
    merged << (now.isEmpty() || edited != kept.shown.value(i) ? edited : now.value(i));
  }
  const QStringList editedComments = kept.edited.mid(fixed);
  // One changed comment brings back the whole saved block, replacing comments added to the file
  // since.
  merged << (now.isEmpty() || editedComments != kept.shown.mid(fixed) ? editedComments
                                                                      : now.mid(fixed));
  if (!now.isEmpty() && merged == now) return std::nullopt;
  return merged;
}

// ---- Reading beside the event loop ----

namespace {

std::mutex gReadHoldMutex;
std::function<void()>& readHold() {
  static std::function<void()> hold;
  return hold;
}

}  // namespace

TrackInfoRead ReadTrackInfo(const QString& folder, const QString& trackName) {
  TrackInfoRead read;
  try {
    read.path = findTrackInfoFile(folder, trackName);
    if (!read.path.isEmpty()) read.content = FileContent::of(ReadFileBytes(read.path));
  } catch (const VbError& e) {
    // When the file was found but could not be read, the path stays set beside the reason.
    read.content = FileContent::unreadable(e.description());
  } catch (const std::exception& e) {
    read.content = FileContent::unreadable(QString::fromLocal8Bit(e.what()));
  }
  return read;
}

void RunBesideTheEventLoop(QObject* target, std::function<void()> work,
                           std::function<void()> then) {
  std::function<void()> hold;
  {
    const std::lock_guard<std::mutex> lock(gReadHoldMutex);
    // Copied under the lock but run without it, so a hold that blocks its read does not block
    // SetEditorReadHold as well.
    hold = readHold();
  }
  // A read that never ends (a disk gone for good) leaves its thread waiting, never the program:
  // the thread is not waited for.
  runAside(
      target,
      [work = std::move(work), hold = std::move(hold)] {
        if (hold) hold();
        work();
      },
      [target = QPointer<QObject>(target), then = std::move(then)] {
        // The QPointer turns null when the target is deleted; the next check covers a form that is
        // unloaded but still exists.
        if (!target) return;
        if (const Form* form = owningForm(target); form && !form->isFormLoaded()) return;
        runHandler(target.data(), "Read", then);
      });
}

void SetEditorReadHold(std::function<void()> hold) {
  const std::lock_guard<std::mutex> lock(gReadHoldMutex);
  // Reads already started keep the hold they copied; the new one applies from the next read.
  readHold() = std::move(hold);
}

}  // namespace tarvo
