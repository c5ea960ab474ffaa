#include "app/Help.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QUrl>

#include "app/globals.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/EventBoundary.h"

static void initHelpResource() { Q_INIT_RESOURCE(help); }

namespace tarvo {

namespace {

struct HelpPage {
  QStringList names;
  QString html;
};

// The pages of a help document, in file order; the text before the first page (the style sheet)
// goes in front of every page.
std::vector<HelpPage> parsePages(const QString& document, QString* head) {
  static const QRegularExpression page(
      QStringLiteral("<section\\s+id=\"([^\"]*)\"\\s*>(.*?)</section>"),
      QRegularExpression::DotMatchesEverythingOption);
  std::vector<HelpPage> pages;
  auto it = page.globalMatch(document);
  bool first = true;
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    if (first) {
      *head = document.left(m.capturedStart());
      first = false;
    }
    pages.push_back({m.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts), m.captured(2)});
  }
  return pages;
}

class HelpBrowser : public QTextBrowser {
 public:
  HelpBrowser() {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kAppTitle + QStringLiteral(" Help"));
    setOpenLinks(false);
    connectHandler(this, &QTextBrowser::anchorClicked, this, "AnchorClick",
                   [this](const QUrl& url) {
                     if (url.isRelative() && !url.fragment().isEmpty() && url.path().isEmpty())
                       show(url.fragment());
                   });
    resize(720, 560);
  }

  bool load(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    pages_ = parsePages(QString::fromUtf8(f.readAll()), &head_);
    return !pages_.empty();
  }

  void show(const QString& name) {
    const HelpPage* chosen = find(name);
    if (!chosen) chosen = find(QStringLiteral("contents"));
    if (!chosen) chosen = &pages_.front();
    page_ = chosen->names;
    setHtml(head_ + chosen->html);
  }

  QStringList page_;

 protected:
  // Without a window manager the window has no close box: Escape closes it, Backspace goes back
  // to the contents.
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
      close();
      return;
    }
    if (e->key() == Qt::Key_Backspace && e->modifiers() == Qt::NoModifier) {
      show(QStringLiteral("contents"));
      return;
    }
    QTextBrowser::keyPressEvent(e);
  }

 private:
  const HelpPage* find(const QString& name) const {
    for (const HelpPage& p : pages_)
      if (p.names.contains(name)) return &p;
    return nullptr;
  }
  std::vector<HelpPage> pages_;
  QString head_;
};

QPointer<HelpBrowser>& window() {
  static QPointer<HelpBrowser> w;
  return w;
}

}  // namespace

void ShowHelpPage(const QString& name) {
  const QString path = gHelpFile;
  if (path.isEmpty() || !QFile::exists(path)) {
    MsgBox(QStringLiteral("Help File Not Found : ") + path);
    return;
  }
  auto* w = new HelpBrowser;
  if (!w->load(path)) {
    delete w;
    MsgBox(QStringLiteral("Unable To Open Help File : ") + path);
    return;
  }
  // One help window: a new topic replaces the one shown.
  if (window()) window()->close();
  window() = w;
  w->show(name);
  // Opened from the Help button of a message box, the window must take input while the box waits.
  if (QApplication::activeModalWidget()) w->setWindowModality(Qt::ApplicationModal);
  w->QWidget::show();
  w->raise();
  w->activateWindow();
}

void ShowHelp(int context) {
  ShowHelpPage(context > 0 ? QString::number(context) : QStringLiteral("contents"));
}

QTextBrowser* HelpWindow() { return window(); }

QStringList HelpWindowPage() { return window() ? window()->page_ : QStringList(); }

QByteArray BuiltInHelp() {
  initHelpResource();
  QFile f(QStringLiteral(":/help/tarvo2007.html"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

}  // namespace tarvo
