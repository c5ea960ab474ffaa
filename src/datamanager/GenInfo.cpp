/*
 * Configures InfoForm for a genre's notes through one settings value, with its own position names
 * so that its place is kept apart from the other forms'.
 */
#include "datamanager/GenInfo.h"

namespace tarvo {

namespace {

InfoFormKind GenInfoKind() {
  InfoFormKind k;
  k.kindFolder = 5;
  k.caption = QStringLiteral("View / Edit Genre Definition");
  k.consolePosX = QStringLiteral("GenInfoPosx");
  k.consolePosY = QStringLiteral("GenInfoPosy");
  k.managerPosX = QStringLiteral("DGenInfoPosx");
  k.managerPosY = QStringLiteral("DGenInfoPosy");
  k.editableSuffix = QStringLiteral(" (Drag And Drop Support)");
  k.noInfoText = QStringLiteral("No Info Exists for Genre %1");
  // Genres have notes only; the album and artist forms set this true.
  k.hasPicture = false;
  k.deleteQuestion = QStringLiteral("Delete Info File %1 ?");
  k.deleteEveryFile = false;
  k.closingQuestion = QStringLiteral("Do you Want to Save Changes to Genre..");
  return k;
}

}  // namespace

GenInfo::GenInfo() : InfoForm(GenInfoKind()) { setObjectName(QStringLiteral("GenInfo")); }

}  // namespace tarvo
