#pragma once

#include "datamanager/InfoForm.h"

namespace tarvo {

// The information form of the notes and picture of an album. Its delete removes
// the information file (the picture stays).
class AlbInfo : public InfoForm {
  Q_OBJECT

 public:
  AlbInfo();
};

}  // namespace tarvo
