#include "platform/shell/ShellLink.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cstdint>

#include "platform/fso/AtomicSave.h"
#include "platform/fso/FileSystemObject.h"
#include "platform/fso/QueuedSave.h"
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

// Shell items of a target item list.
constexpr uint8_t kRootFolderItem = 0x1F;
constexpr uint8_t kItemKindMask = 0x70;
constexpr uint8_t kVolumeItem = 0x20;
constexpr uint8_t kVolumeShellFolderItem = 0x2E;  // a folder known by a GUID, not a drive
constexpr uint8_t kFileEntryItem = 0x30;
constexpr uint8_t kFileEntryIsFolder = 0x01;
constexpr uint8_t kFileEntryIsFile = 0x02;
constexpr uint8_t kFileEntryUnicodeName = 0x04;
constexpr uint32_t kFileEntryExtension = 0xBEEF0004;
// The computer ("My Computer", {20D04FE0-3AEA-1069-A2D8-08002B30309D}) as stored in a root item.
constexpr unsigned char kMyComputer[16] = {0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A, 0x69, 0x10,
                                           0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D};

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

// Windows file time (100 ns units since 1601) of a time in whole milliseconds since 1970; 0 for
// no time (a file time of exactly 1970 counts as none, as in the file information of Qt).
uint64_t fileTime(qint64 ms) {
  if (ms == 0) return 0;
  const qint64 shifted = ms + 11644473600000LL;
  return shifted > 0 ? static_cast<uint64_t>(shifted) * 10000ULL : 0;
}

// A file's time in whole milliseconds, cut as the file information of Qt cuts it.
qint64 milliseconds(const struct statx_timestamp& t) {
  return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// What a shortcut's header tells of its target: kind, times and size.
struct TargetFacts {
  bool dir = false;
  bool file = false;
  qint64 created = 0, accessed = 0, written = 0;  // ms since 1970, 0 for none
  uint64_t size = 0;
};

// One statx of the target (a link counts as what it points at); the path is found letter case
// aside only when it does not exist as given.
TargetFacts targetFacts(const QString& targetPath) {
  TargetFacts facts;
  if (targetPath.isEmpty()) return facts;
  struct statx st {};
  const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
  bool found = ::statx(AT_FDCWD, QFile::encodeName(targetPath).constData(), AT_STATX_SYNC_AS_STAT,
                       mask, &st) == 0;
  if (!found) {
    const QString resolved = ResolvePath(targetPath);
    found = resolved != targetPath && ::statx(AT_FDCWD, QFile::encodeName(resolved).constData(),
                                              AT_STATX_SYNC_AS_STAT, mask, &st) == 0;
  }
  if (!found) return facts;
  facts.dir = S_ISDIR(st.stx_mode);
  facts.file = S_ISREG(st.stx_mode);
  facts.written = milliseconds(st.stx_mtime);
  facts.accessed = milliseconds(st.stx_atime);
  const qint64 born = (st.stx_mask & STATX_BTIME) ? milliseconds(st.stx_btime) : 0;
  facts.created = born != 0 ? born : facts.written;
  facts.size = st.stx_size;
  return facts;
}

QByteArray buildLinkInfo(const QString& path, const QByteArray& codePagePath, bool unicode) {
  // Fixed part: the header (0x24 bytes with the Unicode offsets, else 0x1C), then the VolumeID,
  // the code-page base path, the (empty) code-page suffix and, with Unicode, the UTF-16 base path
  // and the (empty) UTF-16 suffix.
  QByteArray volume;
  put32(volume, 0x11);         // VolumeIDSize
  put32(volume, kDriveFixed);  // DriveType
  put32(volume, 0);            // DriveSerialNumber
  put32(volume, 0x10);         // VolumeLabelOffset
  volume += '\0';              // empty label

  const QByteArray ansiPath = codePagePath + '\0';
  const QByteArray unicodePath = utf16le(path) + QByteArray(2, '\0');

  const uint32_t headerSize = unicode ? 0x24 : 0x1C;
  const uint32_t volumeOffset = headerSize;
  const uint32_t baseOffset = volumeOffset + volume.size();
  const uint32_t suffixOffset = baseOffset + ansiPath.size();
  const uint32_t baseUnicodeOffset = suffixOffset + 1;
  const uint32_t suffixUnicodeOffset = baseUnicodeOffset + unicodePath.size();
  const uint32_t total = unicode ? suffixUnicodeOffset + 2 : suffixOffset + 1;

  QByteArray out;
  put32(out, total);
  put32(out, headerSize);
  put32(out, kVolumeIdAndLocalBasePath);
  put32(out, volumeOffset);
  put32(out, baseOffset);
  put32(out, 0);  // CommonNetworkRelativeLinkOffset
  put32(out, suffixOffset);
  if (unicode) {
    put32(out, baseUnicodeOffset);
    put32(out, suffixUnicodeOffset);
  }
  out += volume;
  out += ansiPath;
  out += '\0';
  if (unicode) {
    out += unicodePath;
    out += QByteArray(2, '\0');
  }
  return out;
}

bool isAscii(const QByteArray& bytes) {
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool isAscii(const QString& text) {
  for (QChar c : text)
    if (c.unicode() >= 0x80) return false;
  return true;
}

// The name a file system without long names gives a file: the name itself when it is plain
// ASCII and fits eight characters, a dot and three; else up to six of its letters and digits,
// "~1" and up to three characters of its extension, in upper case.
QByteArray shortName(const QString& name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  const QString base = dot > 0 ? name.left(dot) : name;
  const QString extension = dot > 0 ? name.mid(dot + 1) : QString();
  auto plain = [](const QString& part, qsizetype most) {
    QByteArray out;
    for (QChar c : part)
      if (c.unicode() < 0x80 && c.isLetterOrNumber() && out.size() < most)
        out += static_cast<char>(c.toUpper().unicode());
    return out;
  };
  const bool fits = isAscii(name) && !name.contains(u' ') && base.size() <= 8 &&
                    extension.size() <= 3 && !base.contains(u'.') && !base.isEmpty();
  if (fits) return name.toLatin1();
  QByteArray stem = plain(base, 6);
  if (stem.isEmpty())
    stem = QByteArray::number(qHash(name) & 0xFFFF, 16).toUpper().rightJustified(4, '0');
  QByteArray out = stem + "~1";
  const QByteArray ext = plain(extension, 3);
  if (!ext.isEmpty()) out += '.' + ext;
  return out;
}

// One file entry item: a folder or the file, with its short name and its long name.
QByteArray fileEntryItem(const QString& name, bool folder) {
  QByteArray item;
  put16(item, 0);  // size, set below
  item += static_cast<char>(kFileEntryItem | (folder ? kFileEntryIsFolder : kFileEntryIsFile));
  item += '\0';
  put32(item, 0);  // file size
  put32(item, 0);  // modification time (FAT), not set
  put16(item, folder ? kFileAttributeDirectory : kFileAttributeArchive);
  item += shortName(name) + '\0';
  if (item.size() % 2) item += '\0';

  // The file entry extension of Windows 8 and later (version 9).
  const qsizetype extensionOffset = item.size();
  QByteArray extension;
  put16(extension, 0);  // size, set below
  put16(extension, 9);
  put32(extension, kFileEntryExtension);
  put32(extension, 0);  // creation time (FAT)
  put32(extension, 0);  // last access time (FAT)
  put16(extension, 0x2E);
  put16(extension, 0);
  put64(extension, 0);  // NTFS file reference
  put64(extension, 0);
  put16(extension, 0);  // no localized name
  put32(extension, 0);
  put32(extension, 0);
  extension += utf16le(name) + QByteArray(2, '\0');
  put16(extension, static_cast<uint16_t>(extensionOffset));
  extension[0] = static_cast<char>(extension.size() & 0xFF);
  extension[1] = static_cast<char>(extension.size() >> 8);
  item += extension;
  item[0] = static_cast<char>(item.size() & 0xFF);
  item[1] = static_cast<char>(item.size() >> 8);
  return item;
}

// The target item list of a drive path: the computer, the drive, a folder item per folder and a
// file item for the last name.
QByteArray buildItemList(const QString& path) {
  const bool drivePath = path.size() >= 3 && path[0].unicode() < 0x80 && path[0].isLetter() &&
                         path[1] == u':' && path[2] == u'\\';
  if (!drivePath)
    throw VbError(vbErrInvalidProcedureCall, QStringLiteral("ShellLink:WriteShellLink"),
                  QStringLiteral("Invalid procedure call: an item list needs a drive path"));
  QByteArray items;
  put16(items, 0x14);
  items += static_cast<char>(kRootFolderItem);
  items += static_cast<char>(0x50);  // sort index of the computer
  items.append(reinterpret_cast<const char*>(kMyComputer), 16);

  QByteArray volume;
  put16(volume, 0x19);
  volume += static_cast<char>(kVolumeItem | 0x0F);
  volume += path.left(3).toLatin1() + '\0';
  volume += QByteArray(0x19 - volume.size(), '\0');
  items += volume;

  const QStringList names = path.mid(3).split(u'\\', Qt::SkipEmptyParts);
  for (qsizetype k = 0; k < names.size(); ++k) {
    const QByteArray item = fileEntryItem(names[k], k + 1 < names.size());
    if (item.size() > 0xFFFF)
      throw VbError(vbErrInvalidProcedureCall, QStringLiteral("ShellLink:WriteShellLink"),
                    QStringLiteral("Invalid procedure call: a name is too long for an item list"));
    items += item;
  }
  put16(items, 0);  // TerminalID
  if (items.size() > 0xFFFF)
    throw VbError(vbErrInvalidProcedureCall, QStringLiteral("ShellLink:WriteShellLink"),
                  QStringLiteral("Invalid procedure call: the item list is too long"));
  QByteArray out;
  put16(out, static_cast<uint16_t>(items.size()));
  return out + items;
}

// ---- reading ----------------------------------------------------------------------------------

struct Damaged {};

// Text that a Windows machine stored in its code page, which the link does not name: UTF-8 when
// the bytes are valid UTF-8 (a machine set to UTF-8, or ASCII), else Windows-1252.
QString decodeCodePage(const QByteArray& bytes) {
  return IsValidUtf8(bytes) ? QString::fromUtf8(bytes) : DecodeWindows1252(bytes);
}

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
  bool equals(qsizetype pos, const unsigned char* bytes, qsizetype count) const {
    need(pos, count);
    return std::equal(bytes, bytes + count, data_.constData() + pos,
                      [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); });
  }
  // A NUL-terminated single-byte string in [pos, end), as its bytes.
  QByteArray ansiz(qsizetype pos, qsizetype end) const {
    need(pos, 0);
    QByteArray text;
    for (qsizetype i = pos;; ++i) {
      if (i >= end) throw Damaged{};
      uint8_t c = u8(i);
      if (c == 0) break;
      text += static_cast<char>(c);
    }
    return text;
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
      text = decodeCodePage(data_.mid(pos, bytes));
    }
    pos += bytes;
    return text;
  }

 private:
  const QByteArray& data_;
};

// The target path that a LinkInfo structure names, in UTF-16 when the structure holds every part
// of it so, and in the code page when it holds that.
struct LinkInfoPath {
  QString unicode;
  QByteArray codePage;
};

LinkInfoPath readLinkInfo(const Bytes& b, qsizetype start, qsizetype end) {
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

  // Each part in both forms; a part missing in one form leaves that form incomplete.
  QString base;
  QByteArray baseBytes;
  bool baseUnicode = false;
  bool network = false;
  if (flags & kVolumeIdAndLocalBasePath) {
    if (baseOffset != 0) baseBytes = b.ansiz(at(baseOffset), end);
    if (baseUnicodeOffset != 0) {
      base = b.unicodez(at(baseUnicodeOffset), end);
      baseUnicode = true;
    }
  }
  if (baseBytes.isEmpty() && base.isEmpty() && (flags & kCommonNetworkRelativeLinkAndPathSuffix) &&
      networkOffset != 0) {
    const qsizetype net = at(networkOffset);
    const uint32_t netSize = b.u32(net);
    if (netSize < 0x14 || netSize > uint64_t(end - net)) throw Damaged{};
    const qsizetype netEnd = net + netSize;
    const uint32_t nameOffset = b.u32(net + 8);
    baseBytes = b.ansiz(net + nameOffset, netEnd);
    if (nameOffset > 0x14 && netSize >= 0x18) {
      base = b.unicodez(net + b.u32(net + 20), netEnd);
      baseUnicode = true;
    }
    network = true;
  }
  QString suffix;
  QByteArray suffixBytes;
  bool suffixUnicode = suffixUnicodeOffset != 0;
  if (suffixOffset != 0) suffixBytes = b.ansiz(at(suffixOffset), end);
  if (suffixUnicode) suffix = b.unicodez(at(suffixUnicodeOffset), end);

  LinkInfoPath path;
  if (baseUnicode && (suffixUnicode || suffixBytes.isEmpty())) {
    path.unicode = base;
    if (network && !suffix.isEmpty() && !base.isEmpty() && !base.endsWith(u'\\') &&
        !base.endsWith(u'/'))
      path.unicode += u'\\';
    path.unicode += suffix;
  }
  if (!baseBytes.isEmpty() || !suffixBytes.isEmpty()) {
    path.codePage = baseBytes;
    if (network && !suffixBytes.isEmpty() && !baseBytes.isEmpty() && !baseBytes.endsWith('\\') &&
        !baseBytes.endsWith('/'))
      path.codePage += '\\';
    path.codePage += suffixBytes;
  }
  return path;
}

// The path a target item list spells.
struct ItemListPath {
  QString path;        // "" when the list does not spell a drive path
  bool exact = false;  // every name was read from UTF-16 or is plain ASCII
};

// The long name of a file entry item, from its extension block (0xBEEF0004) at `extension`;
// "" when the block holds none.
QString longNameOf(const Bytes& b, qsizetype extension, qsizetype itemEnd) {
  const uint16_t size = b.u16(extension);
  const uint16_t version = b.u16(extension + 2);
  if (size < 8 || extension + size > itemEnd || b.u32(extension + 4) != kFileEntryExtension ||
      version < 3)
    return QString();
  qsizetype name = extension + 18;
  if (version >= 7) name += 18;  // a word, the NTFS file reference and eight unknown bytes
  name += 2;                     // the size of the localized name
  if (version >= 9) name += 4;
  if (version >= 8) name += 4;
  return b.unicodez(name, extension + size);
}

// One file entry item: its name, and whether it is known exactly.
std::pair<QString, bool> fileEntryName(const Bytes& b, qsizetype item, qsizetype itemEnd,
                                       uint8_t kind) {
  // The primary name at offset 14: UTF-16 in items that say so, else the code page (often the
  // short name), padded to an even offset.
  const qsizetype nameAt = item + 14;
  QString primary;
  QByteArray primaryBytes;
  qsizetype after;
  if (kind & kFileEntryUnicodeName) {
    primary = b.unicodez(nameAt, itemEnd);
    after = nameAt + 2 * (primary.size() + 1);
  } else {
    primaryBytes = b.ansiz(nameAt, itemEnd);
    after = nameAt + primaryBytes.size() + 1;
    if ((after - item) % 2) ++after;
  }
  // The extension block: where the item's last word points, else right after the name.
  QString longName;
  const qsizetype pointer = item + b.u16(itemEnd - 2);
  if (pointer >= nameAt && pointer + 8 <= itemEnd && b.u32(pointer + 4) == kFileEntryExtension)
    longName = longNameOf(b, pointer, itemEnd);
  else if (after + 8 <= itemEnd && b.u32(after + 4) == kFileEntryExtension)
    longName = longNameOf(b, after, itemEnd);
  if (!longName.isEmpty()) return {longName, true};
  if (kind & kFileEntryUnicodeName) return {primary, true};
  return {decodeCodePage(primaryBytes), isAscii(primaryBytes)};
}

// Reads the items of a target item list in [pos, end). A list that does not start at the
// computer and a drive, holds items of other kinds, or is damaged spells no path.
ItemListPath readItemList(const Bytes& b, qsizetype pos, qsizetype end) {
  ItemListPath result;
  try {
    QString path;
    bool exact = true;
    bool drive = false;
    for (;;) {
      const uint16_t size = b.u16(pos);
      if (size == 0) break;  // TerminalID
      if (size < 3 || size > end - pos) return {};
      const qsizetype itemEnd = pos + size;
      const uint8_t kind = b.u8(pos + 2);
      if (kind == kRootFolderItem) {
        if (!path.isEmpty() || size < 20 || !b.equals(pos + 4, kMyComputer, 16)) return {};
      } else if ((kind & kItemKindMask) == kVolumeItem && kind != kVolumeShellFolderItem) {
        if (!path.isEmpty()) return {};
        const QByteArray name = b.ansiz(pos + 3, itemEnd);
        if (name.size() < 2 || name.size() > 3 || name[1] != ':' ||
            !QChar::isLetter(static_cast<unsigned char>(name[0])) ||
            (name.size() == 3 && name[2] != '\\'))
          return {};
        path = QString::fromLatin1(name.left(2)) + u'\\';
        drive = true;
      } else if ((kind & kItemKindMask) == kFileEntryItem) {
        if (!drive || size < 16) return {};
        const auto [name, known] = fileEntryName(b, pos, itemEnd, kind);
        if (name.isEmpty()) return {};
        if (!path.endsWith(u'\\')) path += u'\\';
        path += name;
        exact = exact && known;
      } else {
        return {};
      }
      pos = itemEnd;
    }
    if (drive) {
      result.path = path;
      result.exact = exact;
    }
  } catch (const Damaged&) {
    return {};
  }
  return result;
}

// `relativeOnly` tells whether the target is the relative path alone.
std::optional<ShellLinkInfo> parse(const QByteArray& data, bool& relativeOnly) {
  relativeOnly = false;
  const Bytes b(data);
  if (b.size() < qsizetype(kHeaderSize) || b.u32(0) != kHeaderSize) return std::nullopt;
  for (int i = 0; i < 16; ++i)
    if (b.u8(4 + i) != kLinkClsid[i]) return std::nullopt;
  const uint32_t flags = b.u32(20);
  qsizetype pos = kHeaderSize;

  ItemListPath items;
  if (flags & kHasLinkTargetIdList) {
    const uint16_t size = b.u16(pos);
    pos += 2;
    b.need(pos, size);
    items = readItemList(b, pos, pos + size);
    pos += size;
  }
  LinkInfoPath linkInfo;
  if (flags & kHasLinkInfo) {
    const uint32_t size = b.u32(pos);
    if (size < 0x1C) throw Damaged{};
    b.need(pos, size);
    linkInfo = readLinkInfo(b, pos, pos + size);
    pos += size;
  }
  const bool unicode = flags & kIsUnicode;
  ShellLinkInfo info;
  if (flags & kHasName) info.description = b.counted(pos, unicode);
  if (flags & kHasRelativePath) info.relativePath = b.counted(pos, unicode);
  if (flags & kHasWorkingDir) info.workingDirectory = b.counted(pos, unicode);
  if (flags & kHasArguments) info.arguments = b.counted(pos, unicode);
  if (flags & kHasIconLocation) b.counted(pos, unicode);

  if (!linkInfo.unicode.isEmpty())
    info.targetPath = linkInfo.unicode;
  else if (!linkInfo.codePage.isEmpty() && isAscii(linkInfo.codePage))
    info.targetPath = QString::fromLatin1(linkInfo.codePage);
  else if (!items.path.isEmpty() && items.exact)
    info.targetPath = items.path;
  else if (!linkInfo.codePage.isEmpty())
    info.targetPath = decodeCodePage(linkInfo.codePage);
  else if (!items.path.isEmpty())
    info.targetPath = items.path;
  else {
    info.targetPath = info.relativePath;
    relativeOnly = !info.relativePath.isEmpty();
    info.targetFromRelativePath = relativeOnly;
  }
  return info;
}

}  // namespace

QByteArray BuildShellLink(const ShellLinkInfo& info, const ShellLinkLayout& layout) {
  uint32_t flags = kIsUnicode;
  if (layout.itemList) flags |= kHasLinkTargetIdList;
  if (layout.linkInfo) flags |= kHasLinkInfo;
  if (!info.description.isEmpty()) flags |= kHasName;
  if (!info.relativePath.isEmpty()) flags |= kHasRelativePath;
  if (!info.workingDirectory.isEmpty()) flags |= kHasWorkingDir;
  if (!info.arguments.isEmpty()) flags |= kHasArguments;

  // The target's facts, when it is a local file that exists.
  const TargetFacts target =
      targetFacts(layout.factsOf.isEmpty() ? info.targetPath : layout.factsOf);

  QByteArray out;
  put32(out, kHeaderSize);
  out.append(reinterpret_cast<const char*>(kLinkClsid), 16);
  put32(out, flags);
  put32(out, target.dir ? kFileAttributeDirectory : kFileAttributeArchive);
  put64(out, fileTime(target.created));
  put64(out, fileTime(target.accessed));
  put64(out, fileTime(target.written));
  put32(out, target.file ? static_cast<uint32_t>(target.size & 0xFFFFFFFF) : 0);
  put32(out, 0);  // IconIndex
  put32(out, kShowNormal);
  put16(out, 0);  // HotKey
  put16(out, 0);  // Reserved1
  put32(out, 0);  // Reserved2
  put32(out, 0);  // Reserved3

  if (layout.itemList) out += buildItemList(info.targetPath);
  if (layout.linkInfo) {
    const QByteArray codePage =
        layout.codePagePath.isEmpty() ? EncodeWindows1252(info.targetPath) : layout.codePagePath;
    out += buildLinkInfo(info.targetPath, codePage, layout.unicodeBasePath);
  }
  if (flags & kHasName) putCountedString(out, info.description);
  if (flags & kHasRelativePath) putCountedString(out, info.relativePath);
  if (flags & kHasWorkingDir) putCountedString(out, info.workingDirectory);
  if (flags & kHasArguments) putCountedString(out, info.arguments);
  put32(out, 0);  // TerminalBlock: no extra data
  return out;
}

namespace {
std::optional<ShellLinkInfo> parseSafely(const QByteArray& bytes, bool& relativeOnly) {
  try {
    return parse(bytes, relativeOnly);
  } catch (const Damaged&) {
    return std::nullopt;
  }
}
}  // namespace

std::optional<ShellLinkInfo> ParseShellLink(const QByteArray& bytes) {
  bool relativeOnly = false;
  return parseSafely(bytes, relativeOnly);
}

void WriteShellLink(const QString& lnkPath, const ShellLinkInfo& info) {
  SaveBytesAtomic(lnkPath, BuildShellLink(info), QStringLiteral("ShellLink:WriteShellLink"));
}

std::optional<ShellLinkInfo> ReadShellLink(const QString& lnkPath) {
  if (lnkPath.isEmpty()) return std::nullopt;
  const QString resolved = ResolvePath(lnkPath);
  QByteArray bytes;
  std::optional<QueuedFile> queued;
  try {
    // A shortcut a queued save or job writes (or removes) is read as it leaves it.
    queued = QueuedFileAt(lnkPath);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (queued) {
    if (!queued->exists || queued->bytes.size() > kMaxLinkFile) return std::nullopt;
    bytes = queued->bytes;
  } else {
    QFile file(resolved);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxLinkFile) return std::nullopt;
    bytes = file.read(kMaxLinkFile + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > kMaxLinkFile) return std::nullopt;
  }
  bool relativeOnly = false;
  std::optional<ShellLinkInfo> info = parseSafely(bytes, relativeOnly);
  if (info && relativeOnly) {
    // Only a relative path: it starts at the shortcut's own folder. Windows separates names with
    // backslashes; the names are looked up as every path of the program is.
    QString relative = info->relativePath;
    relative.replace(u'\\', u'/');
    if (!QDir::isAbsolutePath(relative))
      info->targetPath =
          ResolvePath(QDir::cleanPath(QFileInfo(resolved).absolutePath() + u'/' + relative));
  }
  return info;
}

}  // namespace tarvo
