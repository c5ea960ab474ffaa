#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <exception>

#include "datamanager/QueuedNotes.h"
#include "platform/forms/Form.h"
#include "platform/forms/Image.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/VbTimer.h"
#include "platform/fso/ChangedOnDisk.h"

namespace tarvo {

// The library manager's mark of whether its selected reference has information ("Info File" or
// " - "). An information form opened from the library manager keeps it up to date.
class ReferenceInfoMarker {
 public:
  virtual ~ReferenceInfoMarker() = default;
  virtual void SetInfoMarker(const QString& marker) = 0;
};

// What tells the three information forms apart.
struct InfoFormKind {
  int kindFolder = 5;  // element of gPaths: 5 categories, 6 artists, 7 albums
  QString caption;
  QString consolePosX, consolePosY;  // settings keys of the window position ("Startup")
  QString managerPosX, managerPosY;
  QString editableSuffix;        // caption suffix when editable and opened from the library manager
  QString noInfoText;            // shown when no file exists; "%1" is the name
  bool hasPicture = false;       // a reference picture (artists and albums)
  QString deleteQuestion;        // "... %1 ?"
  bool deleteEveryFile = false;  // the delete empties the reference folder of all its files
  QString closingQuestion;       // first line of the closing question
};

// What an information form read of its reference, on a reader thread: the reference folder and
// the information file (in their spelling on the disk), the file as it was read, the files of the
// folder, and the pictures named after the reference with what each held. Saves and deletes go by
// it, so that the event loop's thread never waits for the disk, and a save writes only over what
// the form read.
struct ReferenceRead {
  QString folder;
  bool folderExists = false;
  QString infoPath;
  FileContent info;         // missing, unreadable (its reason), or the bytes read
  QStringList folderFiles;  // the names of the files directly inside the folder
  NotePictures pictures;    // forms with a picture only
};

// An information form: the notes (and, for artists and albums, the picture) of one reference,
// shown and edited; a dropped text file becomes the notes or is appended to them, a picture is
// chosen by double-click or dropped. Opened from the console ("C" in gInfoRequest, a tool form)
// or from the library manager ("D"), with the reference name after the letter. While the
// library-manager lock is on (gDmanAccess False) the form only reads.
//
// The reference is read beside the event loop (library/EditorFields.h): until the read comes
// the form says it reads, its notes take no typing and nothing of it saves or deletes. So is a
// text file dropped on the notes, before it becomes them or joins them, and a picture chosen or
// dropped: until it comes the hint below the picture says it reads and Save And Close is greyed.
// When no information file exists the box is empty and shows the form's "no information" text in
// its place, so that this text is never saved as part of the notes.
//
// GenInfo, ArtProf and AlbInfo are this form with their own InfoFormKind.
class InfoForm : public Form {
  Q_OBJECT

 public:
  explicit InfoForm(InfoFormKind kind);

  void Form_Load() override;
  void Form_Unload(int& cancel) override;

  // Reads the reference (on a reader thread); the form fills when the read comes.
  void LoadInfoFile();
  // A read is under way (of the reference, a dropped text file or a picture): what it brings has
  // not come yet.
  bool Reading() const { return reading_ || dropReading_ || picture_.reading(); }
  // The text the box shows in its place while it is empty (the "no information" text when no
  // file exists, a word of the read while one is under way).
  QString PlaceholderText() const;
  // Hands the pending picture and, when the text was edited, the notes (a picture alone never
  // turns the "no information" text into a file) to the writer of the queued saves, and returns
  // at once. False when the text cannot be saved (too long, or its folder is gone); the text is
  // then kept and still marked changed. A write the disk refuses is said when the writer meets
  // it, and its text comes back at the reference's next opening.
  bool SaveInfoFile();

  void Command1_Click();  // "Close"
  void Command2_Click();  // "Delete"
  void Command3_Click();  // "Save And Close"
  void Text1_Change();
  void Text1_OLEDragDrop(const QStringList& files);
  void Image1_DblClick();
  void Image1_OLEDragDrop(const QStringList& files);
  void Timer1_Timer();

  const InfoFormKind& kind() const { return kind_; }
  // Opened from the library manager ("D").
  bool FromLibraryManager() const { return openMode_ == QLatin1String("D"); }
  const QString& ReferenceName() const { return name_; }
  bool ReadOnly() const { return readOnly_; }
  // The reference folder and the information file, in their spelling on disk where they exist,
  // as the last read found them.
  QString ReferenceFolder() const { return read_.folder; }
  QString InfoFilePath() const { return read_.infoPath; }
  const QString& PendingPicture() const { return pendingPicture_; }
  // Unsaved changes (the hidden change flag Label2 reads "1").
  bool Changed() const;

  Label* Label1 = nullptr;  // the reference name
  TextBox* Text1 = nullptr;
  Image* Image1 = nullptr;  // none in GenInfo
  Label* Label3 = nullptr;  // the hint shown with the default picture; none in GenInfo
  Label* Label2 = nullptr;  // hidden change flag, "0" or "1"
  CommandButton* Command3 = nullptr;
  CommandButton* Command2 = nullptr;
  CommandButton* Command1 = nullptr;
  VbTimer* Timer1 = nullptr;

  // Serves the library manager's "Show Info" for a reference of the kind folder (gPaths element
  // 5, 6 or 7): the matching form is opened with "D" and the name, the opener is disabled until
  // it closes, and `marker` (which must outlive the form) follows the reference's information.
  // A form of that kind still open from the console is closed first, its closing question
  // included; when the DJ cancels it, or the name cannot be a reference, nothing opens and the
  // opener stays enabled. Returns whether the form was opened.
  static bool ShowFromLibraryManager(int kindFolder, const QString& name, QWidget* opener,
                                     ReferenceInfoMarker* marker);

 private:
  void SetMarker(const QString& marker);
  // Hands `bytes` to the writer as the new information file; raises when its folder is gone.
  // `text` is what comes back at the next opening when the disk refuses them (by default the
  // text the bytes show as).
  void queueInfoFile(const QByteArray& bytes, const QString& text = QString());
  // The form with the read that came.
  void Fill(const ReferenceRead& read);
  // What the form's controls take: no edit while a read of the reference or of a dropped text
  // file is under way, nor in read-only mode; Save And Close waits for a picture being read.
  void UpdateControls();
  // Reads the picture the DJ chose or dropped (`dropped`) beside the event loop; it shows, and
  // is the pending picture, when it comes, unless a newer one was chosen or dropped meanwhile.
  void ReadPicture(const QString& path, bool dropped);
  // The hint below the picture: the DJ is asked for a picture (the default one shows), or told
  // that one is being read.
  void SetHint(bool wanted);
  void ShowHint();
  // Takes the dropped text file, as the read of it found it: as the notes, or joined to them.
  void TakeDroppedText(const DroppedFile& dropped);
  // The end of a drop on the notes: the box shows the file as it now is.
  void ReloadAfterDrop();
  void Fail(const std::exception& e);

  InfoFormKind kind_;
  QString openMode_;
  QString name_;
  QString pendingPicture_;
  QByteArray pendingBytes_;  // what the pending picture held when it was read
  ReferenceRead read_;  // the reference as the form last read it
  int readSerial_ = 0;  // the read under way; an older one that comes is dropped
  bool reading_ = false;
  bool dropReading_ = false;  // a dropped text file is being read
  PictureRead picture_;
  bool hintWanted_ = false;
  bool filledOnce_ = false;
  bool tookKeptNote_ = false;  // the text shown is a note a refused save kept
  bool loading_ = false;
  bool textChanged_ = false;
  bool readOnly_ = false;
  bool refused_ = false;
  ReferenceInfoMarker* marker_ = nullptr;
};

// The picture shown where a note has none of its own: the picture set on the console's play-queue
// list, when the console is loaded (a null image when it has none).
QImage DefaultInfoPicture();

}  // namespace tarvo
