#include "library/ReferencePass.h"

#include <QElapsedTimer>

#include "app/globals.h"
#include "library/TrackInfoFile.h"
#include "platform/forms/DoEvents.h"
#include "platform/fso/TextFile.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

QString describe(const std::exception& e) {
  if (const auto* vb = dynamic_cast<const VbError*>(&e)) return vb->description();
  return QString::fromLocal8Bit(e.what());
}

int lineIndex(ReferenceKind kind) {
  switch (kind) {
    case ReferenceKind::Categories:
      return 0;
    case ReferenceKind::Artists:
      return 1;
    case ReferenceKind::Albums:
      return 2;
    default:
      return -1;
  }
}

const std::vector<QString>& tableColumn(ReferenceKind kind) {
  return kind == ReferenceKind::Categories ? gTrackCategories
         : kind == ReferenceKind::Artists  ? gTrackArtists
                                           : gTrackAlbums;
}

// The element index of the first element equal to `name` in upper case; -1 when none is.
qsizetype findElement(const QStringList& elements, const QString& upperName) {
  for (qsizetype i = 0; i < elements.size(); ++i)
    if (elements[i].toUpper() == upperName) return i;
  return -1;
}

// Lets pending events run now and then while a long pass works.
class Pacer {
 public:
  Pacer() { clock_.start(); }
  bool due() {
    if (clock_.elapsed() < 10) return false;
    DoEvents();
    clock_.restart();
    return true;
  }

 private:
  QElapsedTimer clock_;
};

}  // namespace

QString referenceHead(ReferenceKind kind) {
  switch (kind) {
    case ReferenceKind::Categories:
      return QString::fromLatin1(kAllCategories);
    case ReferenceKind::Artists:
      return QString::fromLatin1(kAllArtists);
    case ReferenceKind::Albums:
      return QString::fromLatin1(kAllAlbums);
    default:
      return QString();
  }
}

QString EditReferenceLine(const QString& line, const QString& head, const QString& oldName,
                          const std::optional<QString>& newName, bool* matched) {
  QStringList elements = (line.isEmpty() ? head : line).split(u',');
  const qsizetype at = findElement(elements, oldName.toUpper());
  if (matched) *matched = at >= 0;
  if (at < 0) return line.isEmpty() ? head : line;
  if (newName)
    elements[at] = *newName;
  else
    elements.removeAt(at);
  return elements.join(u',');
}

bool LosesLastArtist(const QString& line, const QString& name) {
  const QStringList elements = line.split(u',');
  return elements.size() < 3 && findElement(elements, name.toUpper()) >= 0;
}

QStringList TracksLosingLastArtist(const QString& name) {
  QStringList names;
  Pacer pacer;
  const int tracks = trackCount();
  for (int id = 1; id <= tracks; ++id) {
    if (!isLiveTrack(id)) continue;
    const auto i = static_cast<size_t>(id);
    bool loses = LosesLastArtist(gTrackArtists[i], name);
    if (!loses) {
      const QString path = findTrackInfoFile(gPaths[4], gTrackName[i]);
      if (!path.isEmpty()) {
        try {
          const QStringList lines = ReadLines(path);
          loses = LosesLastArtist(lines.value(1), name);
        } catch (const std::exception&) {
          // An unreadable file is reported by the pass itself.
        }
      }
    }
    if (loses) names << gTrackName[i];
    pacer.due();
  }
  return names;
}

ReferencePassResult RunReferencePass(ReferenceKind kind, const QString& oldName,
                                     const std::optional<QString>& newName,
                                     const std::function<void(int done, int total)>& progress) {
  ReferencePassResult result;
  const int index = lineIndex(kind);
  if (index < 0) return result;
  const QString head = referenceHead(kind);
  const QString old = oldName.trimmed();
  const std::optional<QString> renamed = newName ? std::optional(newName->trimmed()) : std::nullopt;
  const auto edit = [&](const QString& line) {
    return EditReferenceLine(line, head, old, renamed);
  };
  Pacer pacer;
  const int tracks = trackCount();
  for (int id = 1; id <= tracks; ++id) {
    if (!isLiveTrack(id)) continue;
    const auto i = static_cast<size_t>(id);
    const QString& tableLine = tableColumn(kind)[i];
    const QString edited = edit(tableLine);
    if (edited != tableLine) {
      setTrackReferenceLine(id, kind, edited);
      ++result.tablesChanged;
    }
    const QString path = trackInfoFileName(gPaths[4], gTrackName[i]);
    try {
      if (TrackInfoFile::rewriteListLine(path, index, edit)) ++result.filesRewritten;
    } catch (const VbError& e) {
      if (e.number() != vbErrFileNotFound) result.failures << e.description();
    } catch (const std::exception& e) {
      result.failures << describe(e);
    }
    if (pacer.due() && progress) progress(id, tracks);
  }
  if (progress) progress(tracks, tracks);
  return result;
}

}  // namespace tarvo
