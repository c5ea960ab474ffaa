#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

#include "platform/dialogs/Dialogs.h"

namespace tarvo {

// The common dialogs (open, save, file title, colour, font, print, page setup) through one
// object, on top of the program's dialog service. Each operation takes plain arguments, writes
// the answers back into its out-arguments and returns true when the user confirmed.
//
// File name and file title arguments hold at most 260 characters; a longer one raises an error
// before any dialog opens. A filter is a list of description and pattern pairs separated by "|"
// or ":"; after a confirmed file dialog the filter argument holds the chosen entry (description,
// NUL, pattern).
class cCommonDialog {
 public:
  // Flag bits of the file dialogs.
  static constexpr int OFN_READONLY = 0x1;
  static constexpr int OFN_OVERWRITEPROMPT = 0x2;
  static constexpr int OFN_HIDEREADONLY = 0x4;
  static constexpr int OFN_ENABLEHOOK = 0x20;
  static constexpr int OFN_ENABLETEMPLATE = 0x40;
  static constexpr int OFN_ALLOWMULTISELECT = 0x200;
  static constexpr int OFN_EXTENSIONDIFFERENT = 0x400;
  static constexpr int OFN_FILEMUSTEXIST = 0x1000;
  // Flag bits of the font dialog.
  static constexpr int CF_SCREENFONTS = 0x1;
  static constexpr int CF_PRINTERFONTS = 0x2;
  static constexpr int CF_INITTOLOGFONTSTRUCT = 0x40;
  static constexpr int CF_EFFECTS = 0x100;
  static constexpr int CF_LIMITSIZE = 0x2000;
  static constexpr int BOLD_FONTTYPE = 0x100;
  // The extended error of a file name that does not fit its 260-character buffer.
  static constexpr int FNERR_BUFFERTOOSMALL = 0x3003;
  static constexpr int kMaxPath = 260;

  cCommonDialog();

  // The result of the last dialog (1 confirmed, 0 cancelled).
  int APIReturn() const { return lastResult_; }
  // The extended error code of the last failed dialog (0 after a plain cancel).
  int ExtendedError() const { return lastExtendedError_; }

  bool CdGetOpenFileName(QString& FileName, QString& FileTitle, bool FileMustExist,
                         bool MultiSelect, bool& ReadOnly, bool HideReadOnly, QString& Filter,
                         int& FilterIndex, const QString& InitDir, const QString& DlgTitle,
                         const QString& DefaultExt, int Owner, int& Flags);

  // The full paths of a multi-selection answer ("folder", NUL, "a", NUL, "b", ...): the second
  // to the last name first, then the first one. Text without NUL is returned as its only item.
  QStringList GetMultiSelectFileNames(QString Names) const;

  // The whole answer of the last confirmed open dialog: the one full path chosen, or, for
  // several files, the folder followed by each file name, separated by NULs (the text
  // GetMultiSelectFileNames reads). "" after a cancel.
  const QString& LastFileNames() const { return lastFileNames_; }

  bool CdGetSaveFileName(QString& FileName, QString& FileTitle, bool OverwritePrompt,
                         QString& Filter, int& FilterIndex, const QString& InitDir,
                         const QString& DlgTitle, const QString& DefaultExt, int Owner, int& Flags);

  // The name part of a path ("" for a name that is empty, ends in a separator or holds a
  // wildcard).
  QString CdGetFileTitle(const QString& FileName) const;

  // Colour is a BGR value; -1 after a cancel. The flags argument has no effect.
  bool CdChooseColor(int& Color, bool AnyColor, bool FullOpen, bool DisableFullOpen, int Owner,
                     int Flags);
  // Custom colours 0..15 (the system colours 0..15 until set); -1 for another index, whose
  // write is ignored.
  int CustomColor(int Index);
  void setCustomColor(int Index, int Color);

  // PrinterDC -1 means "none"; there is no printer device context here, so it becomes 0.
  bool CdChooseFont(QFont& Font, int& PrinterDC, int Owner, int& Color, int MinSize, int MaxSize,
                    int& Flags);

  // DC is always 0 (printing goes through the printer object); PrintRange 0 all, 1 pages,
  // 2 selection. The flags argument has no effect.
  bool CdPrintDlg(int& DC, int& PrintRange, bool DisablePageNumbers, int& FromPage, int& ToPage,
                  bool DisableSelection, int& Copies, bool ShowPrintToFile, bool DisablePrintToFile,
                  bool& PrintToFile, bool& Collate, bool PreventWarning, int Owner,
                  PrinterSettings* Printer, int Flags);

  // Margins in whole inches (Metric 0) or whole millimetres. The flags argument has no effect.
  bool CdPageSetupDlg(int Owner, bool DisableMargins, bool DisableOrientation, bool DisablePaper,
                      bool DisablePrinter, int& LeftMargin, int& MinLeftMargin, int& RightMargin,
                      int& MinRightMargin, int& TopMargin, int& MinTopMargin, int& BottomMargin,
                      int& MinBottomMargin, int& PaperSize, int& Orientation, int& PrintQuality,
                      int Metric, PrinterSettings* Printer, int Flags);

  // A copy of the printer settings of the last confirmed print dialog.
  PrinterSettings GetPrinterSettings() const { return printerSettings_; }

 private:
  static QString CutAtNul(const QString& text);
  static QString FilterEntry(const QString& converted, int index);
  void InitCustomColors();
  [[noreturn]] static void RaiseDialogError(int code, const QString& description);
  static int ObjectErrorCode(int code) { return int(uint32_t(code) | 0x80040000u); }
  static void checkLength(const QString& text);
  FileDialogAnswer runFileDialog(FileDialogRequest& request, const QString& filter, int filterIndex,
                                 int flags);

  int lastResult_ = 0;
  int lastExtendedError_ = 0;
  std::array<int, 16> customColors_{};
  bool customColorsReady_ = false;
  PrinterSettings printerSettings_;
  QString lastFileNames_;
};

}  // namespace tarvo
