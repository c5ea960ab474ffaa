/*
 * Edits a reference line by splitting it at its commas, with the head as element 0, changing a
 * copy of the elements and joining it again. The early returns hand back the line as given, with
 * changed still false.
 */
#include "datamanager/ReferenceLineEdit.h"

namespace tarvo {

namespace {

bool sameName(const QString& a, const QString& b) {
  return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

}  // namespace

ReferenceLineEdit editReferenceLine(const QString& line, const QString& head, bool artists,
                                    ReferenceEditMode mode, const QString& name) {
  ReferenceLineEdit edit;
  edit.line = line;
  edit.elements = line.isEmpty() ? QStringList{head} : line.split(u',');
  QStringList& elements = edit.elements;
  // The head counts as an element: 11 elements are the head and ten names, so the line is full.
  // This comes before the search, so adding a name that a full line already holds also reports
  // full.
  if (mode == ReferenceEditMode::Add && elements.size() > kMaxReferenceNames) {
    edit.full = true;
    return edit;
  }
  // A track keeps its last artist.
  if (mode == ReferenceEditMode::Remove && artists && elements.size() < 3) return edit;
  qsizetype found = -1;
  for (qsizetype k = 0; k < elements.size() && found < 0; ++k)
    if (sameName(elements[k], name)) found = k;
  QStringList after = elements;
  if (mode == ReferenceEditMode::Add) {
    if (found >= 0) return edit;
    after << name;
  } else {
    if (found < 0) return edit;
    after.removeAt(found);
  }
  edit.line = after.join(u',');
  edit.changed = true;
  return edit;
}

QString referenceHead(const QString& kindName) {
  return QStringLiteral("~ALL ") + kindName.toUpper();
}

QString orderedReferenceLine(const QString& line, const QString& head, const QStringList& names) {
  const QString first = line.section(u',', 0, 0);
  QStringList out{first.compare(head, Qt::CaseInsensitive) == 0 ? first : head};
  out << names;
  return out.join(u',');
}

}  // namespace tarvo
