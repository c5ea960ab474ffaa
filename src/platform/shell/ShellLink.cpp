#include "platform/shell/ShellLink.h"

#include <QFile>
#include <QFileInfo>
#include <cstdint>

#include "platform/fso/AtomicSave.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/TextFile.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

// Link class id 00021401-0000-0000-C000-000000000046 as stored.
constexpr unsigned char kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

constexpr uint32_t kHeaderSize = 0x4C;
constexpr uint32_t kHasLinkTargetIdList = 0x1;
constexpr uint32_t kHasLinkInfo = 0x2;
constexpr uint32_t kHasName = 0x4;
constexpr uint32_t kHasRelativePath = 0x8;
constexpr uint32_t kHasWorkingDir = 0x10;
constexpr uint32_t kHasArguments = 0x20;
constexpr uint32_t kHasIconLocation = 0x40;
constexpr uint32_t kIsUnicode = 0x80;

constexpr uint32_t kVolumeIdAndLocalBasePath = 0x1;
constexpr uint32_t kCommonNetworkRelativeLinkAndPathSuffix = 0x2;

constexpr uint32_t kDriveFixed = 3;
constexpr uint32_t kFileAttributeDirectory = 0x10;
constexpr uint32_t kFileAttributeArchive = 0x20;
constexpr uint32_t kShowNormal = 1;

// Largest shortcut file we read: real ones are a few kilobytes.
constexpr qint64 kMaxLinkFile = 1 << 20;

// ---- writing ----------------------------------------------------------------------------------

void put16(QByteArray& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void put32(QByteArray& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void put64(QByteArray& out, uint64_t v) {
  put32(out, static_cast<uint32_t>(v));
  put32(out, static_cast<uint32_t>(v >> 32));
}

QByteArray utf16le(const QString& text) {
  QByteArray out;
  out.reserve(text.size() * 2);
  for (QChar ch : text) put16(out, ch.unicode());
  return out;
}

void putCountedString(QByteArray& out, const QString& text) {
  if (text.size() > 0xFFFF)
    throw VbError(vbErrInvalidProcedureCall, QStringLiteral("ShellLink:WriteShellLink"),
                  QStringLiteral("Invalid procedure call: a shortcut text is longer than 65535 "
                                 "characters"));
  put16(out, static_cast<uint16_t>(text.size()));
  out += utf16le(text);
}

// Windows file time (100 ns units since 1601) of a date.
uint64_t fileTime(const QDateTime& when) {
  if (!when.isValid()) return 0;
  const qint64 ms = when.toMSecsSinceEpoch();
  const qint64 shifted = ms + 11644473600000LL;
  return shifted > 0 ? static_cast<uint64_t>(shifted) * 10000ULL : 0;
}

QByteArray buildLinkInfo(const QString& path) {
  // Fixed part: 0x24 bytes of header, then the VolumeID, the ANSI base path, the (empty) ANSI
  // suffix, the Unicode base path and the (empty) Unicode suffix.
  QByteArray volume;
  put32(volume, 0x11);         // VolumeIDSize
  put32(volume, kDriveFixed);  // DriveType
  put32(volume, 0);            // DriveSerialNumber
  put32(volume, 0x10);         // VolumeLabelOffset
  volume += '\0';              // empty label

  const QByteArray ansiPath = EncodeWindows1252(path) + '\0';
  const QByteArray unicodePath = utf16le(path) + QByteArray(2, '\0');

  const uint32_t headerSize = 0x24;
  const uint32_t volumeOffset = headerSize;
  const uint32_t baseOffset = volumeOffset + volume.size();
  const uint32_t suffixOffset = baseOffset + ansiPath.size();
  const uint32_t baseUnicodeOffset = suffixOffset + 1;
  const uint32_t suffixUnicodeOffset = baseUnicodeOffset + unicodePath.size();
  const uint32_t total = suffixUnicodeOffset + 2;

  QByteArray out;
  put32(out, total);
  put32(out, headerSize);
  put32(out, kVolumeIdAndLocalBasePath);
  put32(out, volumeOffset);
  put32(out, baseOffset);
  put32(out, 0);  // CommonNetworkRelativeLinkOffset
  put32(out, suffixOffset);
  put32(out, baseUnicodeOffset);
  put32(out, suffixUnicodeOffset);
  out += volume;
  out += ansiPath;
  out += '\0';
  out += unicodePath;
  out += QByteArray(2, '\0');
  return out;
}

// ---- reading ----------------------------------------------------------------------------------

struct Damaged {};

class Bytes {
 public:
  explicit Bytes(const QByteArray& data) : data_(data) {}
  qsizetype size() const { return data_.size(); }
  void need(qsizetype pos, qsizetype count) const {
    if (pos < 0 || count < 0 || pos > data_.size() || count > data_.size() - pos) throw Damaged{};
  }
  uint8_t u8(qsizetype pos) const {
    need(pos, 1);
    return static_cast<uint8_t>(data_[pos]);
  }
  uint16_t u16(qsizetype pos) const { return static_cast<uint16_t>(u8(pos) | (u8(pos + 1) << 8)); }
  uint32_t u32(qsizetype pos) const {
    return static_cast<uint32_t>(u16(pos)) | (static_cast<uint32_t>(u16(pos + 2)) << 16);
  }
  // A NUL-terminated single-byte string in [pos, end).
  QString ansiz(qsizetype pos, qsizetype end) const {
    need(pos, 0);
    QByteArray text;
    for (qsizetype i = pos;; ++i) {
      if (i >= end) throw Damaged{};
      uint8_t c = u8(i);
      if (c == 0) break;
      text += static_cast<char>(c);
    }
    return DecodeWindows1252(text);
  }
  // A NUL-terminated UTF-16LE string in [pos, end).
  QString unicodez(qsizetype pos, qsizetype end) const {
    QString text;
    for (qsizetype i = pos;; i += 2) {
      if (i + 2 > end) throw Damaged{};
      uint16_t c = u16(i);
      if (c == 0) break;
      text += QChar(c);
    }
    return text;
  }
  QString counted(qsizetype& pos, bool unicode) const {
    const uint16_t count = u16(pos);
    pos += 2;
    const qsizetype bytes = unicode ? qsizetype(count) * 2 : qsizetype(count);
    need(pos, bytes);
    QString text;
    if (unicode) {
      text.reserve(count);
      for (qsizetype i = 0; i < count; ++i) text += QChar(u16(pos + 2 * i));
    } else {
      text = DecodeWindows1252(data_.mid(pos, bytes));
    }
    pos += bytes;
    return text;
  }

 private:
  const QByteArray& data_;
};

// The target path that a LinkInfo structure names ("" when it names none).
QString readLinkInfo(const Bytes& b, qsizetype start, qsizetype end) {
  const uint32_t headerSize = b.u32(start + 4);
  const uint32_t flags = b.u32(start + 8);
  const uint32_t baseOffset = b.u32(start + 16);
  const uint32_t networkOffset = b.u32(start + 20);
  const uint32_t suffixOffset = b.u32(start + 24);
  uint32_t baseUnicodeOffset = 0;
  uint32_t suffixUnicodeOffset = 0;
  if (headerSize >= 0x24) {
    baseUnicodeOffset = b.u32(start + 28);
    suffixUnicodeOffset = b.u32(start + 32);
  }
  auto at = [&](uint32_t offset) { return start + qsizetype(offset); };

  QString base;
  bool network = false;
  if (flags & kVolumeIdAndLocalBasePath) {
    if (baseUnicodeOffset != 0)
      base = b.unicodez(at(baseUnicodeOffset), end);
    else if (baseOffset != 0)
      base = b.ansiz(at(baseOffset), end);
  }
  if (base.isEmpty() && (flags & kCommonNetworkRelativeLinkAndPathSuffix) && networkOffset != 0) {
    const qsizetype net = at(networkOffset);
    const uint32_t netSize = b.u32(net);
    if (netSize < 0x14 || netSize > uint64_t(end - net)) throw Damaged{};
    const qsizetype netEnd = net + netSize;
    const uint32_t nameOffset = b.u32(net + 8);
    if (nameOffset > 0x14 && netSize >= 0x18) {
      const uint32_t nameUnicodeOffset = b.u32(net + 20);
      base = b.unicodez(net + nameUnicodeOffset, netEnd);
    } else {
      base = b.ansiz(net + nameOffset, netEnd);
    }
    network = true;
  }
  QString suffix;
  if (suffixUnicodeOffset != 0)
    suffix = b.unicodez(at(suffixUnicodeOffset), end);
  else if (suffixOffset != 0)
    suffix = b.ansiz(at(suffixOffset), end);
  if (!suffix.isEmpty() && !base.isEmpty() && !base.endsWith(u'\\') && !base.endsWith(u'/') &&
      network)
    base += u'\\';
  return base + suffix;
}

std::optional<ShellLinkInfo> parse(const QByteArray& data) {
  const Bytes b(data);
  if (b.size() < qsizetype(kHeaderSize) || b.u32(0) != kHeaderSize) return std::nullopt;
  for (int i = 0; i < 16; ++i)
    if (b.u8(4 + i) != kLinkClsid[i]) return std::nullopt;
  const uint32_t flags = b.u32(20);
  qsizetype pos = kHeaderSize;

  if (flags & kHasLinkTargetIdList) {
    const uint16_t size = b.u16(pos);
    pos += 2;
    b.need(pos, size);
    pos += size;
  }
  QString target;
  if (flags & kHasLinkInfo) {
    const uint32_t size = b.u32(pos);
    if (size < 0x1C) throw Damaged{};
    b.need(pos, size);
    target = readLinkInfo(b, pos, pos + size);
    pos += size;
  }
  const bool unicode = flags & kIsUnicode;
  ShellLinkInfo info;
  QString relative;
  if (flags & kHasName) info.description = b.counted(pos, unicode);
  if (flags & kHasRelativePath) relative = b.counted(pos, unicode);
  if (flags & kHasWorkingDir) info.workingDirectory = b.counted(pos, unicode);
  if (flags & kHasArguments) info.arguments = b.counted(pos, unicode);
  if (flags & kHasIconLocation) b.counted(pos, unicode);
  info.targetPath = target.isEmpty() ? relative : target;
  return info;
}

}  // namespace

QByteArray BuildShellLink(const ShellLinkInfo& info) {
  uint32_t flags = kHasLinkInfo | kIsUnicode;
  if (!info.description.isEmpty()) flags |= kHasName;
  if (!info.workingDirectory.isEmpty()) flags |= kHasWorkingDir;
  if (!info.arguments.isEmpty()) flags |= kHasArguments;

  // The target's facts, when it is a local file that exists.
  QFileInfo target(ResolvePath(info.targetPath));
  const bool exists = !info.targetPath.isEmpty() && target.exists();

  QByteArray out;
  put32(out, kHeaderSize);
  out.append(reinterpret_cast<const char*>(kLinkClsid), 16);
  put32(out, flags);
  put32(out, exists && target.isDir() ? kFileAttributeDirectory : kFileAttributeArchive);
  put64(out,
        exists ? fileTime(target.birthTime().isValid() ? target.birthTime() : target.lastModified())
               : 0);
  put64(out, exists ? fileTime(target.lastRead()) : 0);
  put64(out, exists ? fileTime(target.lastModified()) : 0);
  put32(out, exists && target.isFile() ? static_cast<uint32_t>(target.size() & 0xFFFFFFFF) : 0);
  put32(out, 0);  // IconIndex
  put32(out, kShowNormal);
  put16(out, 0);  // HotKey
  put16(out, 0);  // Reserved1
  put32(out, 0);  // Reserved2
  put32(out, 0);  // Reserved3

  out += buildLinkInfo(info.targetPath);
  if (flags & kHasName) putCountedString(out, info.description);
  if (flags & kHasWorkingDir) putCountedString(out, info.workingDirectory);
  if (flags & kHasArguments) putCountedString(out, info.arguments);
  put32(out, 0);  // TerminalBlock: no extra data
  return out;
}

std::optional<ShellLinkInfo> ParseShellLink(const QByteArray& bytes) {
  try {
    return parse(bytes);
  } catch (const Damaged&) {
    return std::nullopt;
  }
}

void WriteShellLink(const QString& lnkPath, const ShellLinkInfo& info) {
  SaveBytesAtomic(lnkPath, BuildShellLink(info), QStringLiteral("ShellLink:WriteShellLink"));
}

std::optional<ShellLinkInfo> ReadShellLink(const QString& lnkPath) {
  if (lnkPath.isEmpty()) return std::nullopt;
  QFile file(ResolvePath(lnkPath));
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxLinkFile) return std::nullopt;
  const QByteArray bytes = file.read(kMaxLinkFile + 1);
  if (file.error() != QFileDevice::NoError || bytes.size() > kMaxLinkFile) return std::nullopt;
  return ParseShellLink(bytes);
}

}  // namespace tarvo
