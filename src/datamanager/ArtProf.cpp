/*
 * Describes the artist variant of InfoForm as plain data, handed to the base constructor, which is
 * the only place where this class differs from its siblings.
 */
#include "datamanager/ArtProf.h"

namespace tarvo {

namespace {

InfoFormKind ArtProfKind() {
  InfoFormKind k;
  k.kindFolder = 6;
  k.caption = QStringLiteral("View / Edit Artist Profile");
  k.consolePosX = QStringLiteral("ArtInfoPosx");
  k.consolePosY = QStringLiteral("ArtInfoPosy");
  k.managerPosX = QStringLiteral("DArtInfoPosx");
  k.managerPosY = QStringLiteral("DArtInfoPosy");
  k.editableSuffix = QStringLiteral(" (Drag And Drop Supported)");
  k.noInfoText = QStringLiteral(
      "No Information Exists for Artist/Band %1\nPlease Edit then Click Save And Close !");
  k.hasPicture = true;
  k.deleteQuestion = QStringLiteral("Delete File %1 ?");
  // True makes the delete reach every file directly in the artist's folder, not just the notes.
  k.deleteEveryFile = true;
  k.closingQuestion = QStringLiteral("Do you Want to Save Changes to Artist..");
  return k;
}

}  // namespace

ArtProf::ArtProf() : InfoForm(ArtProfKind()) { setObjectName(QStringLiteral("ArtProf")); }

}  // namespace tarvo
