/*
 * Turns the selected rows of the session list into a save that the playlist manager finishes. The
 * rows are copied and checked, their arguments are built from the copy, and the results go both
 * into the list and into the load rows handed to the manager. All work that relies on list indexes
 * has to be done before DoEvents, since events handled there may change the list.
 */
#include "playlists/SessionSave.h"

#include <QLocale>

#include "app/Help.h"
#include "app/ToolForms.h"
#include "app/globals.h"
#include "console/Session.h"
#include "console/SessionEvents.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/forms/DoEvents.h"
#include "playlists/PlaySave.h"
#include "playlists/SessionScripts.h"

namespace tarvo {

// "/" cannot stand in a file name and ":" is refused by some file systems, so a time of 14:05 is
// proposed as "14-05".
QString proposedSessionPlaylistName(const QDateTime& now) {
  QString text = QLocale::system().toString(now, QLocale::ShortFormat);
  text.replace(u'/', u'-').replace(u':', u'-');
  return QStringLiteral("Session ") + text;
}

void SaveSessionRows(Session& session, bool group) {
  try {
    ListView& list = *session.ListView1;
    SessionSelection rows = copySessionRows(list, true);
    // A refused selection returns before the window is hidden or its controls are disabled, so the
    // user can correct it at once.
    const SessionSelectionProblem problem = checkSessionSelection(rows, group);
    if (problem != SessionSelectionProblem::None) {
      if (problem == SessionSelectionProblem::Gaps)
        MsgBoxWithHelp(sessionSelectionMessage(problem), vbOKOnly | vbExclamation, QString(),
                       [] { ShowHelp(kConsecutiveBlocksHelpContext); });
      else
        MsgBox(sessionSelectionMessage(problem));
      return;
    }
    session.EnableSessionControls(false);
    session.Hide();

    std::vector<std::optional<QString>> arguments;
    QString buildError;
    if (group) {
      SessionScripts built = buildGroupScripts(rows);
      arguments = std::move(built.arguments);
      buildError = built.error;
    } else {
      arguments = buildTransitionArguments(rows, gDefaultDelta);
    }
    // Nothing has yielded since the copy: the list indexes still name the copied rows.
    SessionSelection loads;
    for (size_t k = 0; k < rows.size(); ++k) {
      ListItem* item = list.ListItems().Item(rows[k].listIndex);
      if (rows[k].code() != seLoad) {
        item->setSelected(false);
        continue;
      }
      // No value leaves the column as it was, while an empty text, which a group script with an
      // invalid row gives, clears it.
      if (arguments[k]) {
        item->setSubItems(scArguments, *arguments[k]);
        rows[k].columns[scArguments] = *arguments[k];
      }
      loads.push_back(rows[k]);
    }
    DoEvents();
    session.EnableSessionControls(true);
    // A build error does not stop the save; the manager still opens with the load rows.
    if (!buildError.isEmpty()) MsgBox(buildError);

    gPlaylistManagerMode = group ? 3 : 4;
    gRequestedToolForm = kPlaySaveForm;
    // Every opening is a fresh load in the mode of that moment.
    if (isLoaded<PlaySave>()) unload(form<PlaySave>());
    PlaySave& manager = form<PlaySave>();
    // Handed over before Show, so the manager already holds its rows when it appears.
    manager.setSessionRows(std::move(loads));
    manager.Show();
    manager.Text1->setText(proposedSessionPlaylistName());
  } catch (const std::exception& e) {
    MsgBox(QString::fromUtf8(e.what()) + QStringLiteral(" Ses2"));
    session.EnableSessionControls(true);
  }
}

}  // namespace tarvo
