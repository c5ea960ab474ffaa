// The journal of a change of several files (platform/fso/ChangeJournal), which a start reads and
// acts on. Beside crashes and undefined behaviour it checks that a journal that decodes encodes to
// the same plan again, and that settling it never touches anything outside the folder it is
// allowed to change: not a file beside that folder, not one reached through a link inside it (to a
// folder or to a file), not the folder itself.
//
// The fuzzer cannot forge the check sum, so the input is also read with its last "end" line
// replaced by a correct one, which lets the line reader and the settling be explored. Paths in
// the input that begin with "/LIB/" stand for the library folder of this run. The settling is
// told the library's folders by role, so that a plan whose folders it takes for moved ones (the
// folders it keeps, or folders named "lib" or "b" above its paths) is settled in them: that too
// must stay inside the library. Every other input keeps its journal in the library, as the
// library does, so that a journal that moved with the folders is settled too.

#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include "FuzzSupport.h"
#include "platform/fso/ChangeJournal.h"

using namespace tarvo;

namespace {

QString rebased(const QString& path, const QString& root) {
  return path.startsWith(QStringLiteral("/LIB/")) ? root + path.mid(4) : path;
}

QByteArray resummed(const QByteArray& bytes) {
  const qsizetype end = bytes.lastIndexOf("\nend ");
  QByteArray body = end < 0 ? bytes : bytes.left(end + 1);
  if (!body.endsWith('\n')) body += '\n';
  return body + "end " + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + '\n';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  DecodeJournal(input);
  std::optional<JournalPlan> plan = DecodeJournal(resummed(input));
  if (!plan) return 0;
  if (DecodeJournal(EncodeJournal(*plan)) != plan) fuzz::fail("a decoded plan encodes differently");

  // A library folder with a few files, a link in it to a folder beside it, and a file there.
  const QString base = fuzz::scratchPath(QStringLiteral("journal"));
  QDir(base).removeRecursively();
  const QString root = base + QStringLiteral("/lib");
  const QString outside = base + QStringLiteral("/outside");
  QDir().mkpath(root + QStringLiteral("/b"));
  QDir().mkpath(outside);
  for (const QString& path : {root + QStringLiteral("/a"), root + QStringLiteral("/b/c"),
                              outside + QStringLiteral("/sentinel")}) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) std::abort();
    f.write("bytes");
  }
  if (::symlink(QFile::encodeName(outside).constData(),
                QFile::encodeName(root + QStringLiteral("/link")).constData()) != 0 ||
      ::symlink(QFile::encodeName(outside + QStringLiteral("/sentinel")).constData(),
                QFile::encodeName(root + QStringLiteral("/filelink")).constData()) != 0)
    std::abort();

  for (JournalStep& s : plan->steps) {
    s.path = rebased(s.path, root);
    s.to = rebased(s.to, root);
  }
  // Beside the library, or in it as the library keeps its journals (which then moved with its
  // folders): every other input.
  const QString journals =
      size % 2 ? root + QStringLiteral("/b/.Journal") : base + QStringLiteral("/journal");
  QDir().mkpath(journals);
  QFile file(journals + QStringLiteral("/change-1.jnl"));
  if (!file.open(QIODevice::WriteOnly)) std::abort();
  file.write(EncodeJournal(*plan));
  file.close();
  bool waits = false;
  for (const JournalSettled& settled :
       SettleJournals(journals, {root}, {{0, root}, {1, root + QStringLiteral("/b")}}))
    waits = waits || settled.outcome == JournalSettled::Outcome::LeftInPlace ||
            settled.outcome == JournalSettled::Outcome::NotConfirmed;

  if (!QFileInfo(root).isDir()) fuzz::fail("the library folder itself was changed");
  if (QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) !=
      QStringList{QStringLiteral("sentinel")})
    fuzz::fail("a folder outside the library was changed");
  QFile sentinel(outside + QStringLiteral("/sentinel"));
  if (!sentinel.open(QIODevice::ReadOnly) || sentinel.readAll() != "bytes")
    fuzz::fail("a file outside the library was changed");
  if (!waits && HasJournals(journals)) fuzz::fail("a settled journal was left");
  return 0;
}
