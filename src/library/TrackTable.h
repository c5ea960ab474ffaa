#pragma once

// The program's in-memory view of the library: the track table and the name tables, filled by the
// library loader and kept in step by every editor until the next load replaces them.
//
// Every table is 1-based: element 0 exists and holds nothing, and the highest index is the number
// of entries. The tables grow as large as the folders do.

#include <QString>
#include <cstdint>
#include <vector>

namespace tarvo {

class TrackInfoFile;

// Track table: parallel arrays indexed by the track id, the position of the music file in the
// music folder's listing at the last load.
inline std::vector<QString> gTrackName{QString()};        // music file's base name
inline std::vector<QString> gTrackPath{QString()};        // full path of the music file
inline std::vector<QString> gTrackCategories{QString()};  // information line 1
inline std::vector<QString> gTrackArtists{QString()};     // line 2
inline std::vector<QString> gTrackAlbums{QString()};      // line 3
inline std::vector<QString> gTrackDate{QString()};        // line 4
inline std::vector<QString> gTrackBpm{QString()};         // line 5
inline std::vector<QString> gTrackHiPos{QString()};       // line 6
inline std::vector<QString> gTrackStyles{QString()};      // line 10, ",", line 11
inline std::vector<QString> gTrackGain{QString()};        // line 12
inline std::vector<double> gTrackDuration{0.0};           // line 13, seconds

// Name tables, in the order the folder listings give.
inline std::vector<QString> gCategoryNames{QString()};       // subfolders of the categories folder
inline std::vector<QString> gArtistNames{QString()};         // subfolders of the artists folder
inline std::vector<QString> gAlbumNames{QString()};          // subfolders of the albums folder
inline std::vector<QString> gPlaylistCategories{QString()};  // subfolders of the playlists folder
inline std::vector<QString> gJingleName{QString()};          // base name of each sound bite
inline std::vector<QString> gJinglePath{QString()};          // full path of each sound bite

// Files waiting in the subfolders of the utility folder at the last load.
inline int32_t gUtilityFileCount = 0;

// Resets every array of the track table to the single empty element 0.
void clearTrackTable();
// Resets every name table to the single empty element 0.
void clearNameTables();
// Both of the above: the start of every library load.
void clearLibraryTables();

// The number of tracks: the upper bound of gTrackName.
int trackCount();

// Grows every array of the track table so that it has an element for `id` (new elements empty,
// duration 0). Arrays that are already longer keep their size.
void growTrackTable(int id);

// True when `id` names a track of the table: 1 to trackCount(), with an element in every array.
bool isValidTrackId(long long id);

// How a "?" (no value) on the tempo and chart-position lines enters the table.
enum class UnsetNumbers {
  AsZero,    // the table holds "0", as for a freshly created file
  AsStored,  // the table holds the line as it stands
};

// Fills the track table's row `id` (growing the table when needed) from a read track information
// file: lines 1 to 6 and 12 as text, line 10 "," line 11 as the styles, line 13 as the duration.
// gTrackName and gTrackPath are left as they are.
void fillTrackRow(int id, const TrackInfoFile& info, UnsetNumbers unset = UnsetNumbers::AsZero);

}  // namespace tarvo
