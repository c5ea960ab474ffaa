#pragma once

#include <QString>
#include <exception>

#include "platform/vb/VbError.h"

namespace tarvo {

// The description of an error a handler caught: a VbError's own, otherwise what() as local text.
inline QString describeError(const std::exception& e) {
  if (const auto* vb = dynamic_cast<const VbError*>(&e)) return vb->description();
  return QString::fromLocal8Bit(e.what());
}

}  // namespace tarvo
