#pragma once

// A library manager for the tests and benchmarks of windows that work on its file view (the track
// file editor, the intake windows): its reference view has nothing selected and ignores what it is
// told, and it has no file list to hand to the encoder. A stand-in derives from it and answers the
// file view.

#include <QString>

#include "library/LibraryManagerLink.h"

namespace tarvo::test {

class FileViewManager : public LibraryManagerLink {
 public:
  ListView* fileListView() override { return nullptr; }
  QString referenceOperation() const override { return QString(); }
  QString referenceKindFolder() const override { return QString(); }
  QString selectedReferenceName() const override { return QStringLiteral("None"); }
  int selectedReferenceRow() const override { return -1; }
  int referenceTrackCount() const override { return 0; }
  void addReferenceRow(const QString&) override {}
  void renameReferenceRow(int, const QString&) override {}
  void removeReferenceRow(int) override {}
  void refreshReferenceLists() override {}
};

}  // namespace tarvo::test
