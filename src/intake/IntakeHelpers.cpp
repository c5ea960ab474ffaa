/*
 * Free functions that build and fill controls, turn exceptions into text or numbers, check data
 * folders and complete file names. None calls another or keeps state between calls. Only
 * requireDataFolder reads the program's globals, gPaths and gFso.
 */
#include "intake/IntakeHelpers.h"

#include <QBrush>
#include <QDate>

#include "app/cProgressBar.h"
#include "app/globals.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/ListView.h"
#include "platform/forms/StdControls.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

CommandButton* makeButton(QWidget* parent, const char* name, const QString& caption, int x, int y,
                          int w, int h) {
  auto* b = new CommandButton(parent, QString::fromLatin1(name));
  b->setCaption(caption);
  b->setGeometry(x, y, w, h);
  return b;
}

QString errorDescription(const std::exception& e) {
  // The pointer form of dynamic_cast yields null for other exception types, so they fall through
  // to what().
  if (const auto* vb = dynamic_cast<const VbError*>(&e)) return vb->description();
  return QString::fromLocal8Bit(e.what());
}

int errorNumber(const std::exception& e) {
  if (const auto* vb = dynamic_cast<const VbError*>(&e)) return vb->number();
  return 0;
}

void fillYearsAndMonths(ComboBox* years, ComboBox* months) {
  years->Clear();
  for (int year = QDate::currentDate().year(); year >= 1950; --year)
    years->AddItem(QString::number(year));
  years->setListIndex(0);
  months->Clear();
  // "xxx" takes index 0, so a month's list index equals its number: Jan is 1, Dec is 12.
  for (const QString& month :
       QStringLiteral("xxx,Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec").split(u','))
    months->AddItem(month);
  months->setListIndex(0);
}

bool requireDataFolder(int index, const QString& what) {
  // An empty path fails before the folder lookup, and the message then ends after the colon.
  if (!gPaths[index].isEmpty() && gFso.FolderExists(gPaths[index])) return true;
  MsgBox(QStringLiteral("Cannot Find The ") + what + QStringLiteral(" : ") + gPaths[index],
         vbCritical + vbOKOnly);
  return false;
}

QString percentText(const cProgressBar& bar) {
  if (bar.Max() == bar.Min()) return QStringLiteral("0");
  return Format(bar.Percent(), QStringLiteral("#0"));
}

void paintRow(ListItem* row, VbColorValue color) {
  if (!row) return;
  const QBrush brush(toQColor(color));
  for (int c = 0; c < row->columnCount(); ++c) row->setForeground(c, brush);
}

QString KeepExtensionOf(const QString& text, const QString& extension) {
  QString out = text;
  // Exactly four characters are compared, so the extension must be a dot plus three characters; a
  // longer one never matches and is appended even when already there.
  if (out.right(4).compare(extension, Qt::CaseInsensitive) != 0) {
    if (out.endsWith(QLatin1Char('.'))) out.remove(QLatin1Char('.'));
    out += extension;
  }
  return out;
}

}  // namespace tarvo
