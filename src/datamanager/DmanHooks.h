#pragma once

// What the library manager hands to parts of the program it cannot reach itself: the loudness
// levelling it hosts, and the CD burner (a later subsystem, which takes the manager's file list
// through its own host interface). The program's start-up installs them; while one is not
// installed, its button is disabled with a tool tip that names the missing feature, and the
// close asks no question that would lead to it.

#include <memory>

namespace tarvo {

class frmdman;
class LevellingControls;
class LevellingHost;
class LoudnessLevelling;

// The loudness levelling of the manager's "UNIFY VOLUME" button and target boxes.
class DmanLevelling {
 public:
  virtual ~DmanLevelling() = default;
  // The levelling of one manager window, over its track list and its levelling controls (both
  // outlive it). A run keeps its Busy set.
  virtual std::unique_ptr<LoudnessLevelling> attach(LevellingHost& host,
                                                    LevellingControls& controls) = 0;
};

// Opens the CD burner on the manager's selected rows (the manager has already checked that rows
// are selected and has hidden itself; the burner shows it again when it closes).
class DmanBurnerLaunch {
 public:
  virtual ~DmanBurnerLaunch() = default;
  virtual void openBurner(frmdman& manager) = 0;
};

// Installed by the program's start-up; nullptr while the program has none. Not owned.
inline DmanLevelling* gDmanLevelling = nullptr;
inline DmanBurnerLaunch* gDmanBurnerLaunch = nullptr;

}  // namespace tarvo
