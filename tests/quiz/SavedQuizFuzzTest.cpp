/*
 * Feeds the saved quiz reader with well-formed, damaged and random bytes through fuzzSavedQuiz.
 * Seeds run unchanged first; after that come mutated seeds mixed with purely random input. The
 * test has no expectation of its own, so a failure has to show inside the call.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <random>
#include <vector>

// Declared outside the namespace so that it links to the global function.
int fuzzSavedQuiz(const uint8_t* data, size_t size);

namespace tarvo {
namespace {

std::vector<QByteArray> seeds() {
  // The first seed shows the layout: settings, texts, answers and records, divided by the byte
  // 0x1E. The seed with a zero byte passes its length, 17, since the text would otherwise end
  // there.
  return {
      "4,3,10,Whoosh.mp3,None\r\n\x1e;Play Snippet (Element 1 Of 2)\r\nWho ?;Question (Element 2 "
      "Of 2)\r\nWhy ?\r\n\x1e;A, x;B\r\n\x1e;1,0,5,1,1;Q\r\n",
      "1,5,5,Caf\xE9.mp3,None\r\n\x1e;Caf\xE9\r\n\x1e;D\xE9j\xE0\r\n\x1e;Q\r\n",
      "9,99,x\x1e;a;b\x1e;c\x1e;0,50,40,1,1:abc;-1,0,5,1,0\r\n",
      "\x1e\x1e\x1e",
      QByteArray("4,5,5,a,b\x1e;\x00;\x1e;\x1e;", 17),
      // Looks like UTF-16 by its first bytes and decodes to half a surrogate pair.
      "4,5,5,a,b\x1e\xff\xfe\x3b\xd8\x3b\x41\x1e;x\x1e;Q",
  };
}

QByteArray mutate(const QByteArray& seed, std::mt19937& rng) {
  QByteArray out = seed;
  const int edits = 1 + int(rng() % 6);
  for (int e = 0; e < edits; ++e) {
    // An empty array has no valid index, and taking a remainder by zero must be avoided.
    const int at = out.isEmpty() ? 0 : int(rng() % out.size());
    switch (rng() % 5) {
      case 0:
        if (!out.isEmpty()) out[at] = char(rng());
        break;
      case 1:
        // There are eleven choices: the ten characters written here, where 0-9 is three separate
        // characters, and the zero that ends the literal.
        out.insert(at, char("\r\n;,:\x1eQ0-9"[rng() % 11]));
        break;
      case 2:
        if (!out.isEmpty()) out.remove(at, 1 + int(rng() % 4));
        break;
      case 3:
        // Copies up to 15 bytes from elsewhere in the input, which repeats separators and whole
        // fields.
        out.insert(at, out.mid(int(rng() % (out.size() + 1)), int(rng() % 16)));
        break;
      default:
        out.insert(at, char(0x80 + rng() % 128));
        break;
    }
  }
  return out;
}

TEST(SavedQuizFuzz, SeededAndMutatedQuizFolders) {
  // The fixed seed makes a failing input come up again at the same i.
  std::mt19937 rng(2007);
  const std::vector<QByteArray> base = seeds();
  for (int i = 0; i < 1500; ++i) {
    QByteArray input;
    if (i < int(base.size())) {
      input = base[size_t(i)];
    } else if (i % 4 == 0) {
      // Reached first at i = 8, as the six seeds take 0 to 5; lengths run from 0 to 199.
      input.resize(int(rng() % 200));
      for (char& c : input) c = char(rng());
    } else {
      input = mutate(base[size_t(i) % base.size()], rng);
    }
    fuzzSavedQuiz(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()));
  }
}

}  // namespace
}  // namespace tarvo
