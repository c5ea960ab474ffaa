/*
 * Turns a numeric MP3 genre index into display text through a fixed table held in read-only
 * memory, with a bounds check standing between the caller's number and the array.
 */
#include "app/Mp3TagRead.h"

#include <array>

namespace tarvo {

namespace {

// The position of a name is its genre index, so inserting, removing or reordering an entry renames
// every genre after it. The declared size must match the list: too many names do not compile,
// while too few leave null pointers at the end that the bounds check would still let through.
constexpr std::array<const char*, 132> kGenres = {
    // 0-9
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip - Hop", "Jazz",
    "Metal",
    // 10-19
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    // 20-29
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro - Techno", "Ambient",
    "Trip - Hop", "Vocal", "Jazz + Funk",
    // 30-39
    "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip",
    "Gospel", "Noise",
    // 40-49
    "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop",
    "Instrumental Rock", "Ethnic", "Gothic",
    // 50-59
    "Darkwave", "Techno - Industrial", "Electronic", "Pop - Folk", "Eurodance", "Dream",
    "Southern Rock", "Comedy", "Cult", "Gangsta",
    // 60-69
    "Top 40", "Christian Rap", "Pop - Funk", "Jungle", "Native American", "Cabaret", "New Wave",
    "Psychadelic", "Rave", "Showtunes",
    // 70-79
    "Trailer", "Lo - Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical",
    "Rock & Roll", "Hard Rock",
    // 80-89
    "Folk", "Folk - Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival",
    "Celtic", "Bluegrass",
    // 90-99
    "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock", "Symphonic Rock",
    "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic",
    // 100-109
    "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass",
    "Primus", "Porn Groove",
    // 110-119
    "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad", "Power Ballad",
    "Rhythmic Soul", "Freestyle",
    // 120-131
    "Duet", "Punk Rock", "Drum Solo", "Acapella", "Euro - House", "Euro - Pop", "Euro - Rock",
    "Dance Hall", "Uk - Reggae", "Melodic Rock", "Guitar Rif", "Saxophone Rif"};

}  // namespace

QString GetGenreName(int32_t index) {
  // Negative values are refused before the cast to size_t could turn them into huge offsets. Index
  // 17 gives "Rock", 131 gives the last entry, and 132 or 255 gives "Unknown".
  if (index < 0 || index >= int32_t(kGenres.size())) return QStringLiteral("Unknown");
  return QString::fromLatin1(kGenres[size_t(index)]);
}

}  // namespace tarvo
