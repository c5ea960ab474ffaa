// Every form a DJ opens, at its design size on a 96 dpi screen with the default font: each control
// lies inside the client area, its caption fits, siblings do not cover each other, list text reads
// against its background, and every character shown is in the font that draws it. Each finding
// names the form and the control.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTreeWidget>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "app/Aboutzel.h"
#include "app/FrmMemStat.h"
#include "app/FrmTimer.h"
#include "app/TarvoConfig.h"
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
#include "library/frmdbfed.h"
#include "library/frmfileed.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/VirtualBackend.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/ColumnFit.h"
#include "platform/forms/DoEvents.h"
#include "platform/forms/Form.h"
#include "platform/forms/StdControls.h"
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
};

template <class F>
FormEntry entry(const char* name) {
  return {QString::fromLatin1(name), []() -> Form& { return form<F>(); },
          [] {
            if (isLoaded<F>()) unload(form<F>());
          }};
}

// The console and every form the tool-form registry opens.
std::vector<FormEntry> allForms() {
  return {entry<frmCons>("frmCons"),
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

// Sibling pairs the forms lay one over the other on purpose: a panel over the panel it replaces,
// a caption drawn on a picture, a frame's caption over its border.
bool overlapAllowed(const QString& form, const QString& a, const QString& b) {
  // Shapes and lines are drawn behind or across the controls they frame.
  for (const QString& n : {a, b})
    if (n.startsWith(QLatin1String("Shape")) || n.startsWith(QLatin1String("Shp")) ||
        n.startsWith(QLatin1String("Line")))
      return true;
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

class LayoutWalk {
 public:
  LayoutWalk(const QString& formName, Form& f) : name_(formName), form_(f) {}

  QStringList findings;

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

  void checkHeader(QWidget* w, QHeaderView* h, const std::function<QString(int)>& title) {
    if (!h || h->isHidden()) return;
    const QFontMetrics fm(h->font());
    const int pad = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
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
    }
  }

  void checkColours(QWidget* w, const QColor& fg, const QColor& bg, const QString& row) {
    const double c = contrast(fg, bg);
    if (c < 4.5)
      add(w, QStringLiteral("row \"%1\": text %2 on %3 has contrast %4")
                 .arg(row.left(30), fg.name(), bg.name())
                 .arg(c, 0, 'f', 2));
  }

  void checkList(QWidget* w) {
    if (!w->isEnabled()) return;  // a disabled list is greyed out on purpose
    if (auto* t = qobject_cast<QTreeWidget*>(w)) {
      checkHeader(w, t->header(), [t](int i) { return t->headerItem()->text(i); });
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
      checkHeader(w, t->horizontalHeader(), [t](int i) {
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

// A panel the form shows only later (hidden at design), or the whole form (no panel), with texts
// as it shows them.
struct Overlay {
  QString form, panel;
  std::vector<std::pair<QString, QString>> texts;  // label or text box name, text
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

std::vector<Overlay> overlays() {
  return {
      // The PFL panel with the longest duration and position it shows.
      {"frmCons",
       "Picture4",
       {{"Label40(0)", PflPanel::secondsText(185.05034013605442)},
        {"Label40(1)", PflPanel::secondsText(128.0 / 44100.0)},
        {"Label40(2)", "Artist - Title"}}},
      // Both decks loaded.
      {"frmCons", "", {{"Text16", deckInformation()}, {"Text17", deckInformation()}}},
      // The library manager's tap instructions of the BPM counter.
      {"frmdman",
       "Picture3",
       {{"Label15",
         "Please Tap the Space Bar In Time With The Music.\n\n"
         "BPM Counting Starts With The First Tap Of The Space Bar !"}}},
  };
}

QStringList walkOverlay(const QString& name, Form& f, const Overlay& o) {
  QWidget* panel = o.panel.isEmpty() ? &f : f.findChild<QWidget*>(o.panel);
  if (!panel) return {name + u'.' + o.panel + QStringLiteral(": no such panel")};
  QStringList missing;
  for (const auto& [control, text] : o.texts) {
    if (auto* l = panel->findChild<QLabel*>(control))
      l->setText(text);
    else if (auto* t = panel->findChild<TextBox*>(control))
      t->setText(text);
    else
      missing << name + u'.' + control + QStringLiteral(": no such control");
  }
  if (panel != &f) {
    panel->show();
    panel->raise();
  }
  DoEvents();
  const QString shots = qEnvironmentVariable("TARVO_LAYOUT_SHOTS");
  if (!shots.isEmpty())
    f.grab().save(shots + u'/' + name + u'-' +
                  (o.panel.isEmpty() ? o.texts.front().first : o.panel) + QStringLiteral(".png"));
  LayoutWalk walk(name, f);
  walk.walk(panel);
  if (panel != &f) panel->hide();
  return missing + walk.findings;
}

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
    // The console as the program builds it: with its library browser and colour scheme.
    savedServices_ = installedConsoleServices();
    ConsoleServices services = savedServices_;
    services.extensions = &browser_;
    services.colourScheme = &scheme_;
    installConsoleServices(services);
  }
  void TearDown() override {
    installConsoleServices(savedServices_);
    setDialogDriver(saved_ == &dialogDriver() ? nullptr : saved_);
    AudioEngine::instance().setBackend(nullptr);
    for (auto& p : gPaths) p.clear();
  }

  std::shared_ptr<VirtualBackend> backend_;
  LibraryBrowserLink browser_;
  ConsoleColourScheme scheme_;
  ConsoleServices savedServices_;
  QuietDialogs dialogs_;
  DialogDriver* saved_ = nullptr;
  test::TempDir dir_;
};

TEST_F(FormLayoutTest, EveryFormShowsEveryControlWholeAndReadable) {
  ASSERT_EQ(QApplication::primaryScreen()->logicalDotsPerInchY(), 96);
  QStringList all;
  for (const FormEntry& e : allForms()) {
    QPointer<Form> f = &e.open();
    f->show();
    DoEvents();
    // A form that closes itself at once (no CD drive for the CD player) has nothing to show.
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
        if (o.form == e.name) all << walkOverlay(e.name, *f, o);
    }
    e.close();
    flushDeferredDeletes();
  }
  EXPECT_TRUE(all.isEmpty()) << all.size() << " findings:\n"
                             << all.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace tarvo
