#pragma once

// The hand-over between the library manager and the editors it opens: the track file editor
// (frmfileed) and the reference editor (frmdbfed). The library manager implements this interface
// and points gLibraryManagerLink at itself while it is loaded; the editors read from it what to
// work on when they open and write their results back through it. The manager stays disabled
// while one of them is open; their unload enables it again (enableAndFocus).

#include <QString>
#include <optional>

namespace tarvo {

class ListView;

// One row of the manager's file list, by its meaning.
struct ManagerFileRow {
  QString text;   // the file name with its extension
  QString path;   // column 4 "path": the file's full path
  QString bpm;    // column 5 "BPM"
  QString date;   // column 6 "Year - Mth"
  QString hiPos;  // column 7 "Hi"
  QString ref;  // column 11 "mref": the track id (music view) or the jingle index, as decimal text
};

class LibraryManagerLink {
 public:
  virtual ~LibraryManagerLink() = default;

  // ---- The file view: what the track file editor works on --------------------------------------

  // The folder of the current view: the music folder, the jingles folder or the track information
  // folder (gPaths elements 3, 2 or 4).
  virtual QString viewFolder() const = 0;
  // The selected row of the file list (1-based); 0 when none is selected.
  virtual int selectedFileRow() const = 0;
  // A row by its 1-based index; nullopt outside the list.
  virtual std::optional<ManagerFileRow> fileRow(int index) const = 0;
  // Replaces a row's text and columns.
  virtual void updateFileRow(int index, const ManagerFileRow& row) = 0;
  // Appends a row (files brought into the view).
  virtual void addFileRow(const ManagerFileRow& row) = 0;
  // Removes a row; the rows after it move up one place.
  virtual void removeFileRow(int index) = 0;
  // The row count the manager shows (its Label18).
  virtual int fileRowCount() const = 0;
  virtual void setFileRowCount(int count) = 0;
  // Repaints the file list.
  virtual void refreshFileList() = 0;
  // The file list itself, handed to the encoder as the list whose selected rows it encodes.
  virtual ListView* fileListView() = 0;

  // ---- The reference view: what the reference editor works on ---------------------------------

  // The operation asked for: "New", "Ren" or "Del".
  virtual QString referenceOperation() const = 0;
  // The folder of the current reference kind (gPaths element 5, 6, 7 or 1), without a trailing "/".
  virtual QString referenceKindFolder() const = 0;
  // The selected reference name; "None" when no name is selected.
  virtual QString selectedReferenceName() const = 0;
  // The row of the selected name in the reference list (0-based); -1 when none.
  virtual int selectedReferenceRow() const = 0;
  // The number of tracks the manager lists for the selected reference.
  virtual int referenceTrackCount() const = 0;
  // A created reference: its name at the end of the reference list, " - " (no information file) at
  // the end of the information column.
  virtual void addReferenceRow(const QString& name) = 0;
  // A renamed reference: the row takes the new name; the track list's heading shows it.
  virtual void renameReferenceRow(int row, const QString& name) = 0;
  // A deleted reference: its rows go from the reference list and the information column, the track
  // list's heading empties and the track list is cleared.
  virtual void removeReferenceRow(int row) = 0;
  // Repaints the reference list and the information column and shows their row count.
  virtual void refreshReferenceLists() = 0;

  // ---- Hand-back ------------------------------------------------------------------------------

  // Enables the manager and gives it the focus (the editors' unload).
  virtual void enableAndFocus() = 0;
};

// The loaded library manager; nullptr while it is not loaded.
inline LibraryManagerLink* gLibraryManagerLink = nullptr;

}  // namespace tarvo
