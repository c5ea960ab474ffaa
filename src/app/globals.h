#pragma once

// The program's shared globals: settings read at start, flags and hand-over values between
// windows. Each is an inline variable so that every part of the program shares one instance.

#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>

#include "app/WshShell.h"
#include "platform/forms/Form.h"
#include "platform/forms/ListView.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/settings/Settings.h"

namespace tarvo {

// Defaults for lines 7 to 11 of a new track information file (fade type, delta, fade speed, start
// style 1 strong / 0 soft, end style).
inline int gDefaultFade = 0;
inline int gDefaultDelta = 3;
inline int gDefaultFadeSpeed = 25;
inline int gDefaultStartStyle = 1;
inline int gDefaultEndStyle = 0;

// The display at start (set by the splash's display check): the virtual screen's width and
// height in pixels as decimal text, measured before any mode switch ("" when not measured), and
// whether the splash switched the display mode (only when the switch took effect), so that the
// console puts the measured size back when it closes.
inline QString gScreenWidth;
inline QString gScreenHeight;
inline bool gDisplayModeChanged = false;

// The program's one file-system object (folders, files, listings, free space).
inline FileSystemObject gFso;

// The eight data folders, elements 1 to 8 (1 playlists, 2 jingles, 3 music, 4 track information,
// 5 categories, 6 artists, 7 albums, 8 utility); elements 0 and 9 hold nothing.
inline std::array<QString, 10> gPaths;

// Library load hand-over: the console reloads the library at its next activation while
// gLibraryChanged is set; the loader clears it and sets the two refill flags for the track data
// editor's reference lists and the console's category list. gStopRequested is cleared by the
// loader when it hands back.
inline bool gLibraryChanged = false;
inline bool gRefillEditorLists = false;
inline bool gRefillCategoryList = false;
inline bool gStopRequested = false;

// ---- Shared objects -----------------------------------------------------------------------------

// The program's one shell object (shortcut files, special folders).
inline WshShell gWsh;

// The application's help file (the program folder followed by "/tarvo2007.hlp"), opened by the
// console's help menu. Set at start.
inline QString gHelpFile;

// ---- Settings held after start ------------------------------------------------------------------

inline int32_t gCpuMHz = 0;    // processor clock in MHz, 0 when it cannot be read
inline int32_t gFFwFRev = 0;   // seconds per fast-forward or rewind step
inline int gJukeLag = 0;       // pause in seconds between tracks in jukebox mode (1 to 4)
inline int32_t gPrevSecs = 0;  // seconds of a preview
inline int32_t gSpectralDisplay = 0;
inline int32_t gPanFadeBias = 0;
inline bool gFixTrackDurErrors = false;
// The end-of-track warning sound: on or off, and the path of its file.
inline bool gAudioWarnings = false;
inline QString gAudioWarningFile;
// Pre-fade listen: enabled only with more than one output device; the stored device number and
// the name of the device the PFL player plays to.
inline bool gPflEnabled = false;
inline int32_t gPflDevice = 0;
inline QString gPflDeviceName;
// The PFL device as stored (setting "PFLDeviceName" of "Startup"): the device chosen in the
// configuration form, or kNoPflDevice while none has been chosen. The splash reads it into
// gPflDeviceName at start, and the configuration form shows it, so both name the same device.
inline const QString kNoPflDevice = QStringLiteral("None");
inline QString StoredPflDeviceName() {
  return GetSetting(QStringLiteral("Startup"), QStringLiteral("PFLDeviceName"), kNoPflDevice);
}
// True when the name is a device (not kNoPflDevice, not empty).
inline bool PflDeviceChosen(const QString& name) { return !name.isEmpty() && name != kNoPflDevice; }
// False: the library manager is locked behind gDmanPassword, and the playlist manager and the
// information forms are read-only.
inline bool gDmanAccess = false;
// The library-manager password as an Argon2id hash string ("" when none is set); check a typed
// password with VerifyDmanPassword (app/DmanPassword.h).
inline QString gDmanPassword;

// ---- Change and busy flags ----------------------------------------------------------------------

inline bool gDmanRefreshTracks = false;
inline bool gDmanRefreshReferences = false;
inline bool gRipping = false;  // a CD rip runs
inline bool gMinimizeRipDialog = false;
inline bool gCdPlayerInUse = false;
inline bool gCdDoorOpen = false;

// ---- Hand-over values between windows -----------------------------------------------------------

inline int32_t gPlaylistManagerMode = 0;  // 1 load into the play queue, 2 save the play queue
// "C" (from the console) or "D" (from the library manager) followed by the name, for the artist,
// album and genre forms.
inline QString gInfoRequest;
inline bool gRequestFromConsole = false;
inline int gRipperCaller = 0;  // 1 console, 2 library manager, 0 none
// The encoder's inputs: the list whose selected rows are encoded, and their folder.
inline QPointer<ListView> gEncodeSource;
inline QString gEncodeFolder;
inline QString gMergeSource;  // "Zel" or "Tarvo"
// The console's one-at-a-time tool-form manager: the name of the form a launcher wants shown next
// (as registered in app/ToolForms.h), the tool form shown now, and whether one is open.
inline QString gRequestedToolForm;
inline QPointer<Form> gActiveToolForm;
inline bool gToolFormOpen = false;

// ---- Console state read by other windows --------------------------------------------------------

inline bool gAutoPlayOn = false;
inline bool gGroupPlayOn = false;
inline bool gConsoleIdle = false;
inline int32_t gQueueSeconds = 0;  // total playing time of the play queue in seconds
inline int32_t gLastQueueIndex = 0;
// The armed automatic-play start time.
inline bool gAutoPlayTimerOn = false;
inline int32_t gAutoPlayHour = 0;
inline int32_t gAutoPlayMinute = 0;

}  // namespace tarvo
