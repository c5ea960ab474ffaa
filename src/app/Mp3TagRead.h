#pragma once

#include <QString>
#include <cstdint>

namespace tarvo {

// The genre name of an MP3 genre index 0..131 (the published list with its common extensions,
// then the program's own); "Unknown" for any other index. These names are also the names of the
// genre folders made at first installation.
QString GetGenreName(int32_t index);

}  // namespace tarvo
