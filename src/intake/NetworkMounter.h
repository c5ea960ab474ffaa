#pragma once

// Mounting a network share for the file import: a share typed as "\\host\share\folder" (the form
// users know) or as a location URI ("smb://host/share") is mounted through GIO with the password
// handed to the mount operation itself, never on a command line or in a file. The file import
// holds a mounter behind this interface, so tests can stand in for the network.

#include <QString>
#include <memory>

namespace tarvo {

struct MountOutcome {
  bool mounted = false;
  QString localPath;  // where the share can be read as a folder ("" when GIO gives no such path)
  QString message;    // why it failed
};

class NetworkMounter {
 public:
  virtual ~NetworkMounter() = default;
  // Mounts the share; an already mounted share counts as mounted.
  virtual MountOutcome mount(const QString& location, const QString& password) = 0;
};

// The location URI of a typed share: "\\host\share\a b" gives "smb://host/share/a%20b"; a text
// with a scheme ("smb://", "sftp://", "nfs://" ...) is taken as it stands; anything else is "".
QString networkLocationUri(const QString& typed);

// The mounter over GIO (the desktop's virtual file system).
std::unique_ptr<NetworkMounter> makeGioMounter();

}  // namespace tarvo
