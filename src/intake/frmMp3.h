#pragma once

#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <memory>

#include "app/EncoderPresets.h"
#include "app/cProgressBar.h"
#include "intake/cLameEncoder.h"
#include "platform/forms/Form.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/ListView.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/StdControls.h"
#include "platform/forms/VbTimer.h"

namespace tarvo {

// The WAV-to-MP3 encoder window. Its opener sets gEncodeSource (the list whose selected rows are
// converted) and gEncodeFolder (their folder: the utility, music or jingles folder) and opens it
// by name; it lists the selected rows, converts each WAV file into an MP3 file beside it with the
// stored encoder settings, logs the outcome of every file, can delete each WAV file once its MP3
// file is written, and writes the new name and path back into the source row (and, for the
// music folder, into the track table; a source window that keeps rows of its own is told through
// EncodedRows). The conversion runs in the click handler and yields to
// the event loop after every chunk, so Cancel and the timer keep working.
class frmMp3 : public Form {
  Q_OBJECT

 public:
  frmMp3();
  ~frmMp3() override;

  void Form_Initialize() override;
  void Form_Load() override;
  void Form_Activate() override;
  void Form_Unload(int& cancel) override;

  void Command1_Click();
  void Command2_Click();
  void Timer1_Timer();

  // Fills List2 with the selected rows of the source list (proper case), emptied first.
  void PopL2();
  // The run: every selected row's file, one after another.
  void EncodeFiles();
  // Idle (true) or running (false).
  void SetIdle(bool idle);
  // The encoder's progress after every chunk.
  void m_cEncoder_Progress(int64_t done, int64_t total, bool& cancel);

  // The MP3 file beside a WAV file: the same folder and base name, the extension replaced by
  // ".mp3".
  static QString Mp3PathFor(const QString& wavPath);

  bool busy() const { return busy_; }
  cLameEncoder* encoder() const { return m_cEncoder.get(); }
  cProgressBar* progressBar() const { return m_cProgress.get(); }

  ListBox* List2;
  ListBox* List1;
  CommandButton* Command1;
  CommandButton* Command2;
  CheckBox* Check2;
  PictureBox* Picture1;
  Label* Label1;
  Label* Label2;
  Label* Label3;
  Label* Label4;
  Label* Label5;
  VbTimer* Timer1;

 private:
  // The path of a source row's file, by the folder the rows come from, and which sub-item it is
  // in (0: none).
  int pathSubItem() const;
  enum class RowOutcome { Converted, Failed, LeftAsMp3 };
  // One selected row of the run.
  RowOutcome encodeRow(ListItem& row, int entry);

  std::unique_ptr<cLameEncoder> m_cEncoder;
  std::unique_ptr<cProgressBar> m_cProgress;
  bool busy_ = false;
  bool cancel_ = false;
  int64_t total_ = 0;
  int64_t done_ = 0;
  QString baseName_;
  QString displayName_;
  QElapsedTimer sinceYield_;
};

}  // namespace tarvo
