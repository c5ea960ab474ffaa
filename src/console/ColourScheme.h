#pragma once

// The console's colour scheme: the console's background and the fills and borders of its main
// frames come from four settings of section "Startup" that the configuration form edits, each
// "R,G,B" (three decimal numbers 0 to 255 joined by ","): ConBackCol (the form and its panels),
// DeckBackCol (the decks' track information frames and the play queue's frame), SlistsBackCol
// (the category, artist and album frames) and SbitesBackCol (the sound-bite panel's frame). Each
// also gives a border: a green whose strength falls as the setting's green rises, RGB(0, 255 - G,
// 0). The console applies them at its load and at every activation that finds it enabled, so a
// change made in the configuration form shows as soon as the console is active again.
//
// A setting that is not three numbers takes that setting's default; the other settings still
// apply. A part is held to 0..255 (a half goes to the even neighbour).

#include <QString>
#include <optional>

#include "console/ConsoleServices.h"
#include "platform/forms/VbColor.h"

namespace tarvo {

struct SchemeColour {
  VbColorValue fill = 0;
  VbColorValue border = 0;
  bool operator==(const SchemeColour&) const = default;
};

struct SchemeSetting {
  const char* key;
  const char* defaultText;
};
inline constexpr SchemeSetting kConsoleColour{"ConBackCol", "164,117,56"};
inline constexpr SchemeSetting kDeckColour{"DeckBackCol", "44,166,211"};
inline constexpr SchemeSetting kListsColour{"SlistsBackCol", "66,189,166"};
inline constexpr SchemeSetting kBitesColour{"SbitesBackCol", "44,166,211"};

// The colours of a stored "R,G,B"; nullopt when it is not three numbers.
std::optional<SchemeColour> parseSchemeColour(const QString& stored);
// The colours of a setting as stored, or of its default when the stored text is no colour.
SchemeColour readSchemeColour(const SchemeSetting& setting);

// The console's colour scheme service (ApplyColourScheme).
class ConsoleColourScheme : public ColourScheme {
 public:
  void applyColourScheme(frmCons& console) override;
};

}  // namespace tarvo
