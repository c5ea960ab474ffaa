#pragma once

// The program's start-up routine: reads the shared settings into the globals (app/globals.h),
// checks the eight data folders stored in "Startup" "Paths" and hands over to exactly one window:
// the first installation, the one-time data upgrade or the splash.

#include <QString>
#include <cstdint>

#include "platform/forms/VbColor.h"

namespace tarvo {

// The start-up routine, run once before any window exists. It returns after showing one window
// modeless, or none (the user gave up resetting a folder, or an error was reported), in which
// case the program ends.
void Main();

// Asks the user for a data folder that was not found. `path` is the missing folder, `index` its
// element in gPaths. When the user types an existing folder it is stored in gPaths and the
// "Paths" setting is rewritten; when the user gives up, goOn becomes false. Otherwise nothing
// changes and the caller asks again.
void PathReset(QString& path, int& index, bool& goOn);

// The processor clock in MHz; 0 when it cannot be read.
int32_t GetCpuMHz();

// Blends two colours (system colours resolved through the application palette) into an RGB
// colour: per channel B * (255 - alpha) / 255 + A * alpha / 255, rounded half to even. A colour
// that names nothing counts as white.
VbColorValue BlendColor(VbColorValue a, VbColorValue b, int alpha);

// Prepares the extended list controls; true when that raised no error. Qt's widgets need no
// registration, so this always succeeds.
bool InitCommonControlClasses();

// Runs the event loop while at least one form is loaded and returns its exit code; returns 0 at
// once when no form is loaded. The program ends when its last form unloads.
int RunWhileFormsLoaded();

// Settings read as numbers or flags. A stored text that cannot be converted (not a number, or out
// of the type's range) gives the default, so a damaged setting never stops the program.
// 32-bit integer.
int32_t GetSettingLong(const QString& section, const QString& key, int32_t defaultValue);
// 16-bit integer (-32768 to 32767).
int GetSettingInt(const QString& section, const QString& key, int defaultValue);
// "True" or "False" (any case), or a number where non-zero means true.
bool GetSettingBool(const QString& section, const QString& key, bool defaultValue);

// A data folder path cannot hold a comma: "Paths" joins the folders with commas. When `path`
// holds one this shows why it is refused and returns true.
bool RefuseCommaInPath(const QString& path);

}  // namespace tarvo
