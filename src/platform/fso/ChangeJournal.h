#pragma once

// A journal on disk for a change of several files, so that a change cut short (a kill, a power
// cut) is completed or undone at the next start instead of staying half made.
//
// A change is planned whole before its first step: the plan lists every step in the order the
// change makes them, and names one of them the commit step. The plan is written to a journal file
// and flushed to the disk (file and folder) before the first step; once the last step is on the
// disk the journal file is removed. A start that finds a journal file settles the change by what
// the disk shows of the commit step:
//  - the commit step is made: the steps after it are made (each one only where it is not made
//    yet), so the change ends as the plan meant it to;
//  - it is not made: the steps before it are taken back, the last one first, so the change never
//    happened;
//  - it is in neither state (someone changed its files meanwhile): nothing is changed, unless
//    every step is already made (the change ended and only its journal was left).
// The steps before the commit step must therefore be ones that can be taken back, and the steps
// after it ones that can be made again; the commit step must leave a mark of its own on the disk
// (a rename or a save, never a removal: a file that is missing may never have been there). Every
// step is settled from what the disk shows, never from a record of progress, so settling twice (a
// kill while settling) does no harm. A step is made or taken back only where its files are as the
// change left them; one whose files are in neither state is left as it is and reported.
//
// A journal belongs to the program that writes it while its change runs: the journal file is
// locked (flock) from its first byte until it is removed, and a settling passes over a locked
// journal. The lock ends with the process, however it ends, so the next start settles the change
// of a program that was killed.
//
// The journal is a file the program reads at start, so it is read as untrusted input: a file that
// is damaged (cut short, garbled, not a journal) or a plan that reaches through a link is refused
// whole, and nothing is changed for it. A plan that names a path outside the folders the caller
// allows is left for a later start, unless the folders it names moved as a whole to the folders
// of the same roles now (see JournalFolder): it is then settled there.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace tarvo {

struct JournalStep {
  enum class Op {
    // `path` is renamed to `to` (a file or a folder). Made when `path` is gone and `to` is there;
    // taken back by renaming `to` back, made again by renaming `path`. Never replaces an entry.
    Rename,
    // The file `path` is written whole. `before` holds its bytes before the change (nullopt: it
    // did not exist), `after` its bytes after it (nullopt: not known in advance). Taken back by
    // writing `before` again (or removing a file that did not exist); made again by writing
    // `after`, which must then be known. Made when the file holds `after` (with `after` unknown:
    // when it no longer holds `before`, or exists when it did not).
    Save,
    // The file or folder `path` is removed. Made when it is gone; cannot be taken back, so it
    // stands after the commit step. `before` holds the bytes of a file it removes, which is then
    // removed only while it holds them; a step without them removes a hidden entry (a name
    // beginning with ".") of the change's own.
    Remove,
    // A hidden file or folder the change makes for its own use (a folder filled before it is
    // named into place, a file set aside before it goes): removed when the change is settled,
    // whichever way.
    Scratch,
  };
  Op op = Op::Rename;
  QString path;
  QString to;
  std::optional<QByteArray> before;
  std::optional<QByteArray> after;

  static JournalStep rename(const QString& from, const QString& to) {
    return {Op::Rename, from, to, std::nullopt, std::nullopt};
  }
  static JournalStep save(const QString& path, std::optional<QByteArray> before,
                          std::optional<QByteArray> after = std::nullopt) {
    return {Op::Save, path, QString(), std::move(before), std::move(after)};
  }
  static JournalStep remove(const QString& path, std::optional<QByteArray> bytes = std::nullopt) {
    return {Op::Remove, path, QString(), std::move(bytes), std::nullopt};
  }
  static JournalStep scratch(const QString& path) {
    return {Op::Scratch, path, QString(), std::nullopt, std::nullopt};
  }
  bool operator==(const JournalStep&) const = default;
};

// A folder a change's paths lie in, by the part it plays for the caller (the library's music
// folder, say), so that a change cut short is found again after the folders moved: a plan keeps
// the folders as they were when it was made, a settling is told where the folders of each role
// are now. A folder may be named more than once for a role (one spelling per entry).
struct JournalFolder {
  int role = 0;
  QString path;  // absolute and clean
  bool operator==(const JournalFolder&) const = default;
};

struct JournalPlan {
  QString kind;       // what the change is, for the program that settles it ("track rename")
  QStringList notes;  // free texts kept with the plan, for a person looking at a journal
  std::vector<JournalStep> steps;
  int commit = 0;  // index of the commit step in `steps`
  // The folders its paths lay in when the change was planned; empty in a journal of an earlier
  // version, whose folders a settling then knows by their names only.
  std::vector<JournalFolder> folders = {};
  bool operator==(const JournalPlan&) const = default;
};

// The bytes of a journal file holding `plan`.
QByteArray EncodeJournal(const JournalPlan& plan);

// The plan a journal file's bytes hold; nullopt, with `why` set, when they are not a whole,
// sound journal (a file cut short, changed bytes, an unknown step, a commit step out of range or
// one that leaves no mark, a path that is not absolute and clean, a scratch that is not hidden).
// A plan whose steps cannot be settled from the disk is refused with the step named and why.
std::optional<JournalPlan> DecodeJournal(const QByteArray& bytes, QString* why = nullptr);

// One change's journal while the change runs.
class ChangeJournal {
 public:
  // Writes `plan` into a new journal file in `folder` (made when missing) and flushes it to the
  // disk, file and folder. Raises VbError (61 on a full disk) when it cannot: the change must then
  // not start.
  ChangeJournal(const QString& folder, const JournalPlan& plan);
  // A journal not finished stays on the disk: the next start settles the change. While this
  // object lives the journal is locked, and SettleJournals of any process passes it over: its
  // change is running.
  ~ChangeJournal();
  ChangeJournal(const ChangeJournal&) = delete;
  ChangeJournal& operator=(const ChangeJournal&) = delete;

  // The change is on the disk, whole or taken back: the journal file is removed. Never raises; a
  // file that cannot be removed is settled again at the next start, which then finds every step
  // made.
  void finish() noexcept;

  // Takes the change back now, as a start would settle it before its commit step is made: the
  // steps before the commit step, the last one first, and the scratch steps. Returns what could
  // not be taken back (empty when everything was, and is on the disk). Does not finish.
  QStringList takeBack() noexcept;

  const QString& path() const { return path_; }

 private:
  QString path_;
  JournalPlan plan_;
  int lock_ = -1;  // an open descriptor of the journal file, holding its lock
  bool finished_ = false;
};

// What settling one journal file did.
struct JournalSettled {
  enum class Outcome {
    Completed,  // the change was completed
    TakenBack,  // the change was taken back
    // Refused: a damaged file, a plan through a link, a commit step in neither state. Nothing
    // was changed; the file is kept under `keptAs`.
    SetAside,
    // A plan naming `folder`, which is not one of the folders allowed or is not there: nothing
    // was changed and the journal stays for a later start.
    LeftInPlace,
    // Settled, but the disk did not confirm it: the journal stays and is settled again.
    NotConfirmed,
  };
  QString file;  // the journal file
  QString kind;  // the plan's kind ("" when the file could not be read as a plan)
  Outcome outcome = Outcome::SetAside;
  // Completed or TakenBack except these steps, which were left as they were (the journal is then
  // kept under `keptAs`); the reason for any other outcome.
  QStringList problems;
  QString keptAs;  // where a journal set aside is kept
  QString folder;  // the folder a journal left in place names
  // The plan's steps as they were settled (in the folders where they are now), without the bytes
  // they hold; empty when the file could not be read as a plan.
  std::vector<JournalStep> steps;
  int commit = 0;  // the index of its commit step in `steps`
  // The folder the change was planned in, where it was settled in the folder of the same role
  // that the library has now; empty otherwise.
  QString movedFrom;
};

// Settles every journal file of `folder`, the oldest first, except those of changes still running
// (locked by a ChangeJournal of any process). `roots` are the folders a journal may change: a
// journal is acted on only where every path it names lies strictly inside one of them, with no
// link at any component below it. A journal set aside is renamed to "<name>.damaged" (or
// ".damaged2" and on, when that is taken) in the same folder, so that it is reported once and kept
// for a look by hand; a journal settled whole and confirmed by the disk is removed. Never raises.
//
// `now` names the caller's folders by role as they are now (each of them one of `roots`; the
// first entry of a role is where its files are). A plan naming folders that are gone, whose roles
// `now` names, is settled in the folders of those roles instead, where the disk shows the change's
// files there as the change left them (its commit step made, or its files as before it; for a
// journal that lies in one of the folders of `now`, and so moved with them, also every step made:
// a change that ended whole and left only its journal); a plan
// of an earlier version, which keeps no folders, is taken to have been planned in gone folders of
// the same names as those of `now`. Otherwise it is left in place.
std::vector<JournalSettled> SettleJournals(const QString& folder, const QStringList& roots,
                                           const std::vector<JournalFolder>& now = {});

// Every path named by the journals of `folder` that are still there: those of changes running, of
// changes left for a later start, and those set aside, as far as they can be read as plans. A
// caller that would make a file anew where a change cut short may still hold its data asks here
// first. Never raises.
QStringList PathsNamedByJournals(const QString& folder);

// True when `folder` holds a journal file still to be settled, or the leftover of one whose
// writing was cut short (SettleJournals removes it).
bool HasJournals(const QString& folder);

// Called before every step a settling makes, with the step's operation name ("rename", "save",
// "remove") and its path; a test makes a step fail here, or stops the process there to kill it.
inline std::function<void(const QString& step, const QString& path)> gBeforeJournalStep;

}  // namespace tarvo
