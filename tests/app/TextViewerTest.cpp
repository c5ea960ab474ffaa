// The report viewer: loading files of every kind, cancel and close during a load, the opener's
// hand-back, and printing to PDF files (pages, rows per page, copies).

#include <gtest/gtest.h>

#include <QFile>
#include <QPrintEngine>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include "app/TextViewer.h"
#include "app/globals.h"
#include "platform/forms/DoEvents.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace tarvo::test {
namespace {

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
}

// "Row 1" to "Row n", CR LF ended.
QByteArray numberedRows(int n) {
  QByteArray text;
  for (int i = 1; i <= n; ++i) text += "Row " + QByteArray::number(i) + "\r\n";
  return text;
}

// Runs a command line tool and returns its standard output.
QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString& pdf) {
  const QString info = run("pdfinfo", {pdf});
  for (const QString& line : info.split('\n'))
    if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
  return -1;
}

// The text of one page, one entry per non-empty line.
QStringList pdfPageText(const QString& pdf, int page) {
  const QString text =
      run("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
  QStringList lines;
  for (const QString& l : text.split('\n'))
    if (!l.trimmed().isEmpty() && !l.contains('\f')) lines << l.trimmed();
  return lines;
}

// Another window of the program, to take the activation away from the viewer.
class OtherWindow : public Form {};

class TextViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    opener.show();
    gStopRequested = false;
  }
  void TearDown() override {
    if (isLoaded<TextViewer>()) unload(form<TextViewer>());
    if (isLoaded<OtherWindow>()) unload(form<OtherWindow>());
    flushDeferredDeletes();
    TextViewer::setPrinterFactory({});
    gStopRequested = false;
  }

  QString file(const QString& name) const {
    return QString::fromStdString(dir.file(name.toStdString()));
  }

  // Opens the viewer on a file as the reports form does; the activation runs the whole load
  // (returns when it ends).
  TextViewer& show(const QString& path) {
    TextViewer& v = TextViewer::ShowFile(path, &opener);
    FormActivation::instance().windowActivated(&v);
    return v;
  }

  // The print dialog answered with printing to a PDF file.
  void printTo(const QString& pdf, int copies = 1) {
    PrintDialogAnswer a;
    a.accepted = true;
    a.printToFile = true;
    a.printer.outputFile = pdf;
    a.printer.copies = copies;
    dialogs.answerPrint(a);
  }

  TempDir dir;
  QWidget opener;
  ScriptedDialogs dialogs;
};

TEST_F(TextViewerTest, AnEmptyFileLeavesTheViewerReadyWithNoRows) {
  writeBytes(file("empty.txt"), "");
  TextViewer& v = show(file("empty.txt"));
  EXPECT_FALSE(v.Loading());
  EXPECT_EQ(v.List1->ListCount(), 0);
  EXPECT_EQ(v.Label2->Caption(), "0");
  EXPECT_EQ(v.Command1->Caption(), "Close");
  EXPECT_TRUE(v.Command2->isEnabled());
  EXPECT_FALSE(v.Picture1->isVisible());
  EXPECT_FALSE(opener.isEnabled());
  v.Command1->click();
  EXPECT_FALSE(isLoaded<TextViewer>());
  EXPECT_TRUE(opener.isEnabled()) << "the unload hands back to the opener";
}

TEST_F(TextViewerTest, WindowsTextWithCrLfAndBinaryBytesAreShownAsTheyDecode) {
  writeBytes(file("old.txt"), "Caf\xe9 Del Mar\r\nna\xefve\r\n\r\nlast");
  TextViewer& v = show(file("old.txt"));
  EXPECT_EQ(v.rows(), (QStringList{"Caf\u00e9 Del Mar", "na\u00efve", "", "last"}));
  EXPECT_EQ(v.List1->ListCount(), 4);
  EXPECT_EQ(v.List1->List(1), "na\u00efve");
  EXPECT_EQ(v.Label2->Caption(), "4");

  QByteArray binary;
  for (int i = 0; i < 4096; ++i) binary += char((i * 37 + 11) % 256);
  writeBytes(file("blob.bin"), binary);
  // The viewer is the active window already: showing another file loads it at once.
  TextViewer& b = TextViewer::ShowFile(file("blob.bin"), &opener);
  EXPECT_EQ(b.path(), file("blob.bin"));
  EXPECT_FALSE(b.Loading());
  EXPECT_GT(b.List1->ListCount(), 1);
}

TEST_F(TextViewerTest, AMissingFileIsNamedAndLeavesAnEmptyReadyViewer) {
  const QString missing = file("gone.txt");
  dialogs.answerMsgBox(vbOK, missing + " Not Found !");
  TextViewer& v = show(missing);
  EXPECT_EQ(dialogs.prompts(), QStringList{missing + " Not Found !"});
  EXPECT_FALSE(v.Loading());
  EXPECT_EQ(v.List1->ListCount(), 0);
}

TEST_F(TextViewerTest, CancelKeepsTheRowsReadAndClearsTheStopFlag) {
  writeBytes(file("long.txt"), numberedRows(200000));
  QTimer::singleShot(0, [] { form<TextViewer>().Command1->click(); });
  TextViewer& v = show(file("long.txt"));
  EXPECT_FALSE(v.Loading());
  EXPECT_FALSE(gStopRequested);
  EXPECT_EQ(v.Command1->Caption(), "Close");
  const int rows = v.List1->ListCount();
  EXPECT_GT(rows, 0);
  EXPECT_LT(rows, 200000);
  EXPECT_EQ(v.List1->List(rows - 1), "Row " + QString::number(rows));
  EXPECT_EQ(v.Label2->Caption(), QString::number(rows));
}

TEST_F(TextViewerTest, TheCloseBoxAndASecondActivationDuringALoadChangeNothing) {
  writeBytes(file("long.txt"), numberedRows(60000));
  int tries = 0;
  QTimer during;
  QObject::connect(&during, &QTimer::timeout, [&] {
    TextViewer& v = form<TextViewer>();
    if (!v.Loading() || v.rows().isEmpty()) return;  // in the middle of the rows
    ++tries;
    v.close();  // the close box
    FormActivation::instance().windowActivated(&form<OtherWindow>());
    FormActivation::instance().windowActivated(&v);  // activated again
  });
  during.start(0);
  TextViewer& v = show(file("long.txt"));
  during.stop();
  EXPECT_GT(tries, 0);
  ASSERT_TRUE(isLoaded<TextViewer>());
  EXPECT_TRUE(v.isVisible());
  EXPECT_EQ(v.List1->ListCount(), 60000) << "one load, neither stopped nor nested";
  EXPECT_EQ(v.List1->List(59999), "Row 60000");
}

// ---- Printing
// ------------------------------------------------------------------------------------

class PrintListTest : public TextViewerTest {
 protected:
  void SetUp() override {
    TextViewerTest::SetUp();
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty() ||
        QStandardPaths::findExecutable("pdftotext").isEmpty())
      GTEST_SKIP() << "poppler-utils (scripts/setup) is needed to read the printed files";
  }
};

TEST_F(PrintListTest, TwoHundredRowsMakeThreePagesOfEightyOneRows) {
  QByteArray text = numberedRows(200);
  text += QByteArray(600, 'W') + "\r\n";  // wider than the page
  writeBytes(file("report.txt"), text);
  TextViewer& v = show(file("report.txt"));
  const QString pdf = file("report.pdf");
  printTo(pdf);
  v.Command2->click();
  ASSERT_TRUE(QFile::exists(pdf));
  EXPECT_EQ(pdfPages(pdf), 3);
  const QStringList first = pdfPageText(pdf, 1), second = pdfPageText(pdf, 2),
                    third = pdfPageText(pdf, 3);
  ASSERT_EQ(first.size(), 81);
  EXPECT_EQ(first.front(), "Row 1");
  EXPECT_EQ(first.back(), "Row 81");
  ASSERT_EQ(second.size(), 81);
  EXPECT_EQ(second.front(), "Row 82");
  EXPECT_EQ(second.back(), "Row 162");
  ASSERT_EQ(third.size(), 39);
  EXPECT_EQ(third[37], "Row 200");
  EXPECT_TRUE(dialogs.prompts().isEmpty());
}

TEST_F(PrintListTest, CancellingThePrintDialogPrintsNothingAndSaysNothing) {
  writeBytes(file("report.txt"), numberedRows(5));
  TextViewer& v = show(file("report.txt"));
  dialogs.answerPrint(PrintDialogAnswer{});
  v.Command2->click();
  EXPECT_EQ(dialogs.printDialogs().size(), 1);
  EXPECT_TRUE(dialogs.prompts().isEmpty());
  EXPECT_EQ(v.rows().size(), 5);
}

// A PDF printer that says it makes copies itself, as a printer of the print system does: its own
// print engine stands in front of the PDF engine and answers that one question.
class CopyingPrintEngine : public QPrintEngine {
 public:
  explicit CopyingPrintEngine(QPrintEngine* pdf) : pdf_(pdf) {}
  void setProperty(PrintEnginePropertyKey key, const QVariant& value) override {
    pdf_->setProperty(key, value);
    if (key == PPK_CopyCount) copies_ = value.toInt();
  }
  QVariant property(PrintEnginePropertyKey key) const override {
    if (key == PPK_SupportsMultipleCopies) return true;
    if (key == PPK_CopyCount) return copies_;
    return pdf_->property(key);
  }
  bool newPage() override { return pdf_->newPage(); }
  bool abort() override { return pdf_->abort(); }
  int metric(QPaintDevice::PaintDeviceMetric m) const override { return pdf_->metric(m); }
  QPrinter::PrinterState printerState() const override { return pdf_->printerState(); }

 private:
  QPrintEngine* pdf_;
  int copies_ = 1;
};

class CopyingPrinter : public QPrinter {
 public:
  explicit CopyingPrinter(int* copiesMade) : QPrinter(QPrinter::HighResolution), made_(copiesMade) {
    setOutputFormat(QPrinter::PdfFormat);
    pdf_.setOutputFormat(QPrinter::PdfFormat);
    // The PDF engines stay with pdf_, which owns them.
    engine_ = std::make_unique<CopyingPrintEngine>(pdf_.printEngine());
    setEngines(engine_.get(), pdf_.paintEngine());
  }
  ~CopyingPrinter() override { *made_ = copyCount(); }

 private:
  QPrinter pdf_{QPrinter::HighResolution};
  std::unique_ptr<CopyingPrintEngine> engine_;
  int* made_;
};

TEST_F(PrintListTest, CopiesComeFromThePrinterOrFromRepeatedPagesNeverBoth) {
  writeBytes(file("report.txt"), numberedRows(100));
  TextViewer& v = show(file("report.txt"));

  // A PDF file makes no copies of its own: the pages are printed twice.
  const QString plain = file("plain.pdf");
  printTo(plain, 2);
  v.Command2->click();
  EXPECT_EQ(pdfPages(plain), 4);
  EXPECT_EQ(pdfPageText(plain, 3).front(), "Row 1");

  // A printer that makes the copies gets the pages once and the count.
  int printerCopies = 0;
  TextViewer::setPrinterFactory([&] { return std::make_unique<CopyingPrinter>(&printerCopies); });
  const QString copying = file("copying.pdf");
  printTo(copying, 2);
  v.Command2->click();
  EXPECT_EQ(pdfPages(copying), 2);
  EXPECT_EQ(printerCopies, 2);
}

}  // namespace
}  // namespace tarvo::test
