#include "intake/IntakeHelpers.h"

#include <QBrush>

#include "app/cProgressBar.h"
#include "platform/forms/ListView.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

namespace tarvo {

QString errorDescription(const std::exception& e) {
  if (const auto* vb = dynamic_cast<const VbError*>(&e)) return vb->description();
  return QString::fromLocal8Bit(e.what());
}

int errorNumber(const std::exception& e) {
  if (const auto* vb = dynamic_cast<const VbError*>(&e)) return vb->number();
  return 0;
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
  if (out.right(4).compare(extension, Qt::CaseInsensitive) != 0) {
    if (out.endsWith(QLatin1Char('.'))) out.remove(QLatin1Char('.'));
    out += extension;
  }
  return out;
}

}  // namespace tarvo
