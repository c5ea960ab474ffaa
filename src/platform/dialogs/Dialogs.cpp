/*
 * Turns the program's message, input, file, colour, font, print and page-setup requests into Qt
 * dialogs and turns their outcome back into plain answer structs and numbers. The free functions
 * fill a request, settle an empty title to the application title and hand it to whichever driver
 * dialogDriver() picks at that moment: the installed one, else a single Qt driver built on first
 * use. Message boxes share one ordered list of results, which decides the buttons, the default
 * button, the answer and what closing the box means. The print dialogs load a temporary QPrinter
 * from the settings, let the dialog change it and read it back. Except for notices, the Qt dialogs
 * block the caller until they are closed.
 */
#include "platform/dialogs/Dialogs.h"

#include <QApplication>
#include <QColor>
#include <QColorDialog>
#include <QFileDialog>
#include <QFont>
#include <QFontDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QWidget>
#include <algorithm>

namespace tarvo {

namespace {

// Red sits in the lowest byte: 0xFF8000 gives red 0, green 128, blue 255. Bits above the lower 24
// are ignored.
QColor colorFromBgr(uint32_t bgr) {
  return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// The inverse of colorFromBgr. Alpha is dropped, so the top byte of the result is 0.
uint32_t bgrFromColor(const QColor& c) {
  return uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16);
}

// The ampersand marks the letter Qt uses as the keyboard shortcut. A result outside the seven
// known ones gives an empty label.
QString buttonText(int result) {
  switch (result) {
    case vbOK:
      return QApplication::translate("MsgBox", "OK");
    case vbCancel:
      return QApplication::translate("MsgBox", "Cancel");
    case vbAbort:
      return QApplication::translate("MsgBox", "&Abort");
    case vbRetry:
      return QApplication::translate("MsgBox", "&Retry");
    case vbIgnore:
      return QApplication::translate("MsgBox", "&Ignore");
    case vbYes:
      return QApplication::translate("MsgBox", "&Yes");
    case vbNo:
      return QApplication::translate("MsgBox", "&No");
  }
  return QString();
}

// Paper numbers of the printer settings and Qt's page sizes.
struct PaperEntry {
  int number;
  QPageSize::PageSizeId id;
};
// Read in both directions: applyPrinterSettings looks up the number, readSettings the Qt size.
// Both numbers and sizes must stay unique here for a setting to survive a round trip through a
// dialog.
constexpr PaperEntry kPapers[] = {
    {1, QPageSize::Letter}, {3, QPageSize::Tabloid},     {4, QPageSize::Ledger},
    {5, QPageSize::Legal},  {7, QPageSize::Executive},   {8, QPageSize::A3},
    {9, QPageSize::A4},     {11, QPageSize::A5},         {12, QPageSize::B4},
    {13, QPageSize::B5},    {20, QPageSize::Envelope10}, {27, QPageSize::EnvelopeDL},
};

// The way back from applyPrinterSettings, used once a print or page-setup dialog was accepted.
// Orientation becomes 2 for landscape and 1 otherwise; the quality comes back as a resolution in
// dots per inch, even where the request held one of the negative quality levels.
PrinterSettings readSettings(const QPrinter& printer, const PrinterSettings& before) {
  PrinterSettings s = before;
  s.printerName = printer.printerName();
  s.copies = printer.copyCount();
  s.collate = printer.collateCopies();
  s.orientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1;
  const QPageSize::PageSizeId id = printer.pageLayout().pageSize().id();
  // Stays when the table has no match. applyPrinterSettings finds no entry for 256 either, so
  // handing the value back leaves the printer's page size alone.
  s.paperSize = 256;  // a size of its own
  for (const PaperEntry& p : kPapers)
    if (p.id == id) s.paperSize = p.number;
  s.printQuality = printer.resolution();
  s.outputFile = printer.outputFileName();
  return s;
}

// The window the dialog belongs to: the active window of the program, if any.
QWidget* dialogOwner() { return QApplication::activeWindow(); }

// The production driver: Qt's standard dialogs, application modal.
class QtDialogDriver final : public DialogDriver {
 public:
  // Shows the box until a button other than Help closes it, and returns a VbMsgBoxResult value
  // rather than Qt's own button codes.
  int msgBox(const MsgBoxRequest& request) override {
    QMessageBox box(dialogOwner());
    box.setWindowTitle(request.title.isEmpty() ? kAppTitle : request.title);
    box.setText(request.prompt);
    box.setWindowModality(Qt::ApplicationModal);
    // The icon is one value in bits 4 to 6, not a set of flags: vbExclamation (48) has the bits of
    // both vbCritical (16) and vbQuestion (32), so the whole masked value has to be compared.
    switch (request.buttons & 0x70) {
      case vbCritical:
        box.setIcon(QMessageBox::Critical);
        break;
      case vbQuestion:
        box.setIcon(QMessageBox::Question);
        break;
      case vbExclamation:
        box.setIcon(QMessageBox::Warning);
        break;
      case vbInformation:
        box.setIcon(QMessageBox::Information);
        break;
      default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    // Buttons carry no standard role; Escape and the close box give the answer of a box closed
    // without a button (Cancel, else No, else the only button). Abort/Retry/Ignore has none of
    // them: there both wait for a button.
    const QList<int> results = msgBoxButtonResults(request.buttons);
    const int closed = msgBoxClosedAnswer(request.buttons);
    // Kept in the same order as results, so that an index into one is valid in the other. Both the
    // default button and the final answer rely on this.
    QList<QPushButton*> pushButtons;
    for (int result : results) {
      QPushButton* b = box.addButton(buttonText(result), QMessageBox::ActionRole);
      pushButtons.append(b);
      // For Abort/Retry/Ignore, msgBoxClosedAnswer gives vbAbort, and the second condition keeps
      // that button from becoming the escape button.
      if (result == closed && (result != vbAbort || results.size() == 1)) box.setEscapeButton(b);
    }
    // Bits 8 and 9 hold the zero-based default button. vbYesNo + vbDefaultButton2 is 260; masked
    // it is 256, shifted it is 1, which is No. An index past the last button, such as
    // vbDefaultButton3 on a box with two, falls back to the first.
    const int defaultIndex = (request.buttons & 0x300) >> 8;
    box.setDefaultButton(pushButtons.value(defaultIndex, pushButtons.first()));
    QPushButton* helpButton = nullptr;
    // Needs both the style bit and a callback; with the bit alone no Help button appears. The
    // button stays out of pushButtons, so it can be neither the default nor an answer.
    if ((request.buttons & vbMsgBoxHelpButton) && request.help)
      helpButton = box.addButton(QStringLiteral("Help"), QMessageBox::HelpRole);
    // Every button closes a QMessageBox, so the box is shown again after the help opened.
    for (;;) {
      box.exec();
      if (helpButton == nullptr || box.clickedButton() != helpButton) break;
      // Runs between two exec() calls, while the box is hidden; the box returns only when the
      // callback has finished.
      request.help();
    }
    // clickedButton() can be null here; indexOf then gives -1 and the closed answer below is used.
    const int index = pushButtons.indexOf(static_cast<QPushButton*>(box.clickedButton()));
    if (index >= 0) return results[index];
    // Closed without a button (Escape, the close box, or the window closed by the system).
    return closed;
  }

  // The box lives on the heap because show() returns at once and a local one would be destroyed
  // with this call. WA_DeleteOnClose makes it free itself when the user closes it. The icon and
  // the OK button are fixed: request.buttons and request.help are not looked at.
  void notice(const MsgBoxRequest& request) override {
    auto* box =
        new QMessageBox(QMessageBox::Warning, request.title, request.prompt, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->setWindowModality(Qt::NonModal);
    box->show();
  }

  // An accepted empty text comes back as an empty string, which differs from the nullopt of a
  // cancelled dialog. InputBoxOrCancel depends on that difference.
  std::optional<QString> inputBox(const InputBoxRequest& request) override {
    QInputDialog dialog(dialogOwner());
    dialog.setWindowTitle(request.title.isEmpty() ? kAppTitle : request.title);
    dialog.setLabelText(request.prompt);
    dialog.setTextValue(request.defaultText);
    dialog.setInputMode(QInputDialog::TextInput);
    if (request.password) dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
  }

  // Sets up one QFileDialog for all three kinds. Filters, default extension and proposed name
  // apply to Open and Save only. On cancel the answer has accepted false and no files, but still
  // carries the filter index of the request.
  FileDialogAnswer fileDialog(const FileDialogRequest& request) override {
    QFileDialog dialog(dialogOwner(), request.title);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!request.initialFolder.isEmpty()) dialog.setDirectory(request.initialFolder);
    FileDialogAnswer answer;
    const QStringList filters = qtNameFilters(request.filter);
    switch (request.kind) {
      case FileDialogRequest::Kind::Open:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // multiSelect wins over mustExist, and ExistingFiles accepts existing files only. AnyFile
        // lets the user type a name that does not exist yet.
        dialog.setFileMode(request.multiSelect ? QFileDialog::ExistingFiles
                           : request.mustExist ? QFileDialog::ExistingFile
                                               : QFileDialog::AnyFile);
        break;
      case FileDialogRequest::Kind::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt asks before overwriting by default, so the option is the negation of the request.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
        break;
      case FileDialogRequest::Kind::Folder:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        break;
    }
    if (request.kind != FileDialogRequest::Kind::Folder) {
      if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // The request counts filters from 1, the list from 0. With two filters, index 2 selects
        // filters[1], while 0 or 3 falls back to 1 and selects filters[0].
        const int index = request.filterIndex >= 1 && request.filterIndex <= filters.size()
                              ? request.filterIndex
                              : 1;
        dialog.selectNameFilter(filters[index - 1]);
      }
      if (!request.defaultExtension.isEmpty()) dialog.setDefaultSuffix(request.defaultExtension);
      if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
    }
    answer.filterIndex = request.filterIndex;
    if (dialog.exec() != QDialog::Accepted) return answer;
    answer.accepted = true;
    answer.files = dialog.selectedFiles();
    if (!filters.isEmpty()) {
      // Compares whole filter texts, so of two identical filters the first is reported. If the
      // text is not found, the requested index stays.
      const int chosen = filters.indexOf(dialog.selectedNameFilter());
      if (chosen >= 0) answer.filterIndex = chosen + 1;
    }
    return answer;
  }

  // QColorDialog reports a cancel as an invalid colour, so validity is what separates it from a
  // chosen black, which is 0 in BGR.
  std::optional<uint32_t> colorDialog(uint32_t initial) override {
    const QColor c = QColorDialog::getColor(colorFromBgr(initial), dialogOwner(), kAppTitle);
    if (!c.isValid()) return std::nullopt;
    return bgrFromColor(c);
  }

  std::optional<FontChoice> fontDialog(const FontChoice& initial) override {
    QFont font(initial.name);
    // Qt accepts only point sizes above 0; for the default size of 0 the font keeps the size Qt
    // gave it.
    if (initial.size > 0) font.setPointSizeF(initial.size);
    // Bold lifts a lighter weight to 700, so bold with weight 400 opens as 700 while bold with 900
    // stays 900. The clamp keeps the number within the 1 to 1000 that Qt accepts: a weight of 0
    // becomes 1.
    font.setWeight(QFont::Weight(
        std::clamp(initial.bold && initial.weight < 700 ? 700 : initial.weight, 1, 1000)));
    font.setItalic(initial.italic);
    font.setUnderline(initial.underline);
    font.setStrikeOut(initial.strikethrough);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, dialogOwner(), kAppTitle);
    if (!ok) return std::nullopt;
    FontChoice answer = initial;  // Qt's font dialog has no colour: the colour stays
    answer.name = chosen.family();
    answer.size = chosen.pointSizeF();
    answer.weight = int(chosen.weight());
    // Bold is derived from the chosen weight, so a semi-bold face of 600 counts as bold and a
    // medium one of 500 does not.
    answer.bold = answer.weight >= 600;
    answer.italic = chosen.italic();
    answer.underline = chosen.underline();
    answer.strikethrough = chosen.strikeOut();
    return answer;
  }

  // The dialog edits the local printer, and the answer is read from that printer after it was
  // accepted. On cancel the answer's other fields hold their defaults, not the values of the
  // request, so callers must test accepted first.
  PrintDialogAnswer printDialog(const PrintDialogRequest& request) override {
    QPrinter printer;
    applyPrinterSettings(printer, request.printer);
    // A range is passed on only when it starts at page 1 or later and does not run backwards: 3 to
    // 3 is taken, 5 to 2 and 0 to 4 are not.
    if (request.fromPage > 0 && request.toPage >= request.fromPage)
      printer.setFromTo(request.fromPage, request.toPage);
    printer.setPrintRange(request.printRange == 1   ? QPrinter::PageRange
                          : request.printRange == 2 ? QPrinter::Selection
                                                    : QPrinter::AllPages);
    QPrintDialog dialog(&printer, dialogOwner());
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setMinMax(request.minPage, request.maxPage);
    QAbstractPrintDialog::PrintDialogOptions options =
        QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize;
    if (!request.disablePageNumbers) options |= QAbstractPrintDialog::PrintPageRange;
    if (!request.disableSelection) options |= QAbstractPrintDialog::PrintSelection;
    if (request.showPrintToFile && !request.disablePrintToFile)
      options |= QAbstractPrintDialog::PrintToFile;
    dialog.setOptions(options);
    PrintDialogAnswer answer;
    if (dialog.exec() != QDialog::Accepted) return answer;
    answer.accepted = true;
    // The same numbers as in the request: 1 pages, 2 selection, and 0 for whatever else Qt
    // reports.
    answer.printRange = printer.printRange() == QPrinter::PageRange   ? 1
                        : printer.printRange() == QPrinter::Selection ? 2
                                                                      : 0;
    answer.fromPage = printer.fromPage();
    answer.toPage = printer.toPage();
    answer.printToFile = !printer.outputFileName().isEmpty();
    answer.printer = readSettings(printer, request.printer);
    return answer;
  }

  // Margins go in and come out in one unit, millimetres or inches, as request.metric says. The
  // printer settings are applied first, so the margins are set against the requested paper and
  // orientation. On cancel only accepted is meaningful.
  PageSetupAnswer pageSetupDialog(const PageSetupRequest& request) override {
    QPrinter printer;
    applyPrinterSettings(printer, request.printer);
    const QPageLayout::Unit unit = request.metric ? QPageLayout::Millimeter : QPageLayout::Inch;
    printer.setPageMargins(QMarginsF(request.left, request.top, request.right, request.bottom),
                           unit);
    QPageSetupDialog dialog(&printer, dialogOwner());
    dialog.setWindowModality(Qt::ApplicationModal);
    PageSetupAnswer answer;
    if (dialog.exec() != QDialog::Accepted) return answer;
    answer.accepted = true;
    const QMarginsF m = printer.pageLayout().margins(unit);
    answer.left = m.left();
    answer.top = m.top();
    answer.right = m.right();
    answer.bottom = m.bottom();
    // The minimum margins are handed back as they came; Qt's dialog is not told of them.
    answer.minLeft = request.minLeft;
    answer.minTop = request.minTop;
    answer.minRight = request.minRight;
    answer.minBottom = request.minBottom;
    answer.printer = readSettings(printer, request.printer);
    return answer;
  }
};

// Built at the first call and kept until the program ends, so references to it stay valid.
QtDialogDriver& qtDriver() {
  static QtDialogDriver driver;
  return driver;
}

// Not owned. A driver must outlive its installation: call setDialogDriver(nullptr) before
// destroying it, or the next dialog uses a dangling pointer.
DialogDriver* gInstalled = nullptr;

}  // namespace

// An empty printer name or output file leaves what the printer already has. A copy count below 1
// becomes 1, any orientation other than 2 means portrait, and a paper number not in kPapers leaves
// the page size unchanged.
void applyPrinterSettings(QPrinter& printer, const PrinterSettings& s) {
  if (!s.printerName.isEmpty()) printer.setPrinterName(s.printerName);
  printer.setCopyCount(std::max(1, s.copies));
  printer.setCollateCopies(s.collate);
  printer.setPageOrientation(s.orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
  for (const PaperEntry& p : kPapers)
    if (p.number == s.paperSize) printer.setPageSize(QPageSize(p.id));
  if (!s.outputFile.isEmpty()) printer.setOutputFileName(s.outputFile);
}

// Decided anew at each call, so a change of driver takes effect from the next dialog; a stored
// reference would miss it.
DialogDriver& dialogDriver() { return gInstalled ? *gInstalled : qtDriver(); }

void setDialogDriver(DialogDriver* driver) { gInstalled = driver; }

int MsgBox(const QString& prompt, int buttons, const QString& title) {
  MsgBoxRequest request;
  request.prompt = prompt;
  request.buttons = buttons;
  request.title = title.isEmpty() ? kAppTitle : title;
  return dialogDriver().msgBox(request);
}

int MsgBoxWithHelp(const QString& prompt, int buttons, const QString& title,
                   std::function<void()> help) {
  MsgBoxRequest request;
  request.prompt = prompt;
  // Adding the Help bit with "or" does no harm if the caller has already set it. It lies outside
  // the masks for the button group, icon and default button: vbYesNo (4) becomes 16388, whose low
  // three bits are still 4.
  request.buttons = buttons | vbMsgBoxHelpButton;
  request.title = title.isEmpty() ? kAppTitle : title;
  request.help = std::move(help);
  return dialogDriver().msgBox(request);
}

void ShowNotice(const QString& prompt, const QString& title) {
  MsgBoxRequest request;
  request.prompt = prompt;
  request.title = title.isEmpty() ? kAppTitle : title;
  dialogDriver().notice(request);
}

// Cancel and an empty OK look the same to the caller; InputBoxOrCancel keeps them apart.
QString InputBox(const QString& prompt, const QString& title, const QString& defaultText) {
  InputBoxRequest request;
  request.prompt = prompt;
  request.title = title.isEmpty() ? kAppTitle : title;
  request.defaultText = defaultText;
  return dialogDriver().inputBox(request).value_or(QString());
}

std::optional<QString> InputBoxOrCancel(const QString& prompt, const QString& title,
                                        const QString& defaultText, bool password) {
  InputBoxRequest request;
  request.prompt = prompt;
  request.title = title.isEmpty() ? kAppTitle : title;
  request.defaultText = defaultText;
  request.password = password;
  return dialogDriver().inputBox(request);
}

// Walks the parts in pairs of description and patterns. A pair without usable patterns gets "*"
// instead of being skipped, which keeps the list positions in step with the 1-based filter index
// that fileDialog uses.
QStringList qtNameFilters(const QString& filter) {
  QStringList result;
  if (filter.isEmpty()) return result;
  const QStringList parts = filter.split(QLatin1Char('|'));
  for (int i = 0; i < parts.size(); i += 2) {
    QString description = parts[i].trimmed();
    QStringList patterns;
    if (i + 1 < parts.size()) {
      for (QString p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        p = p.trimmed();
        if (p == QLatin1String("*.*")) p = QStringLiteral("*");  // files without a dot too
        if (!p.isEmpty()) patterns.append(p);
      }
    }
    if (patterns.isEmpty()) patterns.append(QStringLiteral("*"));
    // "Text|*.txt|" splits into "Text", "*.txt" and an empty third part. That part has no
    // description and no partner, so the loop ends with one filter. Without this the list would
    // gain a nameless entry for all files.
    if (description.isEmpty() && i + 1 >= parts.size() && i > 0) break;  // trailing "|"
    // Qt reads the patterns from the last parentheses, so a description that already shows
    // its pattern ("MP3 (*.mp3)") is kept whole.
    result.append(QStringLiteral("%1 (%2)").arg(description, patterns.join(QLatin1Char(' '))));
  }
  return result;
}

// Cancel is looked for before No, so Yes/No/Cancel gives Cancel, and Yes/No gives No. The result
// list is never empty, so first() always has an element to return.
int msgBoxClosedAnswer(int buttons) {
  const QList<int> results = msgBoxButtonResults(buttons);
  for (int answer : {int(vbCancel), int(vbNo)})
    if (results.contains(answer)) return answer;
  // The only button; of Abort, Retry and Ignore the one that stops.
  return results.first();
}

// Only the low three bits choose the group, so icon, default and Help bits may be present: 35
// (vbYesNoCancel + vbQuestion) masks to 3. The values 6 and 7 name no group and end at the single
// OK. The order matters, as the default button is an index into this list.
QList<int> msgBoxButtonResults(int buttons) {
  switch (buttons & 0x7) {
    case vbOKOnly:
      return {vbOK};
    case vbOKCancel:
      return {vbOK, vbCancel};
    case vbAbortRetryIgnore:
      return {vbAbort, vbRetry, vbIgnore};
    case vbYesNoCancel:
      return {vbYes, vbNo, vbCancel};
    case vbYesNo:
      return {vbYes, vbNo};
    case vbRetryCancel:
      return {vbRetry, vbCancel};
  }
  return {vbOK};
}

}  // namespace tarvo
