#include "platform/forms/Picture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <optional>

#include "platform/fso/QueuedSave.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

// Reads the picture `reader` is set to, turned upright, the format told by the contents.
QImage readPicture(QImageReader& reader) {
  reader.setAutoTransform(true);
  // The file's contents decide the format, not its extension (a JPEG named .bmp still shows).
  reader.setDecideFormatFromContent(true);
  QImage picture = reader.read();
  if (picture.isNull())
    throw VbError(481, QStringLiteral("LoadPicture"),
                  QStringLiteral("Invalid picture (") + reader.errorString() + QStringLiteral(")"));
  return picture;
}

}  // namespace

QImage LoadPicture(const QString& path) {
  // A picture still waiting for the writer of the queued saves is read from the bytes queued:
  // what was saved last is what shows (and a picture whose removal is queued is gone).
  const std::optional<QueuedFile> state = QueuedFileAt(path);
  if (state && state->exists) return DecodePicture(state->bytes);
  if (state || !QFileInfo(path).isFile())
    throw VbError(vbErrFileNotFound, QStringLiteral("LoadPicture"),
                  QStringLiteral("File not found: ") + path);
  QImageReader reader(path);
  return readPicture(reader);
}

QImage DecodePicture(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  return readPicture(reader);
}

}  // namespace tarvo
