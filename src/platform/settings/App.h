#pragma once

// The application object: the program's name, version and folder.

#include <QString>

namespace tarvo {

struct App {
  static QString Title();            // "TARVO 2007"
  static QString FileDescription();  // "Tarvo2007"
  static int Major();                // 1
  static int Minor();                // 1
  static int Revision();             // 4
  static QString Comments();         // "Build 6"
  static QString EXEName();          // "tarvo2007"
  // The version resource's other texts, shown by the splash and the About box.
  static QString ProductName();      // "TARVO 2007"
  static QString CompanyName();      // "Tarvo"
  static QString LegalCopyright();   // "Copyright (C) 2007. All rights reserved."
  // The application folder, $XDG_DATA_HOME/Tarvo2007 (~/.local/share/Tarvo2007 when
  // XDG_DATA_HOME is unset), created when missing. No trailing slash. Read from the environment
  // at every call.
  static QString Path();
};

}  // namespace tarvo
