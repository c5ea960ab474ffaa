#pragma once

#include <QString>
#include <system_error>

namespace tarvo {

// Raises the VbError of a failed file-system call: the number (53, 58, 61, 70, 75, 76) with its
// standard text, followed by the path and, when given and not the standard text again, the
// system's own reason.
[[noreturn]] void raiseFsError(int number, const QString& source, const QString& path,
                               const QString& detail = QString());

// The run-time error number of a system error code; `notFound` is used for "no such file" (53 for
// a file the caller names, 76 for a folder or a missing parent folder).
int fsErrorNumber(const std::error_code& ec, int notFound);

// Raises the VbError of a system error code (see fsErrorNumber).
[[noreturn]] void raiseFsError(const std::error_code& ec, int notFound, const QString& source,
                               const QString& path);

}  // namespace tarvo
