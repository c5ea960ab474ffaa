#include "console/Session.h"

namespace tarvo {

Session::Session() {
  setObjectName(QStringLiteral("Session"));
  setCaption(QStringLiteral("Session"));
  Label1 = new Label(this, QStringLiteral("Label1"));
  Label1->Move(120, 60, 6000, 255);
  ListView1 = new ListView(this, QStringLiteral("ListView1"));
  ListView1->Move(120, 360, 9600, 5400);
  ListView1->setFullRowSelect(true);

  struct Column {
    const char* text;
    int width;
    int alignment;
  };
  static const Column kColumns[] = {
      {"Description", 3500, lvwColumnLeft}, {"Time ", 1000, lvwColumnCenter},
      {"Track Id", 800, lvwColumnCenter},   {"Deck", 600, lvwColumnCenter},
      {"Fade Type", 1000, lvwColumnCenter}, {"Arguments", 0, lvwColumnCenter},
      {"fade", 0, lvwColumnLeft},           {"Speed", 700, lvwColumnCenter},
      {"Data1", 0, lvwColumnLeft},          {"Pos", 700, lvwColumnCenter},
      {"length", 0, lvwColumnLeft},
  };
  auto headers = ListView1->ColumnHeaders();
  for (const Column& c : kColumns)
    headers.Add(0, QString(), QString::fromLatin1(c.text), c.width, c.alignment);
}

void Session::Form_QueryUnload(int& cancel, int unloadMode) {
  if (unloadMode == vbFormControlMenu) {
    cancel = 1;
    Hide();
  }
}

}  // namespace tarvo
