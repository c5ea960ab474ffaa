#pragma once

#include <QString>
#include <system_error>

namespace tarvo {

// Raises the VbError of a failed file-system call: the number (53, 58, 61, 70, 75, 76) with its
// standard text, followed by the path and, in brackets, the system's own reason when given and not
// the standard text again, `kept` (what the failure left as it was: "the file is kept as it was"),
// and for a full disk what to do: free space on the drive (its mount point) that holds the path.
[[noreturn]] void raiseFsError(int number, const QString& source, const QString& path,
                               const QString& detail = QString(), const QString& kept = QString());

// The system's reason for the error number `error`, or "" when the standard text of `number`
// already says it (a full disk, a permission refused, a missing folder): a message gives the
// reason once.
QString fsReason(int number, int error);

// The run-time error number of a system error code; `notFound` is used for "no such file" (53 for
// a file the caller names, 76 for a folder or a missing parent folder).
int fsErrorNumber(const std::error_code& ec, int notFound);

// Raises the VbError of a system error code (see fsErrorNumber).
[[noreturn]] void raiseFsError(const std::error_code& ec, int notFound, const QString& source,
                               const QString& path);

}  // namespace tarvo
