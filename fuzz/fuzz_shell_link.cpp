// The shortcut (.lnk) reader (platform/shell), from bytes and from a file; a shortcut it reads is
// written again without failing.

#include "FuzzSupport.h"
#include "platform/shell/ShellLink.h"
#include "platform/vb/VbError.h"

using namespace tarvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const std::optional<ShellLinkInfo> info = ParseShellLink(bytes);
  const QString path = fuzz::writeInput(QStringLiteral("t.lnk"), data, size);
  const std::optional<ShellLinkInfo> fromFile = ReadShellLink(path);
  if (info.has_value() != fromFile.has_value()) fuzz::fail("bytes and file read differently");
  if (!info) return 0;
  try {
    (void)ParseShellLink(BuildShellLink(*info));
  } catch (const VbError&) {
    // A text longer than the format holds is refused.
  }
  return 0;
}
