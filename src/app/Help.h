#pragma once

#include <QString>
#include <QStringList>

class QTextBrowser;

// The program's help: the help file (gHelpFile, set at start) shown in the program's own help
// window. Every help menu and every message box with a Help button goes through ShowHelp.
//
// The help file is an HTML document of pages, each a <section> whose id lists the names it answers
// to (a form's name, a topic number such as 23100); the page "contents" lists the others. The
// window shows one page at a time; a link "#name" in a page opens that page.

namespace tarvo {

// Shows the page of the topic (0: the contents). A topic the file has no page for shows the
// contents. A missing help file gives the message "Help File Not Found : " followed by the path;
// a file that cannot be read or holds no pages, "Unable To Open Help File : " followed by the path.
void ShowHelp(int context = 0);
// The same for a page named by a form or topic name ("frmCons", "contents").
void ShowHelpPage(const QString& name);

// The help window while it is open, else nullptr (for tests).
QTextBrowser* HelpWindow();
// The names of the page the help window shows (empty when it is closed).
QStringList HelpWindowPage();

// The help the installation puts in the program folder, as the program carries it.
QByteArray BuiltInHelp();

}  // namespace tarvo
