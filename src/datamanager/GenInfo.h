#pragma once

#include "datamanager/InfoForm.h"

namespace tarvo {

// The information form of the notes of a category (genre), with no picture. Its delete removes
// the information file.
class GenInfo : public InfoForm {
  Q_OBJECT

 public:
  GenInfo();
};

}  // namespace tarvo
