#include "app/PlaylistNames.h"

namespace tarvo {

std::optional<EntryName> parseEntryFileName(const QString& fileName) {
  const qsizetype tilde = fileName.indexOf(u'~');
  if (tilde <= 0 || tilde > 10) return std::nullopt;
  if (!fileName.endsWith(QStringLiteral(".lnk"), Qt::CaseInsensitive)) return std::nullopt;
  if (fileName.size() - 4 < tilde + 1) return std::nullopt;  // the "~" lies inside ".lnk"
  long long number = 0;
  for (qsizetype i = 0; i < tilde; ++i) {
    const QChar c = fileName[i];
    if (c < u'0' || c > u'9') return std::nullopt;
    number = number * 10 + (c.unicode() - u'0');
  }
  if (number < 1 || number > 2147483647LL) return std::nullopt;
  return EntryName{int(number), fileName.mid(tilde + 1, fileName.size() - 4 - tilde - 1)};
}

QString entryFileName(int number, const QString& title) {
  return QString::number(number) + u'~' + title + QStringLiteral(".lnk");
}

QString groupScriptFileName(const QString& title, int number) {
  return title + QString::number(number) + QStringLiteral(".txt");
}

bool isGroupPlaylistName(const QString& name) {
  return name.contains(kGroupMark, Qt::CaseInsensitive);
}

}  // namespace tarvo
