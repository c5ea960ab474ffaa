#include "library/TrackTable.h"

#include "library/TrackInfoFile.h"

namespace tarvo {

namespace {

std::vector<QString>* const kTextColumns[] = {
    &gTrackName, &gTrackPath, &gTrackCategories, &gTrackArtists, &gTrackAlbums,
    &gTrackDate, &gTrackBpm,  &gTrackHiPos,      &gTrackStyles,  &gTrackGain,
};

std::vector<QString>* const kNameTables[] = {
    &gCategoryNames, &gArtistNames, &gAlbumNames, &gPlaylistCategories, &gJingleName, &gJinglePath,
};

QString unsetAsZero(const QString& value, UnsetNumbers unset) {
  if (unset == UnsetNumbers::AsZero && value.trimmed() == QLatin1String("?")) {
    return QStringLiteral("0");
  }
  return value;
}

}  // namespace

void clearTrackTable() {
  for (auto* column : kTextColumns) column->assign(1, QString());
  gTrackDuration.assign(1, 0.0);
}

void clearNameTables() {
  for (auto* table : kNameTables) table->assign(1, QString());
}

void clearLibraryTables() {
  clearTrackTable();
  clearNameTables();
}

int trackCount() { return gTrackName.empty() ? 0 : static_cast<int>(gTrackName.size()) - 1; }

void growTrackTable(int id) {
  if (id < 0) return;
  const size_t needed = static_cast<size_t>(id) + 1;
  for (auto* column : kTextColumns) {
    if (column->size() < needed) column->resize(needed);
  }
  if (gTrackDuration.size() < needed) gTrackDuration.resize(needed, 0.0);
}

bool isValidTrackId(long long id) {
  if (id < 1 || id > trackCount()) return false;
  const auto index = static_cast<size_t>(id);
  for (auto* column : kTextColumns) {
    if (index >= column->size()) return false;
  }
  return index < gTrackDuration.size();
}

void fillTrackRow(int id, const TrackInfoFile& info, UnsetNumbers unset) {
  if (id < 1) return;
  growTrackTable(id);
  const auto i = static_cast<size_t>(id);
  gTrackCategories[i] = info.categories;
  gTrackArtists[i] = info.artists;
  gTrackAlbums[i] = info.albums;
  gTrackDate[i] = info.releaseDate;
  gTrackBpm[i] = unsetAsZero(info.bpm, unset);
  gTrackHiPos[i] = unsetAsZero(info.hiPos, unset);
  gTrackStyles[i] = info.styles();
  gTrackGain[i] = info.gain;
  gTrackDuration[i] = info.duration;
}

}  // namespace tarvo
