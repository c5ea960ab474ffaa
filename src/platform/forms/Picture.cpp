#include "platform/forms/Picture.h"

#include <QFileInfo>
#include <QImageReader>

#include "platform/vb/VbError.h"

namespace tarvo {

QImage LoadPicture(const QString& path) {
  if (!QFileInfo(path).isFile())
    throw VbError(vbErrFileNotFound, QStringLiteral("LoadPicture"),
                  QStringLiteral("File not found: ") + path);
  QImageReader reader(path);
  reader.setAutoTransform(true);
  // The file's contents decide the format, not its extension (a JPEG named .bmp still shows).
  reader.setDecideFormatFromContent(true);
  QImage picture = reader.read();
  if (picture.isNull())
    throw VbError(481, QStringLiteral("LoadPicture"),
                  QStringLiteral("Invalid picture (") + reader.errorString() + QStringLiteral(")"));
  return picture;
}

}  // namespace tarvo
