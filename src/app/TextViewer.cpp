#include "app/TextViewer.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <exception>

#include "app/ToolForms.h"
#include "app/globals.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "platform/fso/TextFile.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

// How long the load works between two turns of the event loop.
constexpr int kYieldMs = 10;

TextViewer::PrinterFactory& printerFactory() {
  static TextViewer::PrinterFactory factory;
  return factory;
}

// The printer chosen last, offered again by the next print dialog.
PrinterSettings& lastPrinter() {
  static PrinterSettings settings;
  return settings;
}

}  // namespace

void TextViewer::setPrinterFactory(PrinterFactory factory) {
  printerFactory() = std::move(factory);
}

TextViewer::TextViewer() {
  setObjectName(QStringLiteral("TextViewer"));
  setCaption(QStringLiteral("Report Viewer"));
  setMinimumSize(420, 300);
  resize(700, 540);

  List1 = new ListBox(this, QStringLiteral("List1"));
  QFont fixed(QStringLiteral("Monospace"));
  fixed.setStyleHint(QFont::TypeWriter);
  List1->setFont(fixed);
  List1->setUniformItemSizes(true);
  Picture1 = new PictureBox(this, QStringLiteral("Picture1"));
  Label3 = new Label(this, QStringLiteral("Label3"));
  Label3->setCaption(QStringLiteral("Line"));
  Label2 = new Label(this, QStringLiteral("Label2"));
  Label2->setCaption(QStringLiteral("0"));
  Command1 = new CommandButton(this, QStringLiteral("Command1"));
  Command1->setCaption(QStringLiteral("Close"));
  Command1->onClick = [this] { Command1_Click(); };
  Command2 = new CommandButton(this, QStringLiteral("Command2"));
  Command2->setCaption(QStringLiteral("Print / Save"));
  Command2->onClick = [this] { Command2_Click(); };
  Form_Resize();
}

void TextViewer::Form_Resize() {
  const int w = width(), h = height();
  List1->setGeometry(8, 8, w - 16, h - 96);
  Picture1->setGeometry(8, h - 82, w - 16, 24);
  Label3->setGeometry(8, h - 44, 40, 30);
  Label2->setGeometry(50, h - 44, 120, 30);
  Command2->setGeometry(w - 236, h - 46, 110, 34);
  Command1->setGeometry(w - 118, h - 46, 110, 34);
}

TextViewer& TextViewer::ShowFile(const QString& path, QWidget* opener) {
  TextViewer& viewer = form<TextViewer>();
  if (opener && opener != viewer.opener_) {
    opener->setEnabled(false);
    reenableOnUnload(viewer, opener);
    viewer.opener_ = opener;
  }
  if (viewer.loading_) {
    viewer.Show();
    return viewer;
  }
  viewer.path_ = path;
  // A window that is already the active one gets no activation from being shown again.
  const bool active = FormActivation::instance().activeForm() == &viewer;
  viewer.Show();
  if (active) viewer.LoadFile();
  return viewer;
}

void TextViewer::Form_Load() {
  ProgressBar = std::make_unique<cProgressBar>();
  ProgressBar->setShowText(true);
  ProgressBar->setBackColor(vbWindowBackground);
  ProgressBar->setForeColor(vbWindowText);
  ProgressBar->setBarColor(vbHighlight);
  ProgressBar->setBarForeColor(vbHighlightText);
  ProgressBar->setValue(0);
  ProgressBar->setMax(0);
  ProgressBar->setDrawObject(Picture1);
  SetReady(true);
}

void TextViewer::Form_Activate() { LoadFile(); }

void TextViewer::SetReady(bool ready) {
  Picture1->setVisible(!ready);
  loading_ = !ready;
  Command1->setCaption(ready ? QStringLiteral("Close") : QStringLiteral("Cancel"));
  Command2->setEnabled(ready);
}

void TextViewer::LoadFile() {
  if (loading_) return;  // activated again while a load runs: that load goes on
  const QString path = path_;
  if (path.isEmpty() || !gFso.FileExists(path)) {
    List1->Clear();
    rows_.clear();
    Label2->setCaption(QStringLiteral("0"));
    MsgBox(path + QStringLiteral(" Not Found !"));
    SetReady(true);
    return;
  }
  const QString baseName = gFso.GetBaseName(path);
  SetReady(false);
  DoEvents();
  if (!isFormLoaded()) return;
  List1->Clear();
  rows_.clear();
  List1->AddItem(QStringLiteral("Please Wait...."));
  Label2->setCaption(QStringLiteral("0"));

  QStringList lines;
  try {
    lines = ReadLines(path);
  } catch (const std::exception& e) {
    List1->Clear();
    const auto* vb = dynamic_cast<const VbError*>(&e);
    MsgBox(vb ? vb->description() : QString::fromLocal8Bit(e.what()));
    SetReady(true);
    return;
  }
  const int total = int(std::min<qsizetype>(lines.size(), INT_MAX));
  ProgressBar->setMax(total);
  List1->Clear();

  // Rows go in one batch per turn of the event loop; the batch grows or shrinks so that a turn
  // comes about every kYieldMs.
  int loaded = 0;
  int batch = 256;
  QElapsedTimer clock;
  while (loaded < total) {
    clock.start();
    const int end = std::min(total, loaded + batch);
    const QStringList part = lines.mid(loaded, end - loaded);
    List1->addItems(part);
    rows_ << part;
    loaded = end;
    ProgressBar->setValue(loaded);
    ProgressBar->setText(QStringLiteral("Loading File ") + baseName + QStringLiteral(" (") +
                         Format(ProgressBar->Percent(), QStringLiteral("#0")) +
                         QStringLiteral("%)"));
    Label2->setCaption(QString::number(loaded));
    List1->setTopIndex(loaded - 1);
    const qint64 took = clock.elapsed();
    if (took < kYieldMs / 2) batch = std::min(batch * 2, 1 << 16);
    if (took > kYieldMs * 2) batch = std::max(batch / 2, 64);
    DoEvents();
    // Unloaded meanwhile (the program ending): nothing of the window may be touched any more.
    if (!isFormLoaded() || appEnding()) return;
    if (gStopRequested) {
      gStopRequested = false;
      break;
    }
  }
  SetReady(true);
}

void TextViewer::Command1_Click() {
  if (loading_)
    gStopRequested = true;
  else
    unload(*this);
}

void TextViewer::Command2_Click() { PrintList(); }

void TextViewer::Form_QueryUnload(int& cancel, int unloadMode) {
  // The close box and the program's own unload wait for the load; only the program ending
  // takes the window away during one.
  if (loading_ && !appEnding()) cancel = 1;
}

void TextViewer::Form_Unload(int& cancel) {
  if (ProgressBar) ProgressBar->setDrawObject(nullptr);
  ProgressBar.reset();
  gStopRequested = false;
}

void TextViewer::PrintList() {
  const int rows = int(rows_.size());
  if (rows == 0) return;
  PrintDialogRequest request;
  request.disablePageNumbers = true;
  request.disableSelection = true;
  request.showPrintToFile = true;
  request.printer = lastPrinter();
  const PrintDialogAnswer answer = dialogDriver().printDialog(request);
  if (!answer.accepted) return;
  lastPrinter() = answer.printer;

  std::unique_ptr<QPrinter> printer =
      printerFactory() ? printerFactory()() : std::make_unique<QPrinter>(QPrinter::HighResolution);
  applyPrinterSettings(*printer, answer.printer);
  printer->setDocName(gFso.GetBaseName(path_));
  // Copies come from the printer when it makes them, else from printing the pages again; never
  // both.
  const int copies = std::max(1, answer.printer.copies);
  int passes = 1;
  if (printer->supportsMultipleCopies()) {
    printer->setCopyCount(copies);
  } else {
    printer->setCopyCount(1);
    passes = copies;
  }

  const QString noPrinter = QStringLiteral("Please Load into a word processor\n") +
                            QStringLiteral("  The File Name Is : ") + path_;
  QPainter painter;
  if (!painter.begin(printer.get())) {
    MsgBox(noPrinter);
    return;
  }
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(10);
  painter.setFont(font);
  const QRect page = painter.viewport();
  const double pitch = double(page.height()) / kRowsPerPage;
  const double lineHeight = painter.fontMetrics().height();
  // Rows are cut at the page's right edge; a row's glyphs may reach a little into the margins
  // above and below, as 81 rows of 10 points fill the page.
  painter.setClipRect(QRectF(0, -pitch, page.width(), page.height() + 2 * pitch));
  bool ok = true;
  int onPage = 0;
  bool pageStarted = false;
  for (int pass = 0; pass < passes && ok; ++pass) {
    for (int i = 0; i < rows && ok; ++i) {
      if (pageStarted && (onPage == kRowsPerPage || i == 0)) {
        ok = printer->newPage();
        onPage = 0;
      }
      pageStarted = true;
      const QRectF line(0, onPage * pitch + (pitch - lineHeight) / 2, page.width(), lineHeight);
      painter.drawText(
          line,
          Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextExpandTabs | Qt::TextDontClip,
          rows_[i]);
      ++onPage;
    }
  }
  if (!painter.end() || !ok) MsgBox(noPrinter);
}

}  // namespace tarvo
