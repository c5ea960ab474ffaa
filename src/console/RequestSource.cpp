/*
 * Keeps one unowned pointer to the current request source; clearing with another source's address
 * leaves it in place.
 */
#include "console/RequestSource.h"

namespace tarvo {

namespace {
RequestSource* gSource = nullptr;
}  // namespace

void setRequestSource(RequestSource* source) { gSource = source; }

RequestSource* requestSource() { return gSource; }

void clearRequestSource(const RequestSource* source) {
  if (gSource == source) gSource = nullptr;
}

}  // namespace tarvo
