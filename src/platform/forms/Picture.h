#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace tarvo {

// Reads a picture file (BMP, JPEG, GIF, PNG and whatever else the installed image plug-ins read),
// turned upright as its orientation tag says. Raises VbError 53 when the file is missing and 481
// ("Invalid picture", with the reader's reason) when it cannot be decoded. A whole-file save of
// the path still queued (platform/fso/QueuedSave.h) is read in place of the disk.
QImage LoadPicture(const QString& path);

// Decodes a picture file's bytes as LoadPicture decodes the file (error 481 when they are none),
// on any thread: for a picture whose bytes a reader thread has read.
QImage DecodePicture(const QByteArray& bytes);

}  // namespace tarvo
