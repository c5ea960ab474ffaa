#pragma once

#include <QString>

namespace tarvo {

// The user's documents folder: $XDG_DOCUMENTS_DIR when set, else the desktop's documents folder
// (user-dirs.dirs), else ~/Documents. Created when missing. No trailing "/".
QString MyDocumentsFolder();

}  // namespace tarvo
