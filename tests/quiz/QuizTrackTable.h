#pragma once

// A small track table for the quiz tests: each call to add() appends one track with its
// information lines.

#include <QString>

#include "library/TrackTable.h"

namespace tarvo::test {

class QuizTrackTable {
 public:
  QuizTrackTable() { clearLibraryTables(); }
  ~QuizTrackTable() { clearLibraryTables(); }

  // Artists and albums are the lines' entries after their heads ("" for none). Returns the id.
  int add(const QString& name, const QString& categories, const QString& artists,
          const QString& albums = QString(), const QString& date = QStringLiteral("?"),
          const QString& hiPos = QStringLiteral("?")) {
    const int id = trackCount() + 1;
    growTrackTable(id);
    gTrackName[id] = name;
    gTrackPath[id] = QStringLiteral("/music/") + name + QStringLiteral(".mp3");
    gTrackCategories[id] = QStringLiteral("~ALL CATEGORIES,") + categories;
    gTrackArtists[id] = artists.isEmpty() ? QStringLiteral("~ALL ARTISTS")
                                          : QStringLiteral("~ALL ARTISTS,") + artists;
    gTrackAlbums[id] =
        albums.isEmpty() ? QStringLiteral("~ALL ALBUMS") : QStringLiteral("~ALL ALBUMS,") + albums;
    gTrackDate[id] = date;
    gTrackHiPos[id] = hiPos;
    return id;
  }
};

}  // namespace tarvo::test
