#pragma once

#include <QString>
#include <QVariant>
#include <QtGlobal>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/mMixer.h"

namespace tarvo {

// The machine's audio mixer devices: counts and opens them, reads each device's capabilities
// and destination lines, and lets its user pick a device, a destination line, a source line of
// that destination, a control of either line and a channel of that control, and read or write
// the control's values. The devices are the audio engine's output devices under the same names
// (see MixerSystem in mMixer.h for how they map onto the sound server).
//
// Properties are a getter and a setter of the same name: `MixerID()` reads, `MixerID(2)` sets.
// A setter that checks a range raises VbError 380 (source "CMixer:<Member>[LET]") and changes
// nothing; a refused mixer call raises VbError with the call's result code; reading a table
// entry that does not exist (a device member before `Create`, a control member before a line
// was chosen) raises VbError 9.
class CMixer {
 public:
  CMixer();
  ~CMixer();
  CMixer(const CMixer&) = delete;
  CMixer& operator=(const CMixer&) = delete;

  // Counts and opens the devices and reads their destination lines; returns the device count.
  // The window handle is accepted and not used.
  int32_t Create(quintptr windowHandle = 0);

  int32_t MixerID() const;
  void MixerID(int32_t index);
  int32_t DstLineID() const;
  void DstLineID(int32_t index);
  int32_t SrcControlID() const;
  void SrcControlID(int32_t index);
  int32_t DstControlID() const;
  void DstControlID(int32_t index);
  int32_t DstChannelMaxValue() const;
  int32_t DstChannelMinValue() const;
  int32_t SrcChannelMaxValue() const;
  int32_t SrcChannelMinValue() const;
  int32_t SrcLineID() const;
  void SrcLineID(int32_t index);

  QString MixerName() const;
  int32_t numMixerDevs() const;
  int32_t hMixer() const;
  int32_t numDestinations() const;
  int32_t MixerVerMajor() const;
  int32_t MixerVerMinor() const;

  QString DstLineName(bool longName) const;
  QString SrcLineName(bool longName) const;
  int32_t numDstLineChannels() const;
  int32_t numDstLineControls() const;
  int32_t numDstControlChannels() const;
  int32_t numDstLineConnections() const;
  bool DstLineActive() const;
  bool DstLineDisconnected() const;
  int32_t DstLineType() const;
  int32_t DstLineTarget() const;
  int32_t numSrcLineChannels() const;
  int32_t numSrcLineControls() const;
  int32_t numSrcControlChannels() const;
  int32_t numSrcLineConnections() const;
  bool SrcLineActive() const;
  bool SrcLineDisconnected() const;
  int32_t SrcLineType() const;
  int32_t SrcLineTarget() const;

  int32_t DstControlType() const;
  int32_t SrcControlType() const;
  QString DstControlName(bool longName) const;
  QString SrcControlName(bool longName) const;

  int32_t DstChannelID() const;
  void DstChannelID(int32_t index);
  // A value is empty (invalid QVariant), a bool or a 32-bit integer.
  QVariant DstChannelValue();
  void DstChannelValue(const QVariant& value);
  int32_t SrcChannelID() const;
  void SrcChannelID(int32_t index);
  QVariant SrcChannelValue();
  void SrcChannelValue(const QVariant& value);

  // How a control's values are read: 0 on/off, 1 unsigned, 2 signed, 3 other (not read).
  static int GetControlValueKind(uint32_t controlType);

 private:
  void OpenMixers();
  void InitializeDestLines();
  void InitializeSrcLine();
  QString GetMixerName(int32_t index) const;
  void CloseMixers();
  int32_t InitializeSrcControls();
  int32_t InitializeDstControls();
  int32_t GetDstControlDetails();
  int32_t SetDstControlDetails();
  int32_t SetSrcControlDetails();
  int32_t GetSrcControlDetails();

  const MIXERLINE& currentDstLine(const char* member) const;
  const MIXERCONTROL& currentDstControl(const char* member) const;
  const MIXERCONTROL& currentSrcControl(const char* member) const;

  int32_t devCount_ = 0;
  int32_t curDevice_ = 0;
  std::vector<uint32_t> handles_;
  std::vector<MIXERCAPS> caps_;
  std::vector<std::vector<MIXERLINE>> dstLines_;
  std::vector<int32_t> curDst_;
  MIXERLINE srcLine_;
  int32_t curSrcLine_ = 0;
  std::vector<MIXERCONTROL> dstControls_;
  int32_t curDstControl_ = 0;
  std::vector<QVariant> dstValues_;
  int32_t curDstChannel_ = 0;
  MIXERCONTROLDETAILS dstDetails_;
  std::vector<MIXERCONTROL> srcControls_;
  int32_t curSrcControl_ = 0;
  std::vector<QVariant> srcValues_;
  int32_t curSrcChannel_ = 0;
  MIXERCONTROLDETAILS srcDetails_;

  std::unique_ptr<MixerSystem> system_;
};

}  // namespace tarvo
