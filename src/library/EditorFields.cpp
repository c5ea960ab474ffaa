#include "library/EditorFields.h"

#include <QDate>
#include <QStringList>

namespace tarvo {

void fillYearBox(ComboBox* year) {
  for (int y = QDate::currentDate().year(); y >= 1950; --y) year->AddItem(QString::number(y));
  year->setListIndex(0);
}

void fillMonthBox(ComboBox* month) {
  for (const QString& m :
       QStringLiteral("xxx,Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec").split(u','))
    month->AddItem(m);
  month->setListIndex(0);
}

void showReleaseDate(const QString& line, ComboBox* year, ComboBox* month) {
  const qsizetype dash = line.indexOf(u'-');
  if (dash < 0) {
    year->setText(line);
    month->setText(QStringLiteral("xxx"));
    return;
  }
  year->setText(line.left(dash));
  month->setText(line.mid(dash + 1).section(u'-', 0, 0));
}

}  // namespace tarvo
