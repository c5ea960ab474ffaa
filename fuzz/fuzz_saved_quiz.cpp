// libFuzzer target: the saved quiz reader over arbitrary files. The input is split at 0x1E bytes
// into the four files of one saved quiz ("Qdata.Tz5", "Quest.Tz5", "Answ.Tz5", "Snip.Tz5"; a
// missing part leaves that file out), which are written into a quiz folder and loaded. Beside the
// sanitizers' checks it stops on any broken promise of the reader:
// - a load either fails with the "Cannot Be Loaded" message or gives three element arrays of one
//   length, entry 0 empty, and settings inside their ranges;
// - every element record parses, and a snippet marked playable has 0 <= start < end;
// - saving what was loaded and loading it again gives the same elements back.
//
// The tests call fuzzSavedQuiz directly and build the file with TARVO_NO_FUZZ_ENTRY.

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "quiz/QuizRecords.h"
#include "quiz/SavedQuiz.h"

using namespace tarvo;

int fuzzSavedQuiz(const uint8_t* data, size_t size) {
  const QString root = fuzz::scratchPath(QStringLiteral("quizzes"));
  QDir(root).removeRecursively();
  QDir().mkpath(root + QStringLiteral("/In"));
  const QList<QByteArray> parts =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size))
          .split('\x1e');
  const QString names[4] = {kQdataFile, kQuestFile, kAnswFile, kSnipFile};
  for (int i = 0; i < 4 && i < parts.size(); ++i) {
    QFile file(root + QStringLiteral("/In/") + names[i]);
    if (!file.open(QIODevice::WriteOnly)) fuzz::fail("input not written");
    file.write(parts[i]);
  }

  const SavedQuizFolder folder(root);
  const QuizSettings current;
  const SavedQuizFolder::LoadResult loaded = folder.LoadQuiz(QStringLiteral("In"), current);
  if (!loaded.ok()) {
    if (!loaded.problem.startsWith(QStringLiteral("Saved Quiz In Cannot Be Loaded: ")))
      fuzz::fail("unexpected load message");
    return 0;
  }
  const SavedQuizContent& c = loaded.content;
  if (c.texts.isEmpty() || c.texts.size() != c.answers.size() || c.texts.size() != c.records.size())
    fuzz::fail("element arrays differ in length");
  if (!c.texts[0].isEmpty() || !c.answers[0].isEmpty() || !c.records[0].isEmpty())
    fuzz::fail("entry 0 not empty");
  const QuizSettings& s = c.settings;
  if (s.positionMode < 1 || s.positionMode > 4 || s.chainQuantity < kChainQuantityMin ||
      s.chainQuantity > kChainQuantityMax || s.snippetLength < kSnippetLengthMin ||
      s.snippetLength > kSnippetLengthMax)
    fuzz::fail("settings out of range");
  for (const QString& record : c.records) {
    for (const ParsedSnippet& snippet : ParseElementRecord(record))
      if (snippet.playable &&
          (snippet.record.start < 0 || snippet.record.end <= snippet.record.start))
        fuzz::fail("a bad span counted as playable");
    (void)FirstSnippetKind(record);
  }

  if (!folder.SaveQuiz(QStringLiteral("Again"), c).isEmpty()) fuzz::fail("save failed");
  const SavedQuizFolder::LoadResult again = folder.LoadQuiz(QStringLiteral("Again"), current);
  if (!again.ok()) fuzz::fail("a saved quiz does not load");
  if (again.content.texts != c.texts || again.content.answers != c.answers ||
      again.content.records != c.records)
    fuzz::fail("save and load changed the elements");
  if (again.content.settings.positionMode != s.positionMode ||
      again.content.settings.chainQuantity != s.chainQuantity ||
      again.content.settings.snippetLength != s.snippetLength)
    fuzz::fail("save and load changed the settings");
  return 0;
}

#ifndef TARVO_NO_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzSavedQuiz(data, size);
}
#endif
