/*
 * Supplies the captions, setting names and delete rules that make the shared InfoForm an album's
 * form; the behaviour itself stays in the base class.
 */
#include "datamanager/AlbInfo.h"

namespace tarvo {

namespace {

InfoFormKind AlbInfoKind() {
  InfoFormKind k;
  k.kindFolder = 7;
  k.caption = QStringLiteral("View / Edit Album Info");
  k.consolePosX = QStringLiteral("AlbInfoPosx");
  k.consolePosY = QStringLiteral("AlbInfoPosy");
  k.managerPosX = QStringLiteral("DAlbInfoPosx");
  k.managerPosY = QStringLiteral("DAlbInfoPosy");
  k.editableSuffix = QStringLiteral(" (Drag And Drop Support)");
  k.noInfoText =
      QStringLiteral("No Info Exists for Album %1\nPlease Edit then Click Save And Close !");
  k.hasPicture = true;
  k.deleteQuestion = QStringLiteral("Delete Info File %1 ?");
  // False spares the picture when the notes are deleted, unlike ArtProf.
  k.deleteEveryFile = false;
  k.closingQuestion = QStringLiteral("Do you Want to Save Changes to Album..");
  return k;
}

}  // namespace

AlbInfo::AlbInfo() : InfoForm(AlbInfoKind()) { setObjectName(QStringLiteral("AlbInfo")); }

}  // namespace tarvo
