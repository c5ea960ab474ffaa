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

// The same for an error handed over from another thread; "Unknown error" for one of no standard
// type.
inline QString describeError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return describeError(e);
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

}  // namespace tarvo
