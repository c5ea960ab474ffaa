/*
 * Lets the user pick a folder for one row of the DjNewInst window. The opener passes the row and
 * start folder as text in two hidden labels; activation moves the list there, and each folder
 * change updates the free space. OK writes the choice to gPaths and the opener's labels, then
 * unloads; OK and Cancel both end in Form_Unload, which enables the opener again.
 */
#include "app/Dialog1.h"

#include "app/DeclairStart.h"
#include "app/DjNewInst.h"
#include "app/globals.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/vb/Vb.h"

namespace tarvo {

namespace {

// Rethrows the exception in flight to learn its type, so it may be called only from inside a catch
// block; with none active, the bare throw ends the program.
void ShowErrorDescription() {
  try {
    throw;
  } catch (const VbError& e) {
    MsgBox(e.description(), vbOKOnly);
  } catch (const std::exception& e) {
    MsgBox(QString::fromLocal8Bit(e.what()), vbOKOnly);
  }
}

}  // namespace

Dialog1::Dialog1() {
  setObjectName(QStringLiteral("Dialog1"));
  setCaption(QStringLiteral("Change Path"));
  resize(twipsToPixels(6000), twipsToPixels(5400));
  Dir1 = new DirListBox(this, QStringLiteral("Dir1"));
  Dir1->Move(120, 120, 4200, 4560);
  Label3 = new Label(this, QStringLiteral("Label3"));
  Label3->setCaption(QStringLiteral("Free MBytes"));
  Label3->Move(120, 4800, 1200, 300);
  Label2 = new Label(this, QStringLiteral("Label2"));
  Label2->Move(1440, 4800, 2400, 300);
  OKButton = new CommandButton(this, QStringLiteral("OKButton"));
  OKButton->setCaption(QStringLiteral("OK"));
  OKButton->Move(4560, 120, 1215, 375);
  OKButton->setDefault(true);
  CancelButton = new CommandButton(this, QStringLiteral("CancelButton"));
  CancelButton->setCaption(QStringLiteral("Cancel"));
  CancelButton->Move(4560, 600, 1215, 375);
  Label1 = new Label(this, QStringLiteral("Label1"));
  Label1->setVisible(false);
  Label4 = new Label(this, QStringLiteral("Label4"));
  Label4->setVisible(false);

  Dir1->onChange = [this] { Dir1_Change(); };
  OKButton->onClick = [this] { OKButton_Click(); };
  CancelButton->onClick = [this] { CancelButton_Click(); };
}

void Dialog1::Form_Activate() { ShowStartFolder(); }

void Dialog1::ShowStartFolder() {
  try {
    Dir1->setPath(Label4->Caption());
    Dir1->Refresh();
    // Setting the path raises the change event only when the folder differs from the current one,
    // so the free space is filled in here for an unchanged folder too.
    Dir1_Change();
  } catch (...) {
    ShowErrorDescription();
  }
}

void Dialog1::Dir1_Change() {
  try {
    // Bytes to megabytes: 1572864 bytes free gives 1.50.
    Label2->setCaption(
        Format(double(gFso.FreeSpace(Dir1->Path())) / 1048576.0, QStringLiteral("###.00")));
  } catch (...) {
    Label2->setCaption(QString());
  }
}

void Dialog1::OKButton_Click() {
  try {
    const QString path = Dir1->Path();
    if (RefuseCommaInPath(path)) return;
    // Rows count from 0 but gPaths from 1, so row 0 fills gPaths[1]. Text that is no number raises
    // an error, and the dialog stays open.
    const int row = CInt(Label1->Caption());
    if (row < 0 || row >= int(DjNewInst::kRows))
      throw VbError(vbErrSubscriptOutOfRange, QStringLiteral("Dialog1"),
                    QStringLiteral("Subscript out of range"));
    gPaths[size_t(row + 1)] = path;
    if (isLoaded<DjNewInst>()) {
      DjNewInst& opener = form<DjNewInst>();
      opener.Label10[size_t(row)]->setCaption(path);
      opener.Label1->setCaption(path);
    }
    unload(*this);
  } catch (...) {
    ShowErrorDescription();
  }
}

void Dialog1::CancelButton_Click() { unload(*this); }

void Dialog1::Form_Unload(int& cancel) {
  if (isLoaded<DjNewInst>()) {
    DjNewInst& opener = form<DjNewInst>();
    opener.setEnabled(true);
    opener.SetFocus();
  }
  gStopRequested = false;
}

}  // namespace tarvo
