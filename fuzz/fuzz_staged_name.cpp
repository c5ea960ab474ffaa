// libFuzzer target: staged file names over arbitrary texts. The input is split at 0x1F bytes into
// the texts a writer gets (artist, display name, date, extension, album, a track number); the
// import writer, the CD-track writer and the reader run on them. Beside the sanitizers' checks it
// stops on any broken promise of the names:
// - every written name is one path component: not empty, not "." or "..", not hidden (no leading
//   "."), no "/", control or format character, at most 255 bytes of UTF-8 (a CD name leaves room
//   for its extension);
// - an import name holds exactly three "#", and reading it gives back what was written: the
//   artist folder, the title field with the extension, the date field and an empty album;
// - CleanName leaves none of the characters it replaces and never a name of dots only.
//
// The tests call fuzzStagedName directly and build the file with TARVO_NO_FUZZ_ENTRY.

#include <QByteArray>
#include <QList>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/FsystemControl.h"
#include "intake/StagedName.h"

namespace {

void check(bool ok, const char* what, const QString& detail) {
  if (!ok) {
    std::fprintf(stderr, "staged name: %s: [%s]\n", what, detail.toUtf8().constData());
    std::abort();
  }
}

// A control or a format character: neither may stand in a name.
bool hasHidden(const QString& text) {
  return std::any_of(text.cbegin(), text.cend(), tarvo::IsControlCharacter) ||
         tarvo::HoldsFormatCharacter(text);
}

void checkComponent(const QString& name, int maxBytes, const char* what) {
  check(!name.isEmpty(), what, name);
  check(name != QLatin1String(".") && name != QLatin1String(".."), what, name);
  check(!name.startsWith(QLatin1Char('.')), what, name);
  check(!name.contains(QLatin1Char('/')) && !hasHidden(name), what, name);
  check(name.toUtf8().size() <= maxBytes, what, name);
}

}  // namespace

int fuzzStagedName(const uint8_t* data, size_t size) {
  const QList<QByteArray> parts =
      QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).split('\x1f');
  auto text = [&parts](int i) {
    return i < parts.size() ? QString::fromUtf8(parts[i]) : QString();
  };
  const QString artist = text(0), display = text(1), date = text(2), ext = text(3), album = text(4);
  const int track = parts.size() > 5 ? parts[5].size() % 120 : 1;

  const QString cleaned = tarvo::CleanName(display);
  for (const char c : QByteArray("\"*,/:<>?\\|#"))
    if (c) check(!cleaned.contains(QLatin1Char(c)), "CleanName left a refused character", cleaned);
  check(!hasHidden(cleaned), "CleanName left a control or format character", cleaned);
  check(cleaned.isEmpty() || cleaned.count(QLatin1Char('.')) != cleaned.size(),
        "CleanName left a name of dots", cleaned);

  const tarvo::ImportStagedName n = tarvo::importStagedName(artist, display, date, ext);
  checkComponent(n.artistFolder, tarvo::kMaxNameBytes, "import artist folder");
  checkComponent(n.fileName, tarvo::kMaxNameBytes, "import file name");
  check(n.fileName.count(QLatin1Char('#')) == 3, "import name without three #", n.fileName);
  const QString tail = n.fileName.mid(n.fileName.lastIndexOf(QLatin1Char('#')) + 1);
  check(n.fileName == n.titleField + u'#' + n.dateField + QStringLiteral("# #") + tail,
        "import name fields", n.fileName);
  const tarvo::StagedFields back = tarvo::readStagedName(n.artistFolder, n.fileName);
  check(back.artist == n.artistFolder, "artist read back", back.artist);
  check(back.displayName == n.titleField + tail, "display name read back", back.displayName);
  check(back.date == n.dateField, "date read back", back.date);
  check(back.album.isEmpty(), "album read back", back.album);
  check(tarvo::stagedDuplicateKey(n.fileName) == n.titleField, "duplicate key", n.fileName);

  const QString cd = tarvo::cdTrackStagedPath(track, artist, display, date, album, track % 2);
  const QStringList components = cd.split(QLatin1Char('/'));
  check(components.size() <= 2, "CD path depth", cd);
  for (int i = 0; i < components.size(); ++i)
    checkComponent(components[i],
                   i + 1 == components.size() ? tarvo::kMaxNameBytes - 16 : tarvo::kMaxNameBytes,
                   "CD path component");
  return 0;
}

#ifndef TARVO_NO_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzStagedName(data, size);
}
#endif
