#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "app/cProgressBar.h"
#include "platform/forms/Form.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/StdControls.h"

class QPrinter;

namespace tarvo {

// The report viewer: shows a text file (a library report, a session log) line by line, with a
// drawn progress bar while it loads, a line count, Cancel, and "Print / Save", which prints the
// lines or saves them as a PDF file through the print dialog's "print to file".
//
// The file is loaded at every activation of the window (an activation during a load does
// nothing). While it loads the window refuses to close and "Cancel" stops the load after the
// rows read so far; the program ending stops it too.
class TextViewer : public Form {
  Q_OBJECT

 public:
  // Rows printed on one page.
  static constexpr int kRowsPerPage = 81;

  TextViewer();

  // Shows the file in the viewer (the default instance, loaded when needed). The opener, when
  // given, is disabled and enabled and focused again when the viewer unloads (an opener gone by
  // then is skipped). While a load runs the viewer only comes to the front.
  static TextViewer& ShowFile(const QString& path, QWidget* opener = nullptr);

  void Form_Load() override;
  void Form_Activate() override;
  void Form_QueryUnload(int& cancel, int unloadMode) override;
  void Form_Unload(int& cancel) override;
  void Form_Resize() override;
  void Command1_Click();  // "Close", or "Cancel" while loading
  void Command2_Click();  // "Print / Save"

  // Ready: the bar hidden, "Close", printing allowed. Not ready: loading.
  void SetReady(bool ready);
  // Prints every row of the list after the print dialog: a sans-serif font at 10 points,
  // kRowsPerPage rows per page, rows wider than the page cut at its edge. Copies are made by the
  // printer when it can, else by printing the pages again. Cancelling the dialog prints nothing.
  void PrintList();

  bool Loading() const { return loading_; }
  const QString& path() const { return path_; }
  // The lines shown, in file order (what PrintList prints).
  const QStringList& rows() const { return rows_; }
  cProgressBar* progressBar() const { return ProgressBar.get(); }

  // Makes the printer PrintList prints on, before the dialog's settings are put into it (a
  // high-resolution QPrinter by default; an empty function restores it).
  using PrinterFactory = std::function<std::unique_ptr<QPrinter>()>;
  static void setPrinterFactory(PrinterFactory factory);

  ListBox* List1 = nullptr;
  Label* Label2 = nullptr;  // lines loaded
  Label* Label3 = nullptr;  // "Line"
  PictureBox* Picture1 = nullptr;
  CommandButton* Command1 = nullptr;
  CommandButton* Command2 = nullptr;

 private:
  void LoadFile();

  std::unique_ptr<cProgressBar> ProgressBar;
  QString path_;
  QStringList rows_;
  QPointer<QWidget> opener_;
  bool loading_ = false;
};

}  // namespace tarvo
