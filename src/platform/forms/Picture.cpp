#include "platform/forms/Picture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <optional>

#include "platform/fso/QueuedSave.h"
#include "platform/vb/VbError.h"

namespace tarvo {

QImage LoadPicture(const QString& path) {
  // A picture still waiting for the writer of the queued saves is read from the bytes queued:
  // what was saved last is what shows (and a picture whose removal is queued is gone).
  const std::optional<QueuedFile> state = QueuedFileAt(path);
  std::optional<QByteArray> queued;
  if (state && state->exists) queued = state->bytes;
  if (!queued && (state || !QFileInfo(path).isFile()))
    throw VbError(vbErrFileNotFound, QStringLiteral("LoadPicture"),
                  QStringLiteral("File not found: ") + path);
  QBuffer bytes;
  if (queued) {
    bytes.setData(*queued);
    bytes.open(QIODevice::ReadOnly);
  }
  QImageReader reader;
  if (queued)
    reader.setDevice(&bytes);
  else
    reader.setFileName(path);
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
