#pragma once

#include <QString>

namespace tarvo {

// What uname(2) reports about the running kernel.
struct KernelInfo {
  QString sysname;  // "Linux"
  QString release;  // "6.1.0-18-amd64"
  QString version;  // "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)"
  QString machine;  // "x86_64"
};

KernelInfo readKernelInfo();

// The distribution as /etc/os-release names it. Empty fields when the file is missing.
struct OsRelease {
  QString id;          // ID
  QString name;        // NAME
  QString versionId;   // VERSION_ID
  QString prettyName;  // PRETTY_NAME
};

// Parses the KEY=value lines of an os-release file (values may be quoted with " or ' and use
// backslash escapes inside double quotes; comments and unknown keys are skipped).
OsRelease parseOsRelease(const QByteArray& text);

// Reads the first of `path` or, when that cannot be read and no path was given,
// /usr/lib/os-release (the fallback location the format defines).
OsRelease readOsRelease(const QString& path = QString());

// The leading numbers of a kernel release text: "6.1.0-18-amd64" gives 6, 1, 0. Missing parts
// are 0.
struct KernelVersionNumbers {
  int major = 0;
  int minor = 0;
  int patch = 0;
};
KernelVersionNumbers parseKernelRelease(const QString& release);

}  // namespace tarvo
