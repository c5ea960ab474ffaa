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

// The length of a track whose file could not be measured, and of an entry blanked by a delete.
inline constexpr double kUnknownDuration = -1;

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

// True when `id` names a live track: a valid id whose entry a delete has not blanked. Every walker
// of the track table skips the entries that are not live.
bool isLiveTrack(long long id);

// The same for the jingle tables: an index of gJingleName and gJinglePath whose entry a delete has
// not blanked.
bool isLiveJingle(long long index);

// The live track whose music file is `path`: the exact spelling first, then one that differs only
// in case; 0 when there is none.
int findTrackByPath(const QString& path);
// The id an editor writes the table at: `id` when it is live and its gTrackPath is the music file
// `path` (in any case), otherwise the track found by path; 0 when the table holds no entry for the
// file (the editor then writes the file and leaves the table alone).
int resolveTrackId(long long id, const QString& path);
// The same for the jingle tables (gJinglePath).
int findJingleByPath(const QString& path);
int resolveJingleIndex(long long index, const QString& path);

// ---- Writes of the editors ----------------------------------------------------------------------
// Every change an editor makes to the track table or a name table goes through these functions,
// so that anything kept beside the tables follows them here (the name index of the reference
// lines is told of every line change and blanked entry).

// The kinds of reference, numbered as the editors number them.
enum class ReferenceKind : int { Categories = 1, Artists = 2, Albums = 3, PlaylistCategories = 4 };
// The name table of a kind.
std::vector<QString>& referenceNames(ReferenceKind kind);
// The index of a name in the kind's table, compared without regard to case, from element 1; 0 when
// it is not there.
int findReferenceName(ReferenceKind kind, const QString& name);
// Appends a name to the kind's table.
void addReferenceName(ReferenceKind kind, const QString& name);
// Gives the entry at `index` (1-based) a new name; an index outside the table changes nothing.
void renameReferenceName(ReferenceKind kind, int index, const QString& name);
// Removes the entry at `index`; the later entries move up one place.
void removeReferenceName(ReferenceKind kind, int index);

// One reference line of a live track: kind Categories (line 1), Artists (line 2) or Albums (3).
void setTrackReferenceLine(int id, ReferenceKind kind, const QString& line);
// The lines and values the track data editor saves.
struct TrackEditorValues {
  QString categories, artists, albums;  // lines 1 to 3
  QString date;                         // line 4
  QString bpm;                          // line 5
  QString hiPos;                        // line 6
  QString styles;                       // line 10, ",", line 11
  QString gain;                         // line 12
  double duration = kUnknownDuration;   // line 13
};
void setTrackEditorValues(int id, const TrackEditorValues& values);
// Date, tempo and chart position, as the track file editor saves them.
void setTrackDetails(int id, const QString& date, const QString& bpm, const QString& hiPos);
// A renamed music file: its track name and path.
void renameTrackEntry(int id, const QString& name, const QString& path);
// A deleted music file: the entry keeps its place (ids of later tracks stay right until the next
// load) but is no longer live: name, path and lines empty, duration kUnknownDuration.
void blankTrackEntry(int id);
// The same for a jingle of the jingle tables.
void renameJingleEntry(int index, const QString& name, const QString& path);
void blankJingleEntry(int index);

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
