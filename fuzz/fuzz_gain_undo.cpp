// libFuzzer target: the gain tool's undo record read from the end of an MP3 file (the APE tag the
// tool writes), over arbitrary file ends. Beside the sanitizers' checks it stops when the reader
// gives different answers for the same bytes in memory and on disk, or a record it could not have
// read from six-digit step counts.

#include <cstdlib>

#include "FuzzSupport.h"
#include "datamanager/Mp3GainTool.h"

using namespace tarvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const std::optional<GainUndoRecord> inMemory = Mp3GainTool::ParseUndoRecord(bytes);
  const std::optional<GainUndoRecord> onDisk =
      Mp3GainTool::ReadUndoRecord(fuzz::writeInput(QStringLiteral("t.mp3"), data, size));
  if (inMemory.has_value() != onDisk.has_value()) fuzz::fail("memory and disk disagree");
  if (inMemory && (inMemory->left != onDisk->left || inMemory->right != onDisk->right))
    fuzz::fail("memory and disk disagree");
  if (inMemory && (std::abs(inMemory->left) > 999999 || std::abs(inMemory->right) > 999999))
    fuzz::fail("a step count longer than six digits");
  if (inMemory) (void)Mp3GainTool::StoredGainIsExact(0.5, inMemory);
  return 0;
}
