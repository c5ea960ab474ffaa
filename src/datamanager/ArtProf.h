#pragma once

#include "datamanager/InfoForm.h"

namespace tarvo {

// The information form of the profile of an artist: notes and picture. Its delete removes
// every file directly inside the artist's folder (notes, pictures and any other file).
class ArtProf : public InfoForm {
  Q_OBJECT

 public:
  ArtProf();
};

}  // namespace tarvo
