// Every form a DJ opens, at its design size on a 96 dpi screen with the default font: each control
// lies inside the client area, its caption fits, siblings do not cover each other, list text reads
// against its background, every column heading shows without scrolling sideways, rows and labels
// show accented capitals whole, and every character shown is in the font that draws it. Panels
// that open over a form leave its controls uncovered, and a window left open lies over no window
// opened after it. Each finding names the form and the control.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "AudioFixtures.h"
#include "CdImageFixture.h"
#include "app/Aboutzel.h"
#include "app/EndProgram.h"
#include "app/FrmMemStat.h"
#include "app/FrmTimer.h"
#include "app/TarvoConfig.h"
#include "app/ToolFormManager.h"
#include "app/ToolForms.h"
#include "app/globals.h"
#include "console/ColourScheme.h"
#include "console/ConsoleServices.h"
#include "console/PflPanel.h"
#include "console/Session.h"
#include "console/frmCons.h"
#include "console_ui/ConsoleBrowser.h"
#include "console_ui/Dialog.h"
#include "datamanager/AlbInfo.h"
#include "datamanager/ArtProf.h"
#include "datamanager/GenInfo.h"
#include "datamanager/InfoCentre.h"
#include "datamanager/frmPrint.h"
#include "datamanager/frmdman.h"
#include "intake/Api.h"
#include "intake/FrmTransfer.h"
#include "intake/frmCDBurner.h"
#include "intake/frmCDview.h"
#include "intake/frmCdPlayer.h"
#include "intake/frmJingEdit.h"
#include "intake/frmMp3.h"
#include "intake/frmUtil.h"
#include "intake/frmVBCDRip.h"
#include "library/ImportSpecial.h"
#include "library/Playedit.h"
#include "library/TrackTable.h"
#include "library/frmdbfed.h"
#include "library/frmfileed.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/VirtualBackend.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/ColumnFit.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/Form.h"
#include "platform/forms/StdControls.h"
#include "platform/fso/TextFile.h"
#include "platform/settings/App.h"
#include "playlists/FrmRequest.h"
#include "playlists/PlaySave.h"
#include "playlists/Spedit.h"
#include "playlists/frmcreatePlist.h"
#include "quiz/frmPopQuiz.h"
#include "support/TempDir.h"

namespace tarvo {
namespace {

// Answers every box as a user closing it would, and keeps the prompts for the report.
class QuietDialogs : public DialogDriver {
 public:
  int msgBox(const MsgBoxRequest& r) override {
    prompts << r.prompt;
    return vbCancel;
  }
  std::optional<QString> inputBox(const InputBoxRequest& r) override {
    prompts << r.prompt;
    return std::nullopt;
  }
  FileDialogAnswer fileDialog(const FileDialogRequest&) override { return {}; }
  std::optional<uint32_t> colorDialog(uint32_t) override { return std::nullopt; }
  std::optional<FontChoice> fontDialog(const FontChoice&) override { return std::nullopt; }
  QStringList prompts;
};

struct FormEntry {
  QString name;
  std::function<Form&()> open;
  std::function<void()> close;
  std::function<void()> registerAsToolForm;  // under its name, as the program's start-up does
};

template <class F>
FormEntry entry(const char* name) {
  return {QString::fromLatin1(name), []() -> Form& { return form<F>(); },
          [] {
            if (isLoaded<F>()) unload(form<F>());
          },
          [name] { registerToolForm<F>(QString::fromLatin1(name)); }};
}

// The console asks before it closes and then ends the program: it is closed here as it closes
// after the exit backup, with the end of the program left out.
void closeConsole() {
  if (!isLoaded<frmCons>()) return;
  setEndProgramHandler([](int) {});
  form<frmCons>().QuitFlag = true;
  unload(form<frmCons>());
  setEndProgramHandler({});
}

// The console and every form the tool-form registry opens.
std::vector<FormEntry> allForms() {
  FormEntry console = entry<frmCons>("frmCons");
  console.close = closeConsole;
  return {console,
          entry<TarvoConfig>("TarvoConfig"),
          entry<FrmMemStat>("FrmMemStat"),
          entry<Aboutzel>("Aboutzel"),
          entry<FrmTimer>("FrmTimer"),
          entry<frmMp3>("frmMp3"),
          entry<frmCDBurner>("frmCDBurner"),
          entry<frmCdPlayer>("frmCdPlayer"),
          entry<frmVBCDRip>("frmVBCDRip"),
          entry<Playedit>("Playedit"),
          entry<frmfileed>("frmfileed"),
          entry<frmdbfed>("frmdbfed"),
          entry<ImportSpecial>("ImportSpecial"),
          entry<frmdman>("frmdman"),
          entry<GenInfo>("GenInfo"),
          entry<ArtProf>("ArtProf"),
          entry<AlbInfo>("AlbInfo"),
          entry<InfoCentre>("InfoCentre"),
          entry<frmPrint>("frmPrint"),
          entry<frmCDview>("frmCDview"),
          entry<FrmTransfer>("FrmTransfer"),
          entry<frmJingEdit>("frmJingEdit"),
          entry<frmUtil>("frmUtil"),
          entry<Dialog>("Dialog"),
          entry<PlaySave>("PlaySave"),
          entry<FrmRequest>("FrmRequest"),
          entry<frmcreatePlist>("frmcreatePlist"),
          entry<Session>("Session"),
          entry<Spedit>("Spedit"),
          entry<frmPopQuiz>("frmPopQuiz")};
}

// A control of the program (Qt's own inner widgets have no name or a "qt_" one).
bool isControl(const QWidget* w) {
  const QString n = w->objectName();
  return !n.isEmpty() && !n.startsWith(QLatin1String("qt_")) && n != QLatin1String("MenuBar");
}

QString pathOf(const QWidget* w, const QWidget* form) {
  QStringList parts;
  for (const QWidget* p = w; p && p != form; p = p->parentWidget())
    if (isControl(p)) parts.prepend(p->objectName());
  return parts.join(QLatin1Char('.'));
}

double luminance(const QColor& c) {
  auto lin = [](double v) {
    v /= 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(c.red()) + 0.7152 * lin(c.green()) + 0.0722 * lin(c.blue());
}

double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Shapes and lines: drawn behind or across the controls they frame.
bool isFrameName(const QString& n) {
  return n.startsWith(QLatin1String("Shape")) || n.startsWith(QLatin1String("Shp")) ||
         n.startsWith(QLatin1String("Line"));
}

// Sibling pairs the forms lay one over the other on purpose: a panel over the panel it replaces,
// a caption drawn on a picture, a frame's caption over its border.
bool overlapAllowed(const QString& form, const QString& a, const QString& b) {
  // Shapes and lines are drawn behind or across the controls they frame.
  if (isFrameName(a) || isFrameName(b)) return true;
  // The cross-fader's pan slider lies on the fader strip it moves along.
  static const std::set<QString> pairs = {QStringLiteral("frmCons:SldCrossPan+Picture5")};
  return pairs.count(form + u':' + a + u'+' + b) || pairs.count(form + u':' + b + u'+' + a);
}

// The captions that the forms end in an ellipsis on purpose, or whose controls scroll.
bool clippingAllowed(const QString& form, const QString& control) {
  static const std::set<QString> names = {};
  return names.count(form + u':' + control) > 0;
}

// Text boxes whose first line is read at a glance and must not wrap.
bool firstLineWhole(const QString& form, const QString& control) {
  static const std::set<QString> names = {QStringLiteral("frmCons:Text16"),
                                          QStringLiteral("frmCons:Text17")};
  return names.count(form + u':' + control) > 0;
}

// Lists with a column of library dates ("YYYY-mmm"): the column index, -1 for none.
int dateColumn(const QString& form, const QString& list) {
  static const std::map<QString, int> columns = {{QStringLiteral("frmCons:ListView2"), 2},
                                                 {QStringLiteral("frmCDview:ListView1"), 2},
                                                 {QStringLiteral("frmCons:ListView1"), 1}};
  const auto it = columns.find(form + u':' + list);
  return it == columns.end() ? -1 : it->second;
}

// The smallest font, in pixels, a caption is read in (7 points at 96 dpi).
constexpr int kSmallestPixels = 9;

// Upper-case letters with accents, the tallest letters of library names ("BJ\u00D6RK",
// "DJ \u00D6TZI", "\u00C5SA", "\u00C9DITH PIAF").
const QString kAccentedCapitals = QStringLiteral("\u00C5\u00C9\u00D6\u00DC\u00D1");

// The accented capital that reaches highest in the font.
QString tallestAccentedCapital(const QFont& font) {
  const QFontMetrics fm(font);
  QChar tallest = kAccentedCapitals.front();
  for (const QChar c : kAccentedCapitals)
    if (fm.tightBoundingRect(c).top() < fm.tightBoundingRect(tallest).top()) tallest = c;
  return tallest;
}

bool isInk(QRgb pixel, QRgb background) {
  return std::abs(qRed(pixel) - qRed(background)) + std::abs(qGreen(pixel) - qGreen(background)) +
             std::abs(qBlue(pixel) - qBlue(background)) >
         96;
}

// How many pixel rows of `area` hold ink (pixels unlike the background).
int inkRows(const QImage& image, const QRect& area, QRgb background) {
  int rows = 0;
  const QRect a = area.intersected(image.rect());
  for (int y = a.top(); y <= a.bottom(); ++y)
    for (int x = a.left(); x <= a.right(); ++x)
      if (isInk(image.pixel(x, y), background)) {
        ++rows;
        break;
      }
  return rows;
}

// The pixel rows of ink the text has when drawn whole, with room all round, in the font and
// colours given.
int wholeInkRows(const QFont& font, const QString& text, QRgb pen, QRgb background) {
  const QFontMetrics fm(font);
  QImage image(fm.horizontalAdvance(text) + 20, 4 * fm.height(), QImage::Format_RGB32);
  image.fill(background);
  QPainter p(&image);
  p.setFont(font);
  p.setPen(QColor(pen));
  p.drawText(QPoint(10, 2 * fm.height()), text);
  p.end();
  return inkRows(image, image.rect(), background);
}

// The pixel rows a text inks in a label, and the rows it inks when drawn whole.
struct LabelInk {
  int shown = 0;
  int whole = 0;
};

// Draws the text in the label (its own text is taken out and put back) and compares what the
// label's parent shows, drawn and grabbed, with the label left empty.
LabelInk labelInk(QLabel* l, const QString& text) {
  QWidget* host = l->parentWidget();
  const QRect area = l->geometry();
  const QString own = l->text();
  l->setText(QString());
  const QImage empty = host->grab(area).toImage();
  l->setText(text);
  const QImage shown = host->grab(area).toImage();
  l->setText(own);
  LabelInk ink;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (isInk(shown.pixel(x, y), empty.pixel(x, y))) {
        ++ink.shown;
        break;
      }
  const QRgb background = empty.pixel(empty.width() / 2, empty.height() / 2);
  const QRgb pen = l->palette().color(l->foregroundRole()).rgb();
  ink.whole = wholeInkRows(l->font(), text, pen, background);
  return ink;
}

// The width a list shows its columns in without scrolling sideways: beside the vertical scroll
// bar, which rows bring when they fill the list.
int visibleWidth(const QAbstractScrollArea* list) {
  const int bar = list->verticalScrollBar()->isVisible() ||
                          list->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                      ? 0
                      : list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
  return list->viewport()->width() - bar;
}

QRect rectIn(const QWidget* w, const QWidget* ancestor) {
  return QRect(w->mapTo(ancestor, QPoint(0, 0)), w->size());
}

// A control's named controls that show (a panel's controls, not Qt's own inner widgets).
QList<QWidget*> shownControls(const QWidget* w, const QWidget* form) {
  QList<QWidget*> out;
  for (QObject* o : w->children())
    if (auto* c = qobject_cast<QWidget*>(o);
        c && !c->isWindow() && isControl(c) && c->isVisibleTo(form))
      out << c;
  return out;
}

class LayoutWalk {
 public:
  LayoutWalk(const QString& formName, Form& f) : name_(formName), form_(f) {}

  QStringList findings;

  // A panel shown over the form leaves every other control that stays visible uncovered:
  // captions, buttons, boxes, pictures and the headings of lists. It may lie over frames and over
  // the rows of a list, which scroll.
  void checkCovering(QWidget* panel) {
    const QRect over = rectIn(panel, &form_);
    auto report = [&](const QWidget* under, const QString& what) {
      const QRect r = rectIn(under, &form_).intersected(over);
      if (r.width() > 2 && r.height() > 2)
        add(panel, QStringLiteral("covers %1 by %2 x %3").arg(what).arg(r.width()).arg(r.height()));
    };
    std::function<void(QWidget*)> look = [&](QWidget* parent) {
      for (QWidget* w : shownControls(parent, &form_)) {
        if (w == panel || isFrameName(w->objectName())) continue;
        if (w->isAncestorOf(panel)) {
          look(w);
          continue;
        }
        if (!rectIn(w, &form_).intersects(over)) continue;
        if (auto* list = qobject_cast<QAbstractItemView*>(w)) {
          QHeaderView* h = nullptr;
          if (auto* t = qobject_cast<QTreeView*>(w)) h = t->header();
          if (auto* t = qobject_cast<QTableView*>(w)) h = t->horizontalHeader();
          if (h && h->isVisible())
            report(h, QStringLiteral("the column headings of ") + pathOf(list, &form_));
          continue;
        }
        if (!shownControls(w, &form_).isEmpty()) {  // a panel: its controls count
          look(w);
          continue;
        }
        report(w, pathOf(w, &form_));
      }
    };
    look(&form_);
  }

  void walk(QWidget* parent) {
    QList<QWidget*> kids;
    for (QObject* o : parent->children()) {
      auto* w = qobject_cast<QWidget*>(o);
      if (!w || w->isWindow() || !w->isVisibleTo(&form_)) continue;
      if (!isControl(w)) continue;
      kids << w;
    }
    for (QWidget* w : kids) {
      checkInside(w, parent);
      checkText(w);
      checkList(w);
      checkGlyphs(w);
      if (auto* l = qobject_cast<QLabel*>(w)) checkAccentLabel(l);
      walk(w);
    }
    for (int i = 0; i < kids.size(); ++i)
      for (int j = i + 1; j < kids.size(); ++j) {
        const QRect r = kids[i]->geometry().intersected(kids[j]->geometry());
        if (r.width() > 4 && r.height() > 4 &&
            !overlapAllowed(name_, kids[i]->objectName(), kids[j]->objectName()))
          add(kids[i], QStringLiteral("overlaps %1 by %2 x %3")
                           .arg(pathOf(kids[j], &form_))
                           .arg(r.width())
                           .arg(r.height()));
      }
  }

 private:
  void add(const QWidget* w, const QString& what) {
    findings << name_ + u'.' + pathOf(w, &form_) + QStringLiteral(": ") + what;
  }

  void checkInside(QWidget* w, QWidget* parent) {
    QRect area = parent->rect();
    if (parent == &form_) {
      const int bar = form_.property(kMenuBarHeightProperty).toInt();
      area.setTop(bar);
    }
    if (!area.contains(w->geometry()))
      add(w, QStringLiteral("lies outside its container (%1,%2 %3x%4 in %5x%6 from top %7)")
                 .arg(w->x())
                 .arg(w->y())
                 .arg(w->width())
                 .arg(w->height())
                 .arg(area.width())
                 .arg(area.bottom() + 1)
                 .arg(area.top()));
  }

  void checkText(QWidget* w) {
    if (clippingAllowed(name_, w->objectName())) return;
    // A text narrowed or shrunk to fit stays large enough to read from a step away.
    if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty()) {
      const QFontInfo info(w->font());
      if (info.pixelSize() < kSmallestPixels)
        add(w, QStringLiteral("text \"%1\" is %2 px high, less than %3")
                   .arg(l->text().left(30))
                   .arg(info.pixelSize())
                   .arg(kSmallestPixels));
    }
    if (auto* t = qobject_cast<TextBox*>(w)) {
      if (!t->MultiLine() || t->Text().isEmpty() || !firstLineWhole(name_, w->objectName())) return;
      QPlainTextEdit* edit = t->plainTextEdit();
      const QTextBlock first = edit->document()->firstBlock();
      edit->document()->documentLayout()->blockBoundingRect(first);  // lays the block out
      const int lines = first.layout() ? first.layout()->lineCount() : 0;
      if (lines != 1)
        add(w, QStringLiteral("first line \"%1\" takes %2 lines of %3 px (scroll bar %4)")
                   .arg(first.text())
                   .arg(lines)
                   .arg(edit->viewport()->width())
                   .arg(edit->verticalScrollBar()->isVisible() ? "shown" : "hidden"));
      return;
    }
    const QFontMetrics fm(w->font());
    if (auto* l = qobject_cast<QLabel*>(w)) {
      const QString text = l->text();
      if (text.isEmpty() || l->textFormat() == Qt::RichText || !l->pixmap().isNull()) return;
      const QRect c = l->contentsRect();
      if (l->wordWrap()) {
        const int h = l->heightForWidth(l->width());
        if (h > l->height() + 1)
          add(w, QStringLiteral("text needs %1 px high, has %2").arg(h).arg(l->height()));
        return;
      }
      const QStringList lines = text.split(u'\n');
      int width = 0;
      for (const QString& line : lines) width = std::max(width, fm.horizontalAdvance(line));
      const int height = fm.height() * int(lines.size());
      if (width > c.width() + 1 || height > c.height() + 2)
        add(w, QStringLiteral("caption \"%1\" needs %2 x %3 px, has %4 x %5")
                   .arg(text.left(40))
                   .arg(width)
                   .arg(height)
                   .arg(c.width())
                   .arg(c.height()));
      return;
    }
    auto* b = qobject_cast<QAbstractButton*>(w);
    if (!b || b->text().isEmpty()) return;
    QString text = b->text();
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    int need = 0;
    int widest = 0;
    for (const QString& line : text.split(u'\n'))
      widest = std::max(widest, fm.horizontalAdvance(line));
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
      const bool check = qobject_cast<QCheckBox*>(w) != nullptr;
      need = w->style()->pixelMetric(check ? QStyle::PM_IndicatorWidth
                                           : QStyle::PM_ExclusiveIndicatorWidth) +
             w->style()->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing
                                           : QStyle::PM_RadioButtonLabelSpacing) +
             widest;
    } else {
      need = widest + 4;
    }
    const int lines = int(text.count(u'\n')) + 1;
    if (need > w->width() || fm.height() * lines > w->height() + 2)
      add(w, QStringLiteral("caption \"%1\" needs %2 x %3 px, has %4 x %5")
                 .arg(text.left(40))
                 .arg(need)
                 .arg(fm.height() * lines)
                 .arg(w->width())
                 .arg(w->height()));
  }

  void checkHeader(QAbstractScrollArea* w, QHeaderView* h,
                   const std::function<QString(int)>& title) {
    if (!h || h->isHidden()) return;
    const QFontMetrics fm(h->font());
    const int pad = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    const int shown = visibleWidth(w);
    for (int i = 0; i < h->count(); ++i) {
      if (h->isSectionHidden(i) || h->sectionSize(i) == 0) continue;
      const QString t = title(i);
      if (t.isEmpty()) continue;
      const int need = fm.horizontalAdvance(t) + pad;
      if (need > h->sectionSize(i))
        add(w, QStringLiteral("column \"%1\" needs %2 px, has %3")
                   .arg(t)
                   .arg(need)
                   .arg(h->sectionSize(i)));
      // Every heading reads whole without scrolling the list sideways.
      const int end = h->sectionPosition(i) + std::min(need, h->sectionSize(i));
      if (end > shown)
        add(w, QStringLiteral("column \"%1\" ends at %2 px, past the %3 px the list shows")
                   .arg(t)
                   .arg(end)
                   .arg(shown));
    }
  }

  // A row is as high as the accented capitals of its font: their top pixels are drawn inside it.
  // A row with them is added for the look and taken out again.
  void checkAccentRows(QAbstractItemView* v) {
    const QSignalBlocker quiet(v);
    QModelIndex index;
    std::function<void()> takeOut;
    int column = 0;
    if (auto* t = qobject_cast<QTreeWidget*>(v)) {
      for (int i = 0; i < t->columnCount(); ++i)
        if (!t->isColumnHidden(i) && t->columnWidth(i) > t->columnWidth(column)) column = i;
      auto* item = new QTreeWidgetItem;
      item->setText(column, kAccentedCapitals);
      t->insertTopLevelItem(0, item);
      index = t->indexFromItem(item, column);
      takeOut = [t, item] { delete t->takeTopLevelItem(t->indexOfTopLevelItem(item)); };
    } else if (auto* t = qobject_cast<QTableWidget*>(v)) {
      if (t->columnCount() == 0) return;
      for (int i = 0; i < t->columnCount(); ++i)
        if (!t->isColumnHidden(i) && t->columnWidth(i) > t->columnWidth(column)) column = i;
      t->insertRow(0);
      t->setItem(0, column, new QTableWidgetItem(kAccentedCapitals));
      index = t->model()->index(0, column);
      takeOut = [t] { t->removeRow(0); };
    } else if (auto* l = qobject_cast<QListWidget*>(v)) {
      auto* item = new QListWidgetItem(kAccentedCapitals);
      l->insertItem(0, item);
      index = l->indexFromItem(item);
      takeOut = [l, item] { delete l->takeItem(l->row(item)); };
    } else {
      return;
    }
    v->scrollTo(index, QAbstractItemView::PositionAtTop);
    DoEvents();
    const QRect cell = v->visualRect(index);
    const QImage shot = v->viewport()->grab().toImage();
    const QFontMetrics fm(v->font());
    const int textWidth = fm.horizontalAdvance(kAccentedCapitals);
    const QRect text(cell.left(), cell.top(), std::min(cell.width() - 4, textWidth + 12),
                     cell.height() - 1);  // the grid line of a table under the cell left out
    if (cell.isValid() && text.width() > textWidth) {
      const QRgb background =
          shot.pixel(std::min(cell.right() - 2, text.right() + 2), cell.center().y());
      const QRgb pen = v->palette().color(QPalette::Text).rgb();
      const int whole = wholeInkRows(v->font(), kAccentedCapitals, pen, background);
      const int shown = inkRows(shot, text, background);
      if (shown < whole)
        add(v, QStringLiteral("a row %1 px high shows %2 of the %3 px of \"%4\"")
                   .arg(cell.height())
                   .arg(shown)
                   .arg(whole)
                   .arg(kAccentedCapitals));
    }
    takeOut();
  }

  // A label shows the tallest accented capital of its font whole.
  void checkAccentLabel(QLabel* l) {
    if (l->textFormat() == Qt::RichText || !l->pixmap().isNull()) return;
    const QString letter = tallestAccentedCapital(l->font());
    if (QFontMetrics(l->font()).horizontalAdvance(letter) > l->contentsRect().width()) return;
    const LabelInk ink = labelInk(l, letter);
    if (ink.shown < ink.whole)
      add(l, QStringLiteral("a label %1 px high shows %2 of the %3 px of \"%4\"")
                 .arg(l->height())
                 .arg(ink.shown)
                 .arg(ink.whole)
                 .arg(letter));
  }

  void checkColours(QWidget* w, const QColor& fg, const QColor& bg, const QString& row) {
    const double c = contrast(fg, bg);
    if (c < 4.5)
      add(w, QStringLiteral("row \"%1\": text %2 on %3 has contrast %4")
                 .arg(row.left(30), fg.name(), bg.name())
                 .arg(c, 0, 'f', 2));
  }

  void checkList(QWidget* w) {
    if (auto* v = qobject_cast<QAbstractItemView*>(w)) checkAccentRows(v);
    if (!w->isEnabled()) return;  // a disabled list is greyed out on purpose
    if (auto* t = qobject_cast<QTreeWidget*>(w)) {
      checkHeader(t, t->header(), [t](int i) { return t->headerItem()->text(i); });
      if (const int c = dateColumn(name_, w->objectName()); c >= 0) {
        const QFontMetrics fm(t->font());
        const int margin =
            2 * (t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1);
        for (const QString& date : libraryDateSamples())
          if (fm.horizontalAdvance(date) + margin > t->header()->sectionSize(c)) {
            add(w, QStringLiteral("date \"%1\" needs %2 px, its column has %3")
                       .arg(date)
                       .arg(fm.horizontalAdvance(date) + margin)
                       .arg(t->header()->sectionSize(c)));
            break;
          }
      }
      const QColor base = t->palette().color(QPalette::Base);
      const QColor text = t->palette().color(QPalette::Text);
      checkColours(w, text, base, QStringLiteral("(list text)"));
      for (int i = 0; i < t->topLevelItemCount(); ++i) {
        QTreeWidgetItem* it = t->topLevelItem(i);
        const QVariant fg = it->data(0, Qt::ForegroundRole);
        const QVariant bg = it->data(0, Qt::BackgroundRole);
        if (fg.isValid() && bg.isValid()) continue;  // both fixed by the form
        checkColours(w, fg.isValid() ? fg.value<QBrush>().color() : text,
                     bg.isValid() ? bg.value<QBrush>().color() : base, it->text(0));
      }
    } else if (auto* t = qobject_cast<QTableWidget*>(w)) {
      checkHeader(t, t->horizontalHeader(), [t](int i) {
        QTableWidgetItem* it = t->horizontalHeaderItem(i);
        return it ? it->text() : QString();
      });
      checkColours(w, t->palette().color(QPalette::Text), t->palette().color(QPalette::Base),
                   QStringLiteral("(list text)"));
    } else if (auto* l = qobject_cast<QListWidget*>(w)) {
      const QColor base = l->palette().color(QPalette::Base);
      const QColor text = l->palette().color(QPalette::Text);
      checkColours(w, text, base, QStringLiteral("(list text)"));
      for (int i = 0; i < l->count(); ++i) {
        const QVariant fg = l->item(i)->data(Qt::ForegroundRole);
        const QVariant bg = l->item(i)->data(Qt::BackgroundRole);
        if (fg.isValid() && bg.isValid()) continue;
        checkColours(w, fg.isValid() ? fg.value<QBrush>().color() : text,
                     bg.isValid() ? bg.value<QBrush>().color() : base, l->item(i)->text());
      }
    }
  }

  void checkGlyphs(QWidget* w) {
    QString text;
    if (auto* l = qobject_cast<QLabel*>(w))
      text = l->text();
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
      text = b->text();
    else if (auto* g = qobject_cast<QGroupBox*>(w))
      text = g->title();
    if (text.isEmpty()) return;
    const QFontMetrics fm(w->font());
    for (const char32_t c : text.toUcs4()) {
      if (c < 0x80 || c == 0xFEFF) continue;
      if (!fm.inFontUcs4(c))
        add(w, QStringLiteral("U+%1 is not in the font %2")
                   .arg(uint(c), 4, 16, QLatin1Char('0'))
                   .arg(QFontInfo(w->font()).family()));
    }
  }

  QString name_;
  Form& form_;
};

// The places a panel opens at, each with the way the program opens it there (the file a PFL
// panel listens to given); none: the panel shows where the form keeps it.
using Opening = std::pair<QString, std::function<void(Form&, const QString& sound)>>;

// A panel the form shows only later (hidden at design), or the whole form (no panel), with texts
// as it shows them.
struct Overlay {
  QString form, panel;
  std::vector<std::pair<QString, QString>> texts;  // label or text box name, text
  std::vector<Opening> openings;
};

// A deck's information as a load builds it for the widest first line a library gives, with the
// comments and request lines that bring the box's scroll bar.
QString deckInformation() {
  QString text = frmCons::DeckInfoHead(QStringLiteral("2007-Dec"), QStringLiteral("100"),
                                       QStringLiteral("128.5"), 59 * 60 + 59) +
                 u'\n';
  text += QStringLiteral(
      "Genres  : Dance: Pop: Party\nArtists   : Some Artist\n"
      "Albums  : Greatest Hits\n\n");
  for (int i = 1; i <= 8; ++i) text += QStringLiteral("Comment line %1\n").arg(i);
  return text;
}

// The PFL panel opened on a source as its PFL button opens it.
Opening pflFrom(const char* place, int source) {
  return {QString::fromLatin1(place), [source](Form& f, const QString& sound) {
            auto& console = static_cast<frmCons&>(f);
            console.Pfl->PflSource = source;
            console.Pfl->OpPFL(sound);
          }};
}

std::vector<Overlay> overlays() {
  return {
      // The PFL panel with the longest duration and position it shows, where it opens for each
      // of its sources.
      {"frmCons",
       "Picture4",
       {{"Label40(0)", PflPanel::widestSecondsText()},
        {"Label40(1)", PflPanel::widestSecondsText()},
        {"Label40(2)", "Artist - Title"}},
       {pflFrom("deck 1", PflPanel::kDeck1), pflFrom("deck 2", PflPanel::kDeck2),
        pflFrom("sound bites", PflPanel::kBites)}},
      // Both decks loaded.
      {"frmCons", "", {{"Text16", deckInformation()}, {"Text17", deckInformation()}}, {}},
      // The library manager's tap instructions of the BPM counter.
      {"frmdman",
       "Picture3",
       {{"Label15",
         "Please Tap the Space Bar In Time With The Music.\n\n"
         "BPM Counting Starts With The First Tap Of The Space Bar !"}},
       {}},
  };
}

QStringList walkOverlay(const QString& name, Form& f, const Overlay& o, const QString& sound) {
  QWidget* panel = o.panel.isEmpty() ? &f : f.findChild<QWidget*>(o.panel);
  if (!panel) return {name + u'.' + o.panel + QStringLiteral(": no such panel")};
  std::vector<Opening> openings = o.openings;
  if (openings.empty())
    openings.push_back({o.panel, [panel](Form&, const QString&) {
                          panel->show();
                          panel->raise();
                        }});
  QStringList findings;
  for (size_t k = 0; k < openings.size(); ++k) {
    if (panel != &f) openings[k].second(f, sound);
    if (panel != &f && !panel->isVisible()) {
      findings << name + u'.' + o.panel + QStringLiteral(" did not open from ") + openings[k].first;
      continue;
    }
    for (const auto& [control, text] : o.texts) {
      if (auto* l = panel->findChild<QLabel*>(control))
        l->setText(text);
      else if (auto* t = panel->findChild<TextBox*>(control))
        t->setText(text);
      else if (k == 0)
        findings << name + u'.' + control + QStringLiteral(": no such control");
    }
    DoEvents();
    const QString shots = qEnvironmentVariable("TARVO_LAYOUT_SHOTS");
    if (!shots.isEmpty())
      f.grab().save(shots + u'/' + name + u'-' +
                    (o.panel.isEmpty() ? o.texts.front().first : o.panel) +
                    (openings.size() > 1 ? u'-' + QString::number(k + 1) : QString()) +
                    QStringLiteral(".png"));
    LayoutWalk walk(name, f);
    if (k == 0) walk.walk(panel);  // its own controls are the same wherever it opens
    if (panel != &f) walk.checkCovering(panel);
    for (const QString& finding : walk.findings)
      findings << (openings.size() > 1
                       ? finding + QStringLiteral(" (opened from ") + openings[k].first + u')'
                       : finding);
    if (panel != &f) panel->hide();
  }
  return findings;
}

// The named controls of a form that show and hold no other (the buttons, boxes, lists and
// captions a DJ sees).
QList<QWidget*> shownLeafControls(QWidget* form) {
  QList<QWidget*> out;
  std::function<void(QWidget*)> look = [&](QWidget* parent) {
    for (QWidget* w : shownControls(parent, form)) {
      if (isFrameName(w->objectName())) continue;
      const QList<QWidget*> inner = shownControls(w, form);
      if (inner.isEmpty() || qobject_cast<QAbstractItemView*>(w))
        out << w;
      else
        look(w);
    }
  };
  look(form);
  return out;
}

// The program's other windows that lie over the form's controls. A window the form was opened
// over waits disabled under it; every other shown window may come up over it, and without a
// window manager one that brings itself to the front does.
QStringList windowsOver(Form& f) {
  QStringList out;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == &f || !w->isVisible() || !w->isEnabled() || w->windowType() == Qt::Popup ||
        w->windowType() == Qt::ToolTip)
      continue;
    QStringList covered;
    for (QWidget* c : shownLeafControls(&f))
      if (QRect(c->mapToGlobal(QPoint(0, 0)), c->size()).intersects(w->frameGeometry()))
        covered << pathOf(c, &f);
    if (!covered.isEmpty())
      out << f.objectName() + QStringLiteral(": ") + covered.join(QStringLiteral(", ")) +
                 QStringLiteral(" under ") + w->objectName();
  }
  return out;
}

// The console's CD drives: the drive scan and the CD audio commands of the CD module.
class ImageCdDrives : public CdDrives {
 public:
  QString driveStatus() override { return GetCdDriveStatus(); }
  void closeAllDevices() override { CloseAllMciDevices(); }
};

class FormLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = std::make_shared<VirtualBackend>(QStringList{"Main", "PFL"}, 44100, 512);
    AudioEngine::instance().setBackend(backend_);
    saved_ = &dialogDriver();
    setDialogDriver(&dialogs_);
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"})
      qputenv(v, QString::fromStdString(dir_.file(v)).toUtf8());
    for (int i = 1; i <= 8; ++i) {
      gPaths[size_t(i)] = QString::fromStdString(dir_.file("data")) + u'/' + QString::number(i);
      QDir().mkpath(gPaths[size_t(i)]);
    }
    gAudioWarningFile.clear();
    // A PFL device beside the main output, and a file to listen to.
    gPflEnabled = true;
    gPflDeviceName = QStringLiteral("PFL");
    sound_ = QString::fromStdString(dir_.file("listen.wav"));
    test::writeToneWav(sound_, 44100);
    // An audio CD in the one drive the CD forms see.
    setSystemCdDrivesListed(false);
    resetImageTrays();
    QDir().mkpath(App::Path());
    const test::CdImage disc = test::writeCdImage(App::Path(), QStringLiteral("disc"),
                                                  {test::ImageTrack{150, 440.0}, {150, 660.0}});
    test::writeCdripIni(App::Path() + QStringLiteral("/cdrip.ini"), {disc.cue});
    // The console as the program builds it: with its library browser, colour scheme and drives.
    savedServices_ = installedConsoleServices();
    ConsoleServices services = savedServices_;
    services.extensions = &browser_;
    services.colourScheme = &scheme_;
    services.cdDrives = &drives_;
    installConsoleServices(services);
  }
  void TearDown() override {
    installConsoleServices(savedServices_);
    CloseAllMciDevices();
    setSystemCdDrivesListed(true);
    resetImageTrays();
    gCdDoorOpen = false;
    gPflEnabled = false;
    gPflDeviceName.clear();
    gDmanAccess = false;
    setDialogDriver(saved_ == &dialogDriver() ? nullptr : saved_);
    AudioEngine::instance().setBackend(nullptr);
    for (auto& p : gPaths) p.clear();
  }

  std::shared_ptr<VirtualBackend> backend_;
  LibraryBrowserLink browser_;
  ConsoleColourScheme scheme_;
  ImageCdDrives drives_;
  ConsoleServices savedServices_;
  QuietDialogs dialogs_;
  DialogDriver* saved_ = nullptr;
  test::TempDir dir_;
  QString sound_;
};

TEST_F(FormLayoutTest, EveryFormShowsEveryControlWholeAndReadable) {
  ASSERT_EQ(QApplication::primaryScreen()->logicalDotsPerInchY(), 96);
  QStringList all;
  for (const FormEntry& e : allForms()) {
    QPointer<Form> f = &e.open();
    f->show();
    DoEvents();
    // A form that closes itself at once (no disc recorder for the burner, no track for an
    // information form) has nothing to show.
    if (f && f->isVisible()) {
      // Looked at as it takes input (the console, for one, waits disabled for its library).
      f->setEnabled(true);
      DoEvents();
      // For a look by eye: TARVO_LAYOUT_SHOTS names a folder that gets a picture of each form.
      const QString shots = qEnvironmentVariable("TARVO_LAYOUT_SHOTS");
      if (!shots.isEmpty()) f->grab().save(shots + u'/' + e.name + QStringLiteral(".png"));
      LayoutWalk walk(e.name, *f);
      walk.walk(f);
      all << walk.findings;
      // Panels that show over the form later, with the texts they show then.
      for (const Overlay& o : overlays())
        if (o.form == e.name) all << walkOverlay(e.name, *f, o, sound_);
    }
    e.close();
    flushDeferredDeletes();
  }
  EXPECT_TRUE(all.isEmpty()) << all.size() << " findings:\n"
                             << all.join(QLatin1Char('\n')).toStdString();
}

// The console's tool form stays loaded while the library manager is open (the console minimises
// it), and the CD player stays so when the library manager opens the ripper; neither lies over the
// form opened after it.
TEST_F(FormLayoutTest, AFormLeftOpenLiesOverNoFormOpenedAfterIt) {
  for (const FormEntry& e : allForms()) e.registerAsToolForm();
  gDmanAccess = true;
  QStringList all;
  // The tool forms the console leaves itself enabled beside.
  for (const char* tool : {"frmCdPlayer", "FrmTimer", "frmUtil", "FrmMemStat", "Dialog",
                           "frmVBCDRip", "Session", "PlaySave", "InfoCentre"}) {
    frmCons& console = form<frmCons>();
    console.Show();
    DoEvents();
    // As after its library load.
    gLibraryChanged = false;
    console.setEnabled(true);
    const QString name = QString::fromLatin1(tool);
    if (name == kCdPlayerForm) {
      QTest::mouseClick(console.Command8, Qt::LeftButton);
    } else {
      gRequestedToolForm = name;
      ShowToolForm();
    }
    DoEvents();
    Form* shown = loadedToolForm(name);
    if (!shown || !shown->isVisible()) {
      all << name + QStringLiteral(" did not open");
    } else {
      console.mnuDman->trigger();
      DoEvents();
      auto* manager = static_cast<frmdman*>(loadedToolForm(QStringLiteral("frmdman")));
      if (!manager || !manager->isVisible()) {
        all << QStringLiteral("the library manager did not open over ") + name;
      } else {
        all << windowsOver(*manager);
        if (name == kCdPlayerForm) {
          QTest::mouseClick(manager->Command4, Qt::LeftButton);
          DoEvents();
          if (Form* ripper = loadedToolForm(kRipperForm); ripper && ripper->isVisible())
            all << windowsOver(*ripper);
          else
            all << QStringLiteral("the ripper did not open from the library manager");
        }
      }
    }
    for (const QString& open : {kRipperForm, QStringLiteral("frmdman"), name})
      if (Form* f = loadedToolForm(open)) unload(*f);
    closeConsole();
    flushDeferredDeletes();
  }
  EXPECT_TRUE(all.isEmpty()) << all.join(QLatin1Char('\n')).toStdString();
}

// A library whose names carry accented capitals, loaded by the console's own library load and
// shown as a DJ shows it: a genre, an artist and an album picked in the browser lists (their
// headings and the tracks panel's selection caption), the track queued and loaded into deck 1
// (its title), its details popup opened, and the browser's busy panel shown with the names.
// Every label that shows a name then shows it whole: the rows of pixels it inks, drawn and
// grabbed, are those the same text inks drawn with room all round.
TEST_F(FormLayoutTest, NamesOfTheLibraryShowWholeInEveryLabelOfTheConsole) {
  struct Track {
    const char* name;
    const char* artist;
    const char* album;
  };
  const Track tracks[] = {{"Björk - Jóga", "Björk", "Homogénic"},
                          {"DJ Ötzi - Ánton Aus Tirol", "DJ Ötzi", "Ötzi Hits"}};
  auto u = [](const char* text) { return QString::fromUtf8(text); };
  for (const char* n : {"~ALL CATEGORIES", "Électro"}) QDir(gPaths[5]).mkdir(u(n));
  QDir(gPaths[6]).mkdir(u("~ALL ARTISTS"));
  QDir(gPaths[7]).mkdir(u("~ALL ALBUMS"));
  for (const Track& t : tracks) {
    QDir(gPaths[6]).mkdir(u(t.artist));
    QDir(gPaths[7]).mkdir(u(t.album));
    ASSERT_TRUE(QFile::copy(sound_, gPaths[3] + u'/' + u(t.name) + QStringLiteral(".wav")));
    WriteLines(gPaths[4] + u'/' + u(t.name) + QStringLiteral(".tvf"),
               {u("~ALL CATEGORIES,Électro"), u("~ALL ARTISTS,") + u(t.artist),
                u("~ALL ALBUMS,") + u(t.album), "1998-Sep", "81", "3", "1,2,2", "10,4", "25,25",
                "1", "0", "", "1", "a comment"});
  }
  // The console loads the library as it opens, then hands back to the DJ.
  gLibraryChanged = true;
  frmCons& console = form<frmCons>();
  console.show();
  DoEvents();
  ASSERT_EQ(trackCount(), 2);
  console.setEnabled(true);
  console.Form_Activate();
  DoEvents();

  auto clickRow = [](QListWidget* list, const QString& text) {
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(found[0]).center());
    DoEvents();
  };
  auto find = [&console](const char* name) {
    return console.findChild<QWidget*>(QString::fromLatin1(name));
  };
  clickRow(console.findChild<QListWidget*>("Lstcatname"), u("ÉLECTRO"));
  clickRow(console.findChild<QListWidget*>("Lstartname"), u("DJ ÖTZI"));
  clickRow(console.findChild<QListWidget*>("Lstalbname"), u("ÖTZI HITS"));
  auto* trackList = console.findChild<ListView*>("ListView1");
  ASSERT_EQ(trackList->ListItems().Count(), 1);
  const QPoint row = trackList->visualItemRect(trackList->topLevelItem(0)).center();
  QTest::mouseClick(trackList->viewport(), Qt::LeftButton, {}, row);
  QTest::mouseClick(find("Command31"), Qt::LeftButton);  // Add To Queue
  QTest::mouseClick(console.CmdLoad2, Qt::LeftButton);
  DoEvents();
  QTest::mouseClick(trackList->viewport(), Qt::RightButton, {}, row);  // the details popup
  DoEvents();
  console.Picture2->show();  // the busy panel, with the names of the last fill
  console.Picture2->raise();
  DoEvents();

  QStringList findings, checked;
  for (QLabel* l : console.findChildren<QLabel*>()) {
    if (!l->isVisibleTo(&console) ||
        !l->text().contains(QRegularExpression(QStringLiteral("[\u00C0-\u017F]"))))
      continue;
    // The text as far as the label is wide (a label cuts off what does not fit).
    const QFontMetrics fm(l->font());
    QString text = l->text().section(u'\n', 0, 0);
    while (text.size() > 1 && fm.horizontalAdvance(text) > l->contentsRect().width()) text.chop(1);
    const LabelInk ink = labelInk(l, text);
    checked << l->objectName();
    if (ink.shown < ink.whole)
      findings << QStringLiteral("%1 (%2 px high) shows %3 of the %4 px of \"%5\"")
                      .arg(l->objectName())
                      .arg(l->height())
                      .arg(ink.shown)
                      .arg(ink.whole)
                      .arg(text);
  }
  for (const char* name : {"Lbn1(1)", "Lbn2(1)", "Lbn3(1)", "Label13", "lbldisplay(0)",
                           "Label25(0)", "Label26(0)", "Label26(1)", "Label26(2)"})
    EXPECT_TRUE(checked.contains(QLatin1String(name)))
        << name << " shows no name; checked: " << checked.join(u' ').toStdString();
  EXPECT_TRUE(findings.isEmpty()) << findings.join(u'\n').toStdString();

  console.Picture2->hide();
  closeConsole();
  flushDeferredDeletes();
  clearLibraryTables();
}

}  // namespace
}  // namespace tarvo
