// Writes a small starting corpus for every fuzz target into <folder>/<target>/, made by code:
// track information files in every encoding and line-end style the readers know, text files,
// shortcut files, a settings file, and short WAV and MP3 tones.
//   fuzz_seeds <folder>

#include <sndfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/wavfile.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "AudioFixtures.h"
#include "intake/WavBytes.h"
#include "library/TrackInfoFile.h"
#include "platform/fso/ChangeJournal.h"
#include "platform/shell/ShellLink.h"

using namespace tarvo;

namespace {

QString root;

void seed(const char* target, const char* name, const QByteArray& bytes) {
  const QString folder = root + u'/' + QLatin1String(target);
  QDir().mkpath(folder);
  QFile file(folder + u'/' + QLatin1String(name));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    std::fprintf(stderr, "fuzz_seeds: cannot write %s/%s\n", target, name);
}

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray utf16(const QByteArray& utf8) {
  const QString text = QString::fromUtf8(utf8);
  QByteArray out("\xFF\xFE");
  for (const QChar c : text) {
    out += static_cast<char>(c.unicode() & 0xFF);
    out += static_cast<char>(c.unicode() >> 8);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
    return 2;
  }
  root = QString::fromLocal8Bit(argv[1]);

  // Track information files.
  QByteArray info;
  for (const QString& line :
       TrackInfoFile::makeNew(QStringLiteral("Artist - Title"), 215.5, TrackInfoDefaults{},
                              QDateTime(QDate(2024, 3, 5), QTime(9, 0)))
           .lines())
    info += line.toUtf8() + "\r\n";
  const QByteArray windows =
      "~ALL CATEGORIES,Pop,Caf\xE9\r\n~ALL ARTISTS,Beyonc\xE9\r\n~ALL ALBUMS\r\n1999-Mar\r\n120\r\n"
      "4\r\n1,3\r\n5\r\n30,20\r\n1\r\n0\r\n-3.2,1.5\r\n215,5\r\nfirst\r\n\r\nlast\r\n";
  QByteArray cr = windows, lf = windows;
  cr.replace("\r\n", "\r");
  lf.replace("\r\n", "\n");
  seed("track_info", "new", info);
  seed("track_info", "windows", windows);
  seed("track_info", "cr", cr);
  seed("track_info", "lf", lf);
  seed("track_info", "bom", "\xEF\xBB\xBF" + info);
  seed("track_info", "utf16", utf16(info));
  seed("track_info", "short", info.left(info.indexOf("?\r\n")));
  // The track data editor's import takes the same files.
  seed("track_import", "new", info);
  seed("track_import", "windows", windows);
  seed("track_import", "short", info.left(info.indexOf("?\r\n")));

  // The earlier program's files: the first byte picks the data file (odd) or the path file (even).
  seed("zel_data", "data",
       "\x01"
       "5\r\n1999\r\n12\r\nc1\r\nc2\r\na,b,c,d,e\r\n");
  seed("zel_data", "paths",
       QByteArray("\x00", 1) + "C:\\One\r\nC:\\Two\r\nC:\\Data\r\nD:\\Info\r\n");

  // Text files.
  seed("text_file", "crlf", "one\r\ntwo\r\n");
  seed("text_file", "mixed",
       "one\rtwo\nthree\r\n\xEF\xBB\xBF"
       "four\r\ncaf\xE9\r\ncaf\xC3\xA9");
  seed("text_file", "utf16", utf16("one\r\ntwo\rthree"));

  // Shortcut files.
  ShellLinkInfo link;
  link.targetPath = QStringLiteral("/music/Artist - Title.mp3");
  link.arguments = QStringLiteral("/play");
  link.workingDirectory = QStringLiteral("/music");
  link.description = QStringLiteral("Caf\u00e9 \u041c\u0443\u0437\u044b\u043a\u0430");
  seed("shell_link", "plain", BuildShellLink(link));
  link.targetPath =
      QStringLiteral("C:\\Music\\\u0411\u0430\u043d\u0434 - \u041f\u0435\u0441\u043d\u044f.mp3");
  link.arguments.clear();
  seed("shell_link", "windows", BuildShellLink(link));

  // Group scripts.
  {
    const JournalPlan plan{
        QStringLiteral("Track Rename"),
        {QStringLiteral("6"), QStringLiteral("Old"), QStringLiteral("New")},
        {JournalStep::scratch(QStringLiteral("/LIB/.Set.new")),
         JournalStep::rename(QStringLiteral("/LIB/a"), QStringLiteral("/LIB/b/a")),
         JournalStep::save(QStringLiteral("/LIB/b/c"), QByteArray("bytes"), QByteArray("after")),
         JournalStep::save(QStringLiteral("/LIB/new"), std::nullopt),
         JournalStep::rename(QStringLiteral("/LIB/.Set.new"), QStringLiteral("/LIB/Set")),
         JournalStep::remove(QStringLiteral("/LIB/filelink"), QByteArray("bytes")),
         JournalStep::remove(QStringLiteral("/LIB/link/sentinel"), QByteArray("bytes")),
         JournalStep::remove(QStringLiteral("/LIB/.gone"))},
        4};
    seed("change_journal", "plan", EncodeJournal(plan));
    JournalPlan inside = plan;
    inside.steps.erase(inside.steps.begin() + 5, inside.steps.begin() + 7);
    seed("change_journal", "inside", EncodeJournal(inside));
    const JournalPlan erase{
        QStringLiteral("Track Delete"),
        {},
        {JournalStep::rename(QStringLiteral("/LIB/a"), QStringLiteral("/LIB/.a.deleted")),
         JournalStep::remove(QStringLiteral("/LIB/b/c"), QByteArray("bytes")),
         JournalStep::scratch(QStringLiteral("/LIB/.a.deleted"))},
        0};
    seed("change_journal", "delete", EncodeJournal(erase));
    // A change of a library whose folders moved since, with its folders kept, and as an earlier
    // version kept it (its folders known by their names only).
    JournalPlan moved{
        QStringLiteral("Track Rename"),
        {},
        {JournalStep::rename(QStringLiteral("/OLD/lib/a"), QStringLiteral("/OLD/lib/z")),
         JournalStep::save(QStringLiteral("/OLD/lib/b/c"), QByteArray("bytes"), QByteArray("new")),
         JournalStep::rename(QStringLiteral("/OLD/lib/b/c"), QStringLiteral("/OLD/lib/b/d"))},
        2,
        {{0, QStringLiteral("/OLD/lib")}, {1, QStringLiteral("/OLD/lib/b")}}};
    seed("change_journal", "moved", EncodeJournal(moved));
    moved.folders.clear();
    seed("change_journal", "moved-earlier", EncodeJournal(moved));
  }
  seed("group_script", "recorded",
       "1,00:00:00,57,2,0,-1,1,-1,215#2,00:00:05,57,2,0,-1,3,-1,215#3,00:01:10,57,2,3,25,9,-1,215");
  seed("group_script", "editor",
       "4,24:00:05,8,3,2,45,9,-1,190#Repeat,1:02:03 PM,8,3,0,-1,21,-1,190");
  seed("group_script", "lines", "1,00:00:00,5,2,0,-1,1,-1,9\n2,00:00:03,6,3,0,-1,15,40,9\n");

  // A settings file.
  seed("settings", "ini",
       "[Startup]\nPaths=/a,/b,/c,/d,/e,/f,/g,/h\nFFwFRev=5\nJukeLag=2.5\nDmanAccess=True\n"
       "DefaultFade=1e3\nAudioWarnings=1\n[ConStartup]\nJingleSettings=\"1,2,3\"\n");

  // Staged names: artist, display name, date, extension, album and a track number, split by 0x1F.
  seed("staged_name", "import",
       "Band A\x1f"
       "Band A - Song One.mp3\x1f\x1f"
       "mp3\x1f\x1f"
       "1");
  seed("staged_name", "dated",
       "Sigur R\xC3\xB3s\x1fHopp\xC3\xADpolla.MP3\x1f"
       "2005-Dec\x1f"
       "MP3\x1f"
       "Takk\x1f"
       "07");
  seed("staged_name", "hostile",
       "..\x1f.#1?/x\t.mp3\x1f"
       "2005/Dec\x1fm#p3\x1f"
       "Best # Of\x1f");

  // Sound: the first byte picks the extension (0 ".mp3", 1 ".wav").
  const QString temp = QDir::tempPath() + QStringLiteral("/tarvo-fuzz-seed");
  test::writeToneWav(temp + QStringLiteral(".wav"), 2048, 2, 8000);
  test::writeToneMp3(temp + QStringLiteral(".mp3"), 4608, 1, 22050);
  seed("audio_decoder", "wav", QByteArray(1, '\x01') + fileBytes(temp + QStringLiteral(".wav")));
  seed("audio_decoder", "mp3", QByteArray(1, '\x00') + fileBytes(temp + QStringLiteral(".mp3")));
  {
    // Joined parts at two rates, with a stretch of damaged bytes between them.
    const QByteArray low = fileBytes(temp + QStringLiteral(".mp3"));
    test::writeToneMp3(temp + QStringLiteral(".mp3"), 4608, 2, 44100);
    const QByteArray high = fileBytes(temp + QStringLiteral(".mp3"));
    QByteArray damage(1500, '\0');
    for (int i = 0; i < damage.size(); ++i) damage[i] = char((i * 7919 + 13) % 251);
    seed("audio_decoder", "mp3-joined-damaged", QByteArray(1, '\x00') + low + damage + high);
    // Joined with an ID3v2 tag between the parts, and runs of 0xFF (erased flash memory) over
    // the frames of the second.
    const QByteArray tag = QByteArray(
        "ID3\x03\x00\x00\x00\x00\x00\x0F"
        "TIT2\x00\x00\x00\x05\x00\x00\x00Song",
        25);
    QByteArray erased = high;
    for (int at = 300; at + 200 < erased.size(); at += 900)
      erased.replace(at, 200, QByteArray(200, '\xFF'));
    seed("audio_decoder", "mp3-inner-tag-erased-runs", QByteArray(1, '\x00') + low + tag + erased);
    // The first part's ID3v1 block before the tag between the parts; damaged bytes before the
    // first frame, more than mpg123 looks through; a run of one frame header repeated between
    // frames; the last frame after an ID3v1 block.
    const QByteArray v1 = QByteArray("TAG") + QByteArray(125, '\0');
    seed("audio_decoder", "mp3-id3v1-inner-tag", QByteArray(1, '\x00') + low + v1 + tag + high);
    seed("audio_decoder", "mp3-damage-before",
         QByteArray(1, '\x00') + damage + damage + damage + high);
    const QByteArray sync("\xFF\xFB", 2);
    const int middle = std::max(0, int(high.indexOf(sync, high.size() / 2)));
    QByteArray repeated;
    while (repeated.size() < 2048) repeated += high.mid(middle, 4);
    seed("audio_decoder", "mp3-repeated-header",
         QByteArray(1, '\x00') + high.left(middle) + repeated + high.mid(middle));
    const int lastFrame = std::max(0, int(high.lastIndexOf(sync)));
    seed("audio_decoder", "mp3-last-frame-after-tag",
         QByteArray(1, '\x00') + high.left(lastFrame) + v1 + high.mid(lastFrame));
    // Damaged bytes before the first frame in which a frame and the header of the next turn up
    // by chance; an APE tag with only its footer before the tag between joined parts; frames
    // whose side information says a far higher gain.
    QByteArray chance = damage + damage;
    chance.replace(700, 4, QByteArray("\xFF\xFB\x90\x64", 4));
    chance.replace(700 + 417, 4, QByteArray("\xFF\xFB\x90\x64", 4));
    seed("audio_decoder", "mp3-chance-frames-before", QByteArray(1, '\x00') + chance + high);
    const QByteArray apeFooter = QByteArray("\x05\0\0\0\0\0\0\0Title\0Intro", 19) +
                                 QByteArray("APETAGEX\xD0\x07\0\0\x33\0\0\0\x01\0\0\0", 20) +
                                 QByteArray(12, '\0');
    seed("audio_decoder", "mp3-ape-footer-inner-tag",
         QByteArray(1, '\x00') + low + apeFooter + tag + high);
    seed("audio_decoder", "mp3-raised-gain",
         QByteArray(1, '\x00') + test::withRaisedGain(high, 2, 2, 10));
    test::writeToneMp3(temp + QStringLiteral(".mp3"), 4608, 1, 22050);
  }
  {
    // A float WAV with stretches of huge values, infinities and values that are no number.
    std::vector<float> samples(2 * 4096);
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = float(0.5 * std::sin(double(i) * 0.05));
    for (size_t i = 2000; i < 2400; ++i) samples[i] = 1e9f;
    for (size_t i = 4000; i < 4100; ++i) samples[i] = std::numeric_limits<float>::infinity();
    for (size_t i = 6000; i < 6100; ++i) samples[i] = std::numeric_limits<float>::quiet_NaN();
    test::writeFloatWav(temp + QStringLiteral(".wav"), samples, 2, 8000);
    seed("audio_decoder", "wav-float-damage",
         QByteArray(1, '\x01') + fileBytes(temp + QStringLiteral(".wav")));
  }

  // The WAV reader: each sample format and channel count it hands to the encoder, and a rate it
  // converts. The last byte picks the block size, so a byte is added after each file.
  const struct {
    const char* name;
    int format;
    int channels;
    int rate;
  } wavKinds[] = {
      {"pcm16-stereo", SF_FORMAT_PCM_16, 2, 44100}, {"pcm24-mono", SF_FORMAT_PCM_24, 1, 48000},
      {"u8-stereo", SF_FORMAT_PCM_U8, 2, 22050},    {"float-mono", SF_FORMAT_FLOAT, 1, 32000},
      {"pcm32-six", SF_FORMAT_PCM_32, 6, 96000},    {"pcm16-4k", SF_FORMAT_PCM_16, 1, 4000},
  };
  for (const auto& k : wavKinds) {
    test::writeWavAs(temp + QStringLiteral(".wav"), test::sineTone(300, k.channels, k.rate, 440.0),
                     k.channels, k.rate, k.format);
    seed("wav_reader", k.name, fileBytes(temp + QStringLiteral(".wav")) + QByteArray(1, '\x07'));
  }
  {
    // MPEG audio in a WAV file, with damaged bytes in its middle.
    test::writeToneMp3(temp + QStringLiteral(".mp3"), 4608, 2, 44100);
    QByteArray mpeg = fileBytes(temp + QStringLiteral(".mp3"));
    for (qsizetype i = mpeg.size() / 2; i < mpeg.size() / 2 + 600; ++i)
      mpeg[i] = char((i * 7919 + 13) % 251);
    seed("wav_reader", "mpeg-in-wav-damaged", test::waveAroundMp3(mpeg) + QByteArray(1, '\x07'));
    test::writeToneMp3(temp + QStringLiteral(".mp3"), 4608, 1, 22050);
  }

  // Tags: the first byte picks the extension (0 ".mp3", 1 ".wav"); an MP3 with an ID3v2 tag
  // (genre by number and by free text), one with an ID3v1 tag, a WAV with a RIFF INFO list.
  const QByteArray mp3Path = QFile::encodeName(temp + QStringLiteral(".mp3"));
  const QByteArray wavPath = QFile::encodeName(temp + QStringLiteral(".wav"));
  const auto utf8 = [](const char* s) { return TagLib::String(s, TagLib::String::UTF8); };
  for (const char* genre : {"(17)", "My Own Genre", "(200)"}) {
    TagLib::MPEG::File file(mp3Path.constData(), false);
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
    tag->setArtist(utf8("Bj\xC3\xB6rk"));
    tag->setAlbum(utf8("Album\r\nTwo"));
    tag->setYear(1997);
    tag->setComment(utf8("note"));
    tag->removeFrames("TCON");
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame("TCON", TagLib::String::UTF8);
    frame->setText(utf8(genre));
    tag->addFrame(frame);
    file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers);
    seed("tag_reader",
         genre[0] != '('   ? "id3v2-text"
         : genre[1] == '2' ? "id3v2-past-list"
                           : "id3v2-number",
         QByteArray(1, '\x00') + fileBytes(temp + QStringLiteral(".mp3")));
  }
  {
    TagLib::MPEG::File file(mp3Path.constData(), false);
    TagLib::ID3v1::Tag* tag = file.ID3v1Tag(true);
    tag->setArtist(utf8("Band A"));
    tag->setYear(2005);
    tag->setGenreNumber(9);
    file.save(TagLib::MPEG::File::ID3v1, TagLib::File::StripOthers);
    seed("tag_reader", "id3v1", QByteArray(1, '\x00') + fileBytes(temp + QStringLiteral(".mp3")));
  }
  {
    TagLib::RIFF::WAV::File file(wavPath.constData(), false);
    TagLib::RIFF::Info::Tag* tag = file.InfoTag();
    tag->setArtist(utf8("Band B"));
    tag->setAlbum(utf8("Live"));
    tag->setGenre(utf8("Rock"));
    tag->setYear(2001);
    file.save(TagLib::RIFF::WAV::File::Info);
    seed("tag_reader", "wav-info",
         QByteArray(1, '\x01') + fileBytes(temp + QStringLiteral(".wav")));
  }
  // The gain tool's tag at the end of an MP3 file: two items and the footer, with and without an
  // ID3v1 tag after it.
  {
    const auto le32 = [](quint32 v) {
      QByteArray out(4, '\0');
      for (int i = 0; i < 4; ++i) out[i] = char((v >> (8 * i)) & 0xFF);
      return out;
    };
    QByteArray items;
    for (const auto& [key, value] : {std::pair<QByteArray, QByteArray>{"MP3GAIN_MINMAX", "146,210"},
                                     {"MP3GAIN_UNDO", "-010,-010,N"}})
      items += le32(quint32(value.size())) + le32(0) + key + '\0' + value;
    const QByteArray footer = QByteArray("APETAGEX") + le32(2000) +
                              le32(quint32(items.size() + 32)) + le32(2) + le32(0) +
                              QByteArray(8, '\0');
    const QByteArray mp3 = fileBytes(temp + QStringLiteral(".mp3"));
    seed("gain_undo", "ape", mp3 + items + footer);
    seed("gain_undo", "ape-id3v1", mp3 + items + footer + "TAG" + QByteArray(125, ' '));
  }
  QFile::remove(temp + QStringLiteral(".wav"));
  QFile::remove(temp + QStringLiteral(".mp3"));

  // Saved quizzes: the four files joined by 0x1E (Qdata, Quest, Answ, Snip).
  seed("saved_quiz", "three",
       "4,3,10,Whoosh.mp3,None\r\n\x1e;Play Snippet String (Element 1 Of 3)\r\nWho Were the 3 "
       "Artists And Tracks Snippets Just Played ?;Play Snippet (Element 2 Of 3)\r\nWho was the "
       "Artist And Track Just Played ?;Question (Element 3 Of 3)\r\nWho ?\r\n\x1e;(1) A, x:(2) B, "
       "y:(3) C, z;D, w;E\r\n\x1e;1,0,5,1,0:2,5,10,1,0:3,10,15,1,0;4,82,97,1,1;Q\r\n");
  seed("saved_quiz", "windows",
       "1,5,5,Caf\xE9.mp3,None\r\n\x1e;Caf\xE9\r\n\x1e;D\xE9j\xE0\r\n\x1e;Q\r\n");
  seed("saved_quiz", "damaged", "9,99,x\x1e;a;b\x1e;c\x1e;0,50,40,1,1:abc;-1,0,5,1,0\r\n");
  seed("saved_quiz", "huge-span", "4,3,10,None,None\r\n\x1e;a\x1e;b\x1e;1,0,2000000000,1,1\r\n");

  // CUE sheets over "disc.bin" (20 sectors) and "two.bin" (15 sectors and a part).
  seed("cd_image_files", "one-file",
       "FILE \"disc.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
       "  TRACK 02 AUDIO\r\n    INDEX 01 00:00:10\r\n");
  seed("cd_image_files", "two-files",
       "FILE \"disc.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
       "FILE \"two.bin\" BINARY\r\n  TRACK 02 AUDIO\r\n    INDEX 00 00:00:00\r\n"
       "    INDEX 01 00:00:03\r\n  TRACK 03 AUDIO\r\n    INDEX 01 00:00:10\r\n");
  return 0;
}
