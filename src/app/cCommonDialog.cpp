/*
 * Runs the file, colour, font, print and page set-up dialogs through dialogDriver(), behind calls
 * whose reference arguments carry both the input and the answer. A call gathers its arguments into
 * a request, waits for the answer and, when the user accepts, writes the choices back and sets
 * lastResult_ to 1. What a cancel does to the arguments differs: the file and colour calls
 * overwrite them, the print and page calls leave them alone. Custom colours and printer settings
 * stay in the object, so later calls on the same instance start from them.
 */
#include "app/cCommonDialog.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "platform/forms/VbColor.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

constexpr QChar kNul = QChar(0);

// The filter with every "|" and ":" turned into NUL and two NULs appended.
QString convertFilter(const QString& filter) {
  QString converted = filter;
  // A colon separates just as a bar does, so neither can be part of a description or a pattern.
  converted.replace(QLatin1Char('|'), kNul).replace(QLatin1Char(':'), kNul);
  converted.append(kNul).append(kNul);
  return converted;
}

// The description and pattern pairs of a converted filter, up to its first empty description.
QList<QPair<QString, QString>> filterEntries(const QString& converted) {
  QList<QPair<QString, QString>> entries;
  // "MP3|*.mp3" arrives as MP3, NUL, *.mp3, NUL, NUL and splits into "MP3", "*.mp3", "" and "".
  // The first pair is kept and the empty third part ends the loop. An empty filter gives no
  // entries at all.
  const QStringList parts = converted.split(kNul);
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    entries.append({parts[i], parts[i + 1]});
  }
  return entries;
}

// The pairs in the dialog service's form ("Description|pattern|...").
QString serviceFilter(const QString& converted) {
  QStringList parts;
  for (const auto& [description, pattern] : filterEntries(converted))
    parts << description << pattern;
  return parts.join(QLatin1Char('|'));
}

QString programName() {
  const QString path = QCoreApplication::applicationFilePath();
  return path.isEmpty() ? QStringLiteral("tarvo2007") : QFileInfo(path).completeBaseName();
}

// nearbyint follows the current rounding mode, by default ties to even: 2.5 gives 2 and 3.5 gives
// 4.
int roundToEven(double v) { return int(std::nearbyint(v)); }

}  // namespace

cCommonDialog::cCommonDialog() = default;

QString cCommonDialog::CutAtNul(const QString& text) {
  const qsizetype nul = text.indexOf(kNul);
  return nul < 0 ? text : text.left(nul);
}

// The index counts from 1, as the dialog's filter index does. The result holds description and
// pattern with a NUL between them, or is empty when the index is out of range.
QString cCommonDialog::FilterEntry(const QString& converted, int index) {
  const auto entries = filterEntries(converted);
  if (index < 1 || index > entries.size()) return QString();
  return entries[index - 1].first + kNul + entries[index - 1].second;
}

// Seeds the sixteen custom colours from system colours 0 to 15. The methods that use the colours
// call it on first need, and the flag keeps a later call from overwriting what was set since.
void cCommonDialog::InitCustomColors() {
  for (int i = 0; i < 16; ++i) customColors_[i] = int(fromQColor(systemColor(i)));
  customColorsReady_ = true;
}

// Throws on either path, so callers need no return after it. Codes below 1001 are raised
// unchanged; higher ones pass through ObjectErrorCode and name a different source.
void cCommonDialog::RaiseDialogError(int code, const QString& description) {
  if (code < 1001) throw VbError(code, programName() + QStringLiteral(".DialogError"), description);
  throw VbError(ObjectErrorCode(code), programName() + QStringLiteral(".CommonDialog"),
                description);
}

void cCommonDialog::checkLength(const QString& text) {
  // A text of exactly kMaxPath characters still passes; one more raises the error, before a dialog
  // is shown.
  if (text.size() > kMaxPath)
    RaiseDialogError(FNERR_BUFFERTOOSMALL,
                     QStringLiteral("The file name is longer than %1 characters").arg(kMaxPath));
}

FileDialogAnswer cCommonDialog::runFileDialog(FileDialogRequest& request, const QString& filter,
                                              int filterIndex, int flags) {
  // Converting to NULs and back normalises the filter: colons become bars, and everything from the
  // first empty description on is dropped. A last description without a pattern is kept with an
  // empty one.
  request.filter = serviceFilter(convertFilter(filter));
  request.filterIndex = filterIndex;
  // These three bits are the only flags that reach the dialog; the rest matter just for the Flags
  // value handed back to the caller.
  request.mustExist = flags & OFN_FILEMUSTEXIST;
  request.multiSelect = flags & OFN_ALLOWMULTISELECT;
  request.overwritePrompt = flags & OFN_OVERWRITEPROMPT;
  return dialogDriver().fileDialog(request);
}

bool cCommonDialog::CdGetOpenFileName(QString& FileName, QString& FileTitle, bool FileMustExist,
                                      bool MultiSelect, bool& ReadOnly, bool HideReadOnly,
                                      QString& Filter, int& FilterIndex, const QString& InitDir,
                                      const QString& DlgTitle, const QString& DefaultExt, int Owner,
                                      int& Flags) {
  // Cleared before the length checks, so that a call that throws does not leave the result of an
  // earlier dialog standing.
  lastResult_ = 0;
  lastExtendedError_ = 0;
  checkLength(FileName);
  checkLength(FileTitle);
  int flags = (Flags & ~(OFN_ENABLEHOOK | OFN_ENABLETEMPLATE));
  if (FileMustExist) flags |= OFN_FILEMUSTEXIST;
  if (MultiSelect) flags |= OFN_ALLOWMULTISELECT;
  if (ReadOnly) flags |= OFN_READONLY;
  if (HideReadOnly) flags |= OFN_HIDEREADONLY;

  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Open;
  request.title = DlgTitle;
  request.initialFolder = InitDir;
  request.fileName = CutAtNul(FileName);
  request.defaultExtension = DefaultExt;
  const FileDialogAnswer answer = runFileDialog(request, Filter, FilterIndex, flags);
  lastFileNames_.clear();
  // A cancel wipes the caller's variables, the filter included, so they have to be filled again
  // before the next call. The index becomes -1 here, whereas CdGetSaveFileName sets 0.
  if (!answer.accepted || answer.files.isEmpty()) {
    FileName.clear();
    FileTitle.clear();
    Filter.clear();
    Flags = 0;
    FilterIndex = -1;
    return false;
  }
  lastResult_ = 1;
  if (answer.files.size() == 1) {
    lastFileNames_ = answer.files.first();
    FileTitle = QFileInfo(answer.files.first()).fileName();
  } else {
    // Several files: their folder, then each name, NUL-separated.
    QStringList parts{QFileInfo(answer.files.first()).absolutePath()};
    for (const QString& f : answer.files) parts << QFileInfo(f).fileName();
    lastFileNames_ = parts.join(kNul);
    FileTitle.clear();
  }
  // For several files this leaves only the folder, since the first NUL follows it. The whole list
  // stays in lastFileNames_, in the form GetMultiSelectFileNames takes apart.
  FileName = CutAtNul(lastFileNames_);
  // The read-only bit sent in is only the starting state, so it is removed and set again from the
  // answer.
  int returned = flags & ~OFN_READONLY;
  if (answer.readOnly) returned |= OFN_READONLY;
  // suffix() gives the text after the last dot, so DefaultExt is expected without a dot. With
  // "mp3", Song.MP3 sets no bit and song.wav does. Of several files only the first is compared.
  if (!DefaultExt.isEmpty() &&
      QFileInfo(answer.files.first()).suffix().compare(DefaultExt, Qt::CaseInsensitive) != 0)
    returned |= OFN_EXTENSIONDIFFERENT;
  Flags = returned;
  FilterIndex = answer.filterIndex;
  // Filter must still hold the caller's full filter when this runs. Afterwards it holds just the
  // chosen pair, so a repeated call needs the full filter again.
  Filter = FilterEntry(convertFilter(Filter), answer.filterIndex);
  if (returned & OFN_READONLY) ReadOnly = true;
  return true;
}

QStringList cCommonDialog::GetMultiSelectFileNames(QString Names) const {
  // Without a NUL the text is a single complete path and comes back as it is, even when empty.
  if (!Names.contains(kNul)) return {Names};
  QStringList parts = Names.split(kNul);
  const QString folder = parts.takeFirst();
  while (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast();  // trailing NULs
  const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  QStringList paths;
  // The first name goes to the end of the list: folder /m with names a, b and c gives /m/b, /m/c,
  // /m/a. A folder followed by no names gives an empty list.
  for (int i = 1; i < parts.size(); ++i) paths << prefix + parts[i];
  if (!parts.isEmpty()) paths << prefix + parts.first();
  return paths;
}

bool cCommonDialog::CdGetSaveFileName(QString& FileName, QString& FileTitle, bool OverwritePrompt,
                                      QString& Filter, int& FilterIndex, const QString& InitDir,
                                      const QString& DlgTitle, const QString& DefaultExt, int Owner,
                                      int& Flags) {
  lastResult_ = 0;
  lastExtendedError_ = 0;
  checkLength(FileName);
  checkLength(FileTitle);
  // Hook and template bits are masked out and the read-only box is always hidden, and the returned
  // Flags show both changes.
  int flags = (Flags & ~(OFN_ENABLEHOOK | OFN_ENABLETEMPLATE)) | OFN_HIDEREADONLY;
  if (OverwritePrompt) flags |= OFN_OVERWRITEPROMPT;

  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Save;
  request.title = DlgTitle;
  request.initialFolder = InitDir;
  request.fileName = CutAtNul(FileName);
  request.defaultExtension = DefaultExt;
  const FileDialogAnswer answer = runFileDialog(request, Filter, FilterIndex, flags);
  if (!answer.accepted || answer.files.isEmpty()) {
    FileName.clear();
    FileTitle.clear();
    Filter.clear();
    Flags = 0;
    FilterIndex = 0;
    return false;
  }
  lastResult_ = 1;
  // Only one file is expected, so the full path goes straight into FileName and lastFileNames_ is
  // left untouched.
  FileName = answer.files.first();
  FileTitle = QFileInfo(FileName).fileName();
  int returned = flags;
  if (!DefaultExt.isEmpty() &&
      QFileInfo(FileName).suffix().compare(DefaultExt, Qt::CaseInsensitive) != 0)
    returned |= OFN_EXTENSIONDIFFERENT;
  Flags = returned;
  FilterIndex = answer.filterIndex;
  Filter = FilterEntry(convertFilter(Filter), answer.filterIndex);
  return true;
}

QString cCommonDialog::CdGetFileTitle(const QString& FileName) const {
  const QString name = CutAtNul(FileName);
  if (name.isEmpty() || name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\')))
    return QString();
  // One of these characters anywhere in the path, not only in the last part, makes the title
  // empty.
  for (QChar c : {QLatin1Char('*'), QLatin1Char('?'), QLatin1Char('<'), QLatin1Char('>'),
                  QLatin1Char('|'), QLatin1Char('"')})
    if (name.contains(c)) return QString();
  // Either kind of slash counts, whichever comes last. With neither, both searches give -1 and
  // mid(0) returns the whole name; "/music/a.mp3" gives "a.mp3".
  const qsizetype cut =
      std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
  return name.mid(cut + 1);
}

bool cCommonDialog::CdChooseColor(int& Color, bool AnyColor, bool FullOpen, bool DisableFullOpen,
                                  int Owner, int Flags) {
  if (!customColorsReady_) InitCustomColors();
  // The dialog offers the custom colours and gives back any the user changed.
  for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i)
    QColorDialog::setCustomColor(i, toQColor(VbColorValue(customColors_[i]) & 0xFFFFFFu));
  // Only the low 24 bits are a colour. A -1 left by an earlier cancel is therefore offered as
  // 0xFFFFFF, white.
  const std::optional<uint32_t> chosen = dialogDriver().colorDialog(uint32_t(Color) & 0xFFFFFFu);
  if (!chosen) {
    lastResult_ = 0;
    lastExtendedError_ = 0;
    // No accepted colour can be -1, because those are masked to 24 bits. The custom colours are
    // read back only after this exit, so a cancel leaves customColors_ as it was.
    Color = -1;
    return false;
  }
  for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i)
    customColors_[i] = int(fromQColor(QColorDialog::customColor(i)));
  lastResult_ = 1;
  Color = int(*chosen & 0xFFFFFFu);
  return true;
}

int cCommonDialog::CustomColor(int Index) {
  if (!customColorsReady_) InitCustomColors();
  return Index >= 0 && Index <= 15 ? customColors_[Index] : -1;
}

void cCommonDialog::setCustomColor(int Index, int Color) {
  // Seeding has to come first, or the next reader would seed the table and overwrite the colour
  // stored here.
  if (!customColorsReady_) InitCustomColors();
  // An index outside 0 to 15 is ignored silently, while CustomColor answers it with -1.
  if (Index >= 0 && Index <= 15) customColors_[Index] = Color;
}

bool cCommonDialog::CdChooseFont(QFont& Font, int& PrinterDC, int Owner, int& Color, int MinSize,
                                 int MaxSize, int& Flags) {
  lastResult_ = 0;
  lastExtendedError_ = 0;
  // Only -1 means that no printer is involved; any other value, 0 included, asks for printer
  // fonts. As -1 is replaced by 0, a variable used again must be set back to -1 first.
  if (PrinterDC == -1)
    PrinterDC = 0;  // no printer device context exists here
  else
    Flags |= CF_PRINTERFONTS;
  if (!(Flags & CF_PRINTERFONTS)) Flags |= CF_SCREENFONTS;
  if (Color != 0) Flags |= CF_EFFECTS;
  if (MinSize != 0 || MaxSize != 0) Flags |= CF_LIMITSIZE;
  // Flags is the caller's own variable, so the bits added and cleared up to here remain changed
  // even when the dialog is cancelled.
  Flags = (Flags & ~0x218) | CF_INITTOLOGFONTSTRUCT;

  FontChoice initial;
  initial.name = Font.family();
  // Qt reports -1 points for a font sized in pixels; that is passed on as 0. Other sizes are
  // rounded to one decimal.
  initial.size = std::round((Font.pointSizeF() > 0 ? Font.pointSizeF() : 0) * 10) / 10;
  initial.weight = int(Font.weight());
  initial.bold = Font.bold();
  initial.italic = Font.italic();
  initial.underline = Font.underline();
  initial.strikethrough = Font.strikeOut();
  initial.color = uint32_t(Color) & 0xFFFFFFu;
  const std::optional<FontChoice> chosen = dialogDriver().fontDialog(initial);
  if (!chosen) return false;
  lastResult_ = 1;
  Color = int(chosen->color & 0xFFFFFFu);
  // With size limits the dialog accepts only sizes between them (a limit of 0 bounds nothing);
  // the dialog service has no such setting, so the answer is held within them here.
  double size = chosen->size;
  // With limits 8 and 72, a size of 6 becomes 8 and 100 becomes 72. The maximum is applied last,
  // so it wins if the two contradict each other.
  if (Flags & CF_LIMITSIZE) {
    if (MinSize > 0) size = std::max(size, double(MinSize));
    if (MaxSize > 0) size = std::min(size, double(MaxSize));
  }
  // Sizes are kept to tenths of a point: 10.26 becomes 103 and is set as 10.3. A result of 0
  // leaves the font's present size, as Qt accepts only positive sizes.
  const int pointSizeTenths = int(std::lround(size * 10));
  Font.setFamily(chosen->name);
  if (pointSizeTenths > 0) Font.setPointSizeF(pointSizeTenths / 10.0);
  // Qt weights run from 1 to 1000, so the answer is held within that range.
  Font.setWeight(QFont::Weight(std::clamp(chosen->weight, 1, 1000)));
  // setBold replaces the weight with plain bold or normal. Calling it only on a mismatch keeps a
  // finer weight, such as 800 with bold chosen.
  if (chosen->bold != Font.bold()) Font.setBold(chosen->bold);
  Font.setItalic(chosen->italic);
  Font.setUnderline(chosen->underline);
  Font.setStrikeOut(chosen->strikethrough);
  return true;
}

bool cCommonDialog::CdPrintDlg(int& DC, int& PrintRange, bool DisablePageNumbers, int& FromPage,
                               int& ToPage, bool DisableSelection, int& Copies,
                               bool ShowPrintToFile, bool DisablePrintToFile, bool& PrintToFile,
                               bool& Collate, bool PreventWarning, int Owner,
                               PrinterSettings* Printer, int Flags) {
  lastResult_ = 0;
  lastExtendedError_ = 0;
  PrintDialogRequest request;
  // Any range other than 1 or 2 counts as 0, here and in the answer.
  request.printRange = PrintRange == 1 || PrintRange == 2 ? PrintRange : 0;
  request.fromPage = FromPage;
  request.toPage = ToPage;
  request.minPage = 1;
  request.maxPage = 65535;
  request.disablePageNumbers = DisablePageNumbers;
  request.disableSelection = DisableSelection;
  request.showPrintToFile = ShowPrintToFile;
  request.disablePrintToFile = DisablePrintToFile;
  request.printToFile = PrintToFile;
  // Starts from the settings of the last accepted print dialog, with collation taken from the
  // caller instead.
  request.printer = printerSettings_;
  request.printer.collate = Collate;
  const PrintDialogAnswer answer = dialogDriver().printDialog(request);
  if (!answer.accepted) return false;
  lastResult_ = 1;
  DC = 0;
  PrintRange = answer.printRange == 1 || answer.printRange == 2 ? answer.printRange : 0;
  FromPage = answer.fromPage;
  ToPage = answer.toPage;
  PrintToFile = answer.printToFile;
  printerSettings_ = answer.printer;
  Copies = answer.printer.copies;
  Collate = answer.printer.collate;
  // The caller's printer object is optional. Four of its fields are updated; collation goes back
  // through Collate alone.
  if (Printer) {
    Printer->copies = answer.printer.copies;
    Printer->orientation = answer.printer.orientation;
    Printer->paperSize = answer.printer.paperSize;
    Printer->printQuality = answer.printer.printQuality;
  }
  return true;
}

bool cCommonDialog::CdPageSetupDlg(int Owner, bool DisableMargins, bool DisableOrientation,
                                   bool DisablePaper, bool DisablePrinter, int& LeftMargin,
                                   int& MinLeftMargin, int& RightMargin, int& MinRightMargin,
                                   int& TopMargin, int& MinTopMargin, int& BottomMargin,
                                   int& MinBottomMargin, int& PaperSize, int& Orientation,
                                   int& PrintQuality, int Metric, PrinterSettings* Printer,
                                   int Flags) {
  lastResult_ = 0;
  lastExtendedError_ = 0;
  PageSetupRequest request;
  request.metric = Metric != 0;
  request.left = LeftMargin;
  request.minLeft = MinLeftMargin;
  request.right = RightMargin;
  request.minRight = MinRightMargin;
  request.top = TopMargin;
  request.minTop = MinTopMargin;
  request.bottom = BottomMargin;
  request.minBottom = MinBottomMargin;
  request.disableMargins = DisableMargins;
  request.disableOrientation = DisableOrientation;
  request.disablePaper = DisablePaper;
  request.disablePrinter = DisablePrinter;
  // Paper and orientation start from the stored printer settings, which CdPrintDlg replaces when
  // accepted, not from the PaperSize and Orientation arguments.
  request.printer = printerSettings_;
  const PageSetupAnswer answer = dialogDriver().pageSetupDialog(request);
  if (!answer.accepted) return false;
  lastResult_ = 1;
  // Margins and their minimums come back as whole numbers, in the unit system that Metric selected
  // for the request.
  LeftMargin = roundToEven(answer.left);
  MinLeftMargin = roundToEven(answer.minLeft);
  RightMargin = roundToEven(answer.right);
  MinRightMargin = roundToEven(answer.minRight);
  TopMargin = roundToEven(answer.top);
  MinTopMargin = roundToEven(answer.minTop);
  BottomMargin = roundToEven(answer.bottom);
  MinBottomMargin = roundToEven(answer.minBottom);
  PaperSize = answer.printer.paperSize;
  Orientation = answer.printer.orientation;
  PrintQuality = answer.printer.printQuality;
  if (Printer) {
    Printer->copies = answer.printer.copies;
    Printer->orientation = answer.printer.orientation;
    Printer->paperSize = answer.printer.paperSize;
    Printer->printQuality = answer.printer.printQuality;
  }
  return true;
}

}  // namespace tarvo
