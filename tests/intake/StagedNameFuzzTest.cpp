// A bounded, seeded run of the staged-name fuzz target: random texts and mutations of real names
// (separators, "#", dots, control characters, long and non-ASCII texts) through the function the
// fuzzer calls, which aborts on any broken promise of the names.

#include <gtest/gtest.h>

#include <QByteArray>
#include <cstdint>
#include <random>
#include <vector>

#include "intake/StagedName.h"

int fuzzStagedName(const uint8_t* data, size_t size);

namespace tarvo {
namespace {

QByteArray fields(std::initializer_list<const char*> texts) {
  QByteArray out;
  for (const char* t : texts) {
    if (!out.isEmpty() || t != *texts.begin()) out += '\x1f';
    out += t;
  }
  return out;
}

std::vector<QByteArray> seeds() {
  return {
      fields({"Band A", "Band A - Song One.mp3", "", "mp3", "", "x"}),
      fields({"..", ".", "..", ".", "...", ""}),
      fields({"Sigur R\xc3\xb3s", "Hopp\xc3\xadpolla.MP3", "2005-Dec", "MP3", "Takk", "abc"}),
      fields({"a/b#c", "#1? Yes, #2.mp3", "2005/Dec", "m#p3", "Best # Of", "zz"}),
      fields({" . ", "\t\r\n.mp3", "\x01", "\x7f", "\xff\xfe", ""}),
      fields({"\xF0\x9F\x8E\xB5 Band", "\xF0\x9F\x8E\xB5.wav", "1999", "wav", "", "12345"}),
  };
}

QByteArray mutate(const QByteArray& seed, std::mt19937& rng) {
  static const char kInteresting[] = {'#', '/',    '.',    '\x1f', '\0',   '\t', ' ', '\\',
                                      ':', '\xc3', '\xb3', '\xF0', '\x9F', ',',  '"'};
  QByteArray b = seed;
  const int steps = 1 + int(rng() % 6);
  for (int s = 0; s < steps; ++s) {
    const int at = b.isEmpty() ? 0 : int(rng() % uint32_t(b.size() + 1));
    switch (rng() % 5) {
      case 0:  // insert a character that matters to names
        b.insert(at, kInteresting[rng() % sizeof kInteresting]);
        break;
      case 1:  // a long run, so names must be cut
        b.insert(at, QByteArray(int(rng() % 400), kInteresting[rng() % sizeof kInteresting]));
        break;
      case 2:  // any byte
        if (!b.isEmpty()) b[std::min<int>(at, int(b.size()) - 1)] = char(rng());
        break;
      case 3:  // cut
        b.truncate(at);
        break;
      default:  // repeat a stretch
        if (!b.isEmpty()) b.insert(at, b.mid(int(rng() % uint32_t(b.size())), int(rng() % 40)));
    }
  }
  return b;
}

TEST(StagedNameFuzz, SeededRandomAndMutatedNames) {
  std::mt19937 rng(2007);
  const std::vector<QByteArray> base = seeds();
  for (const QByteArray& s : base)
    fuzzStagedName(reinterpret_cast<const uint8_t*>(s.constData()), size_t(s.size()));
  int cut = 0, unknown = 0, cleaned = 0;
  for (int i = 0; i < 6000; ++i) {
    QByteArray input;
    if (i % 3 == 0) {
      input.resize(int(rng() % 300));
      for (char& c : input) c = char(rng());
    } else {
      input = mutate(base[size_t(i) % base.size()], rng);
    }
    fuzzStagedName(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()));
    // How varied the inputs were: names cut to fit, rows without artist, names with characters
    // replaced.
    const QList<QByteArray> parts = input.split('\x1f');
    const QString artist = QString::fromUtf8(parts.value(0));
    const QString display = QString::fromUtf8(parts.value(1));
    const ImportStagedName n = importStagedName(artist, display, QString::fromUtf8(parts.value(2)),
                                                QString::fromUtf8(parts.value(3)));
    if (n.fileName.toUtf8().size() > 200) ++cut;
    if (n.artistFolder == QLatin1String("Unknown")) ++unknown;
    if (n.titleField.contains(u'_')) ++cleaned;
  }
  EXPECT_GT(cut, 100);
  EXPECT_GT(unknown, 100);
  EXPECT_GT(cleaned, 100);
}

}  // namespace
}  // namespace tarvo
