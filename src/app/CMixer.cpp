/*
 * Presents the system's mixers as a chain of current selections: device, destination line, source
 * line, control and channel. Create opens every device and loads its destination lines; after that
 * each choice is checked against the table of the level above, and choosing a line or control
 * loads what belongs to it. Callers therefore work downwards: device, line, control, channel, then
 * value. Destination and source sides keep separate tables but share the helpers that load
 * controls and transfer values. Bad indexes and failed mixer calls are raised as VbError.
 */
#include "app/CMixer.h"

#include <QMetaType>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/vb/VbError.h"

namespace tarvo {

using namespace mixerapi;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The member name goes into the error source, so at() can report the public property the caller
// used instead of the internal table that was too short.
[[noreturn]] void subscriptOutOfRange(const char* member) {
  throw VbError(vbErrSubscriptOutOfRange, QStringLiteral("CMixer:") + QLatin1String(member),
                QStringLiteral("Subscript out of range"));
}

// The index is a signed 64-bit number so that both int32_t and uint32_t callers convert without
// loss. A negative index is refused here; cast straight to size_t it would become a huge position.
template <class T>
T& at(std::vector<T>& v, int64_t i, const char* member) {
  if (i < 0 || i >= static_cast<int64_t>(v.size())) subscriptOutOfRange(member);
  return v[static_cast<size_t>(i)];
}

template <class T>
const T& at(const std::vector<T>& v, int64_t i, const char* member) {
  if (i < 0 || i >= static_cast<int64_t>(v.size())) subscriptOutOfRange(member);
  return v[static_cast<size_t>(i)];
}

[[noreturn]] void outOfRange(const char* source, const QString& description) {
  throw VbError(vbErrInvalidPropertyValue, QLatin1String(source), description);
}

QString count(uint32_t n) { return QString::number(n); }

// A control value as the 32-bit number the mixer call takes: True is -1, empty is 0, numbers
// round half to even; anything else is a type mismatch, a number beyond 32 bits an overflow.
int32_t toLong(const QVariant& v, const QString& source) {
  if (!v.isValid() || v.isNull()) return 0;
  // Booleans must be handled before the numeric conversion, because QVariant turns true into 1,
  // not -1.
  if (v.typeId() == QMetaType::Bool) return v.toBool() ? -1 : 0;
  bool ok = false;
  double d = v.toDouble(&ok);
  if (!ok) throw VbError(vbErrTypeMismatch, source, QStringLiteral("Type mismatch"));
  // Rounding comes before the range check, so the check sees the number that will be sent: 2.5
  // becomes 2, 3.5 becomes 4, and 2147483647.5 rounds up to 2147483648 and overflows.
  d = std::nearbyint(d);  // the default rounding mode rounds half to even
  // Written as a negated "inside the range" test so that NaN, which fails every comparison, is
  // also reported as an overflow and never reaches the cast.
  if (!(d >= std::numeric_limits<int32_t>::min() && d <= std::numeric_limits<int32_t>::max()))
    throw VbError(vbErrOverflow, source, QStringLiteral("Overflow"));
  return static_cast<int32_t>(d);
}

// A uniform control has one setting for the whole line, so a single value is exchanged for it even
// on a stereo line; otherwise there is one value for each channel of the line.
uint32_t channelsOf(const MIXERCONTROL& control, const MIXERLINE& line) {
  return (control.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM) ? 1 : line.cChannels;
}

// The value-list entry a channel reads and writes: a uniform control keeps its one value for
// all channels in entry 0.
int32_t valueIndex(const MIXERCONTROL& control, int32_t channel) {
  return (control.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM) ? 0 : channel;
}

// Describes the transfer buffer to the mixer call: one 4-byte value per channel, matching the
// int32_t buffers of readControl and writeControl, and no multiple items. The channel count must
// equal the length of the buffer passed along with it.
void fillDetails(MIXERCONTROLDETAILS& details, const MIXERCONTROL& control, uint32_t channels) {
  details.cbStruct = kMixerControlDetailsSize;
  details.dwControlID = control.dwControlID;
  details.cChannels = channels;
  details.cMultipleItems = 0;
  details.cbDetails = 4;
}

}  // namespace

CMixer::CMixer() = default;

CMixer::~CMixer() { CloseMixers(); }

// ---- Create and the device list ---------------------------------------------------------------

int32_t CMixer::Create(quintptr) {
  // Makes the object usable and may be called again: a nonzero count means an earlier Create left
  // devices behind, and those are closed first. The order of the steps matters. The capabilities
  // are loaded before the devices are opened because error texts take the device name from them,
  // and the destination lines are asked for last because that query needs the open handles.
  if (devCount_ != 0) CloseMixers();
  system_ = std::make_unique<MixerSystem>();
  devCount_ = static_cast<int32_t>(system_->GetNumDevs());
  // With no devices the result is 0 and the mixer system is released again, so nothing is opened.
  if (devCount_ == 0) {
    system_.reset();
    return 0;
  }
  curDst_.assign(devCount_, 0);
  caps_.assign(devCount_, MIXERCAPS{});
  for (int32_t i = 0; i < devCount_; ++i) {
    const int32_t r = system_->GetDevCaps(i, caps_[i]);
    // The count is already set when this throws, so the next Create or the destructor still runs
    // the full cleanup.
    if (r != MMSYSERR_NOERROR)
      throw VbError(r, QStringLiteral("CMixer:Create"), GetMixerErrorText(r));
  }
  OpenMixers();
  InitializeDestLines();
  return devCount_;
}

void CMixer::OpenMixers() {
  // A handle of 0 means "not open". Handles left in the table are closed before new ones are
  // requested, so that none is overwritten while still open.
  handles_.resize(devCount_, 0);
  for (uint32_t& h : handles_) {
    if (h != 0) system_->Close(h);
    h = 0;
  }
  for (int32_t i = 0; i < devCount_; ++i) {
    const int32_t r = system_->Open(handles_[i], i);
    // Devices opened before the failing one keep their handles; CloseMixers releases them later.
    if (r != MMSYSERR_NOERROR)
      throw VbError(r, QStringLiteral("CMixer:OpenMixers"),
                    QStringLiteral("Could not open ") + GetMixerName(i) + kCrLf +
                        QStringLiteral("Error: ") + GetMixerErrorText(r));
  }
}

void CMixer::InitializeDestLines() {
  // All rows get the width of the device with the most destinations, and at least one entry. With
  // devices of 2 and 5 destinations both rows hold 5 entries, and entries 2 to 4 of the first stay
  // blank. DstLineID checks against the device's own cDestinations, so those blank entries cannot
  // be selected.
  uint32_t widest = 1;
  for (const MIXERCAPS& c : caps_) widest = std::max(widest, c.cDestinations);
  dstLines_.assign(devCount_, std::vector<MIXERLINE>(widest));
  for (int32_t d = 0; d < devCount_; ++d) {
    for (uint32_t k = 0; k < caps_[d].cDestinations; ++k) {
      MIXERLINE& line = dstLines_[d][k];
      // The structure size and the destination number are the input of the query; the mixer system
      // fills in the rest of the line.
      line.cbStruct = kMixerLineSize;
      line.dwDestination = k;
      const int32_t r = system_->GetLineInfoDestination(handles_[d], line);
      if (r != MMSYSERR_NOERROR)
        throw VbError(r, QStringLiteral("CMixer:InitializeDestLines"),
                      QStringLiteral("Could not retrieve line info for ") + GetMixerName(d) +
                          kCrLf + QStringLiteral("Error: ") + GetMixerErrorText(r));
    }
  }
}

void CMixer::CloseMixers() {
  // The table and the count can differ when Create failed after setting the count but before
  // OpenMixers sized the handles. With a count of 3 and one handle in the table, only that one
  // entry is visited.
  const size_t open = std::min(handles_.size(), static_cast<size_t>(std::max(devCount_, 0)));
  for (size_t i = 0; i < open; ++i) {
    if (handles_[i] != 0 && system_) system_->Close(handles_[i]);
    handles_[i] = 0;
  }
  devCount_ = 0;
  curDevice_ = 0;
  curSrcLine_ = 0;
  curDstChannel_ = 0;
  curSrcChannel_ = 0;
  curDstControl_ = 0;
  curSrcControl_ = 0;
  // Each table goes back to one blank entry instead of none, so that index 0, to which the
  // selections were just reset, still resolves. After closing, for example, numDestinations reads
  // a default entry and does not raise a subscript error.
  caps_.assign(1, MIXERCAPS{});
  handles_.assign(1, 0);
  dstLines_.assign(1, std::vector<MIXERLINE>(1));
  curDst_.assign(1, 0);
  dstControls_.assign(1, MIXERCONTROL{});
  srcControls_.assign(1, MIXERCONTROL{});
  dstValues_.assign(1, QVariant());
  srcValues_.assign(1, QVariant());
  // Released last, because closing the handles above goes through it.
  system_.reset();
}

QString CMixer::GetMixerName(int32_t index) const {
  // The name may carry text after a terminating null character, which is cut off here; a name
  // without one is returned whole.
  const QString& name = at(caps_, index, "MixerName").szPname;
  const qsizetype nul = name.indexOf(QChar(0));
  return nul < 0 ? name : name.left(nul);
}

int32_t CMixer::MixerID() const { return curDevice_; }

// Changes only the device index. The destination line is remembered per device in curDst_, but the
// control tables are not reloaded here, so set DstLineID after switching devices to load the
// controls of the new one. With no devices open every index is refused.
void CMixer::MixerID(int32_t index) {
  if (index < 0 || index >= devCount_)
    outOfRange("CMixer:MixerID[LET]", QStringLiteral("There are only ") + count(devCount_) +
                                          QStringLiteral("mixers on this system."));
  curDevice_ = index;
}

QString CMixer::MixerName() const { return GetMixerName(curDevice_); }

int32_t CMixer::numMixerDevs() const { return devCount_; }

int32_t CMixer::hMixer() const { return static_cast<int32_t>(at(handles_, curDevice_, "hMixer")); }

int32_t CMixer::numDestinations() const {
  return static_cast<int32_t>(at(caps_, curDevice_, "numDestinations").cDestinations);
}

// The version is packed into the low word, major in the high byte and minor in the low byte:
// 0x0105 gives major 1 and minor 5.
int32_t CMixer::MixerVerMajor() const {
  return HiByte(
      LoWord(static_cast<int32_t>(at(caps_, curDevice_, "MixerVerMajor").vDriverVersion)));
}

int32_t CMixer::MixerVerMinor() const {
  return LoByte(
      LoWord(static_cast<int32_t>(at(caps_, curDevice_, "MixerVerMinor").vDriverVersion)));
}

// ---- Destination line -------------------------------------------------------------------------

const MIXERLINE& CMixer::currentDstLine(const char* member) const {
  // Two lookups: the current device picks the row, and that device's own remembered destination
  // picks the line within it. The member name only serves the error text if either index is out of
  // range.
  const auto& lines = at(dstLines_, curDevice_, member);
  return at(lines, at(curDst_, curDevice_, member), member);
}

int32_t CMixer::DstLineID() const { return at(curDst_, curDevice_, "DstLineID"); }

// Selecting a destination goes back to control 0 and reloads the control table, since an index
// into the old line's controls means nothing on the new one. The source line is left alone: its
// data still belongs to the earlier destination until SrcLineID is set again. The new index is
// stored before the controls are loaded, so it remains in place if loading throws.
void CMixer::DstLineID(int32_t index) {
  const uint32_t n = at(caps_, curDevice_, "DstLineID").cDestinations;
  if (index < 0 || static_cast<uint32_t>(index) >= n)
    outOfRange("CMixer:DstLineID[LET]", QStringLiteral("There are only ") + count(n) +
                                            QStringLiteral(" destination lines on this mixer."));
  at(curDst_, curDevice_, "DstLineID") = index;
  curDstControl_ = 0;
  InitializeDstControls();
}

QString CMixer::DstLineName(bool longName) const {
  const MIXERLINE& line = currentDstLine("DstLineName");
  const QString& name = longName ? line.szName : line.szShortName;
  const qsizetype nul = name.indexOf(QChar(0));
  return nul < 0 ? name : name.left(nul);
}

int32_t CMixer::numDstLineChannels() const {
  return static_cast<int32_t>(currentDstLine("numDstLineChannels").cChannels);
}
int32_t CMixer::numDstLineControls() const {
  return static_cast<int32_t>(currentDstLine("numDstLineControls").cControls);
}
// Comes from the details of the last value transfer, not from the line, so a control has to be
// read or written first. After a uniform control on a stereo line it is 1, where
// numDstLineChannels is 2.
int32_t CMixer::numDstControlChannels() const {
  return static_cast<int32_t>(dstDetails_.cChannels);
}
int32_t CMixer::numDstLineConnections() const {
  return static_cast<int32_t>(currentDstLine("numDstLineConnections").cConnections);
}
bool CMixer::DstLineActive() const {
  return (currentDstLine("DstLineActive").fdwLine & MIXERLINE_LINEF_ACTIVE) != 0;
}
bool CMixer::DstLineDisconnected() const {
  return (currentDstLine("DstLineDisconnected").fdwLine & MIXERLINE_LINEF_DISCONNECTED) != 0;
}
int32_t CMixer::DstLineType() const {
  return static_cast<int32_t>(currentDstLine("DstLineType").dwComponentType);
}
int32_t CMixer::DstLineTarget() const {
  return static_cast<int32_t>(currentDstLine("DstLineTarget").Target.dwType);
}

// ---- Source line ------------------------------------------------------------------------------

int32_t CMixer::SrcLineID() const { return curSrcLine_; }

// The index counts the connections of the currently selected destination, so the destination must
// be chosen first. The line is loaded before its controls because the control query takes its line
// ID and control count from srcLine_.
void CMixer::SrcLineID(int32_t index) {
  const MIXERLINE& dst = currentDstLine("SrcLineID");
  if (index < 0 || static_cast<uint32_t>(index) >= dst.cConnections)
    outOfRange("CMixer:SrcLineID[LET]",
               QStringLiteral("There are only ") + count(dst.cConnections) +
                   QStringLiteral(" source lines associated with the current destination line ( ") +
                   DstLineName(false) + QStringLiteral(" )"));
  curSrcLine_ = index;
  curSrcControl_ = 0;
  InitializeSrcLine();
  InitializeSrcControls();
}

// A source is addressed by the pair of destination and connection number. Both are written into
// srcLine_ as input, and the same structure receives the answer.
void CMixer::InitializeSrcLine() {
  srcLine_.cbStruct = kMixerLineSize;
  srcLine_.dwDestination = static_cast<uint32_t>(at(curDst_, curDevice_, "SrcLineID"));
  srcLine_.dwSource = static_cast<uint32_t>(curSrcLine_);
  const uint32_t handle = at(handles_, curDevice_, "SrcLineID");
  // Before Create, or after closing, there is no mixer system; the call is then reported as an
  // invalid handle, through the same error path as a real failure.
  const int32_t r =
      system_ ? system_->GetLineInfoSource(handle, srcLine_) : int32_t{MMSYSERR_INVALHANDLE};
  if (r != MMSYSERR_NOERROR)
    throw VbError(r, QStringLiteral("CMixer:InitializeSrcLine"),
                  QStringLiteral("Could not retrieve line info for ") + GetMixerName(curDevice_) +
                      kCrLf + QStringLiteral("Error: ") + GetMixerErrorText(r));
}

QString CMixer::SrcLineName(bool longName) const {
  const QString& name = longName ? srcLine_.szName : srcLine_.szShortName;
  const qsizetype nul = name.indexOf(QChar(0));
  return nul < 0 ? name : name.left(nul);
}

int32_t CMixer::numSrcLineChannels() const { return static_cast<int32_t>(srcLine_.cChannels); }
int32_t CMixer::numSrcLineControls() const { return static_cast<int32_t>(srcLine_.cControls); }
int32_t CMixer::numSrcControlChannels() const {
  return static_cast<int32_t>(srcDetails_.cChannels);
}
int32_t CMixer::numSrcLineConnections() const {
  return static_cast<int32_t>(srcLine_.cConnections);
}
bool CMixer::SrcLineActive() const { return (srcLine_.fdwLine & MIXERLINE_LINEF_ACTIVE) != 0; }
bool CMixer::SrcLineDisconnected() const {
  return (srcLine_.fdwLine & MIXERLINE_LINEF_DISCONNECTED) != 0;
}
int32_t CMixer::SrcLineType() const { return static_cast<int32_t>(srcLine_.dwComponentType); }
int32_t CMixer::SrcLineTarget() const { return static_cast<int32_t>(srcLine_.Target.dwType); }

// ---- Controls ---------------------------------------------------------------------------------

const MIXERCONTROL& CMixer::currentDstControl(const char* member) const {
  return at(dstControls_, curDstControl_, member);
}

const MIXERCONTROL& CMixer::currentSrcControl(const char* member) const {
  return at(srcControls_, curSrcControl_, member);
}

namespace {

// Fills a line's control table and sizes its value list; shared by both initialisers.
int32_t initializeControls(MixerSystem* system, uint32_t handle, const MIXERLINE& line,
                           std::vector<MIXERCONTROL>& controls, std::vector<QVariant>& values,
                           const QString& source, const QString& mixerName,
                           const QString& errorLabel) {
  // The controls are counted per line and the values per channel: a stereo line with three
  // controls gets three control entries and two values. The value list belongs to whichever
  // control is selected, so it starts empty here. Both tables are replaced before the query, so
  // nothing of the previous line survives a failure.
  controls.assign(line.cControls, MIXERCONTROL{});
  values.assign(line.cChannels, QVariant());
  if (line.cControls == 0) return 0;  // nothing to ask for; every control index is refused
  std::vector<MIXERCONTROL> buffer;
  const int32_t r = system ? system->GetLineControls(handle, line.dwLineID, line.cControls, buffer)
                           : int32_t{MMSYSERR_INVALHANDLE};
  if (r != MMSYSERR_NOERROR)
    throw VbError(r, source,
                  QStringLiteral("Could not retrieve control info for ") + mixerName + kCrLf +
                      errorLabel + GetMixerErrorText(r));
  // Stops at the shorter of the two tables, so if the system delivers fewer controls than the line
  // announced, the remaining entries stay blank.
  for (size_t i = 0; i < controls.size() && i < buffer.size(); ++i) controls[i] = buffer[i];
  return static_cast<int32_t>(line.cControls);
}

}  // namespace

// The lookups are given the name "DstLineID" because this runs from that setter, and an index
// error should name the property the caller used.
int32_t CMixer::InitializeDstControls() {
  const MIXERLINE& line = currentDstLine("DstLineID");
  return initializeControls(system_.get(), at(handles_, curDevice_, "DstLineID"), line,
                            dstControls_, dstValues_,
                            QStringLiteral("CMixer:InitializeDstControls"),
                            GetMixerName(curDevice_), QStringLiteral("Error:"));
}

int32_t CMixer::InitializeSrcControls() {
  return initializeControls(system_.get(), at(handles_, curDevice_, "SrcLineID"), srcLine_,
                            srcControls_, srcValues_, QStringLiteral("CMixer:InitializeSrcLine"),
                            GetMixerName(curDevice_), QStringLiteral("Error: "));
}

// Sorts control types by how their value is handled: 0 is on/off, 1 an unsigned quantity, 2 a
// signed one, and 3 a type whose value is not transferred. The transfer helpers treat 1 and 2
// alike, as a plain 32-bit number; only 0 and 3 get a path of their own. A type not listed falls
// into 3, so a new type has to be added here before its value can be read or set.
int CMixer::GetControlValueKind(uint32_t controlType) {
  switch (controlType) {
    case MIXERCONTROL_CONTROLTYPE_BOOLEANMETER:
    case MIXERCONTROL_CONTROLTYPE_BOOLEAN:
    case MIXERCONTROL_CONTROLTYPE_ONOFF:
    case MIXERCONTROL_CONTROLTYPE_MUTE:
    case MIXERCONTROL_CONTROLTYPE_MONO:
    case MIXERCONTROL_CONTROLTYPE_LOUDNESS:
    case MIXERCONTROL_CONTROLTYPE_STEREOENH:
    case 0x20010006:
      return 0;
    case MIXERCONTROL_CONTROLTYPE_UNSIGNED:
    case MIXERCONTROL_CONTROLTYPE_PERCENT:
    case MIXERCONTROL_CONTROLTYPE_FADER:
    case MIXERCONTROL_CONTROLTYPE_VOLUME:
    case MIXERCONTROL_CONTROLTYPE_BASS:
    case MIXERCONTROL_CONTROLTYPE_TREBLE:
    case MIXERCONTROL_CONTROLTYPE_EQUALIZER:
    case MIXERCONTROL_CONTROLTYPE_MICROTIME:
    case MIXERCONTROL_CONTROLTYPE_MILLITIME:
      return 1;
    case MIXERCONTROL_CONTROLTYPE_PEAKMETER:
    case MIXERCONTROL_CONTROLTYPE_SIGNED:
    case MIXERCONTROL_CONTROLTYPE_DECIBELS:
    case MIXERCONTROL_CONTROLTYPE_SLIDER:
    case MIXERCONTROL_CONTROLTYPE_PAN:
    case MIXERCONTROL_CONTROLTYPE_QSOUNDPAN:
      return 2;
    default:
      return 3;
  }
}

namespace {

// Reads the values of one control into the value list; shared by both lines.
int32_t readControl(MixerSystem* system, int32_t device, const MIXERCONTROL& control,
                    const MIXERLINE& line, MIXERCONTROLDETAILS& details,
                    std::vector<QVariant>& values, const QString& source, const QString& mixerName,
                    const char* member) {
  const uint32_t channels = channelsOf(control, line);
  details.cChannels = channels;
  const int kind = CMixer::GetControlValueKind(control.dwControlType);
  // No device call is made for these controls: entry 0 gets a fixed 1, the other entries keep what
  // they held, and the channel count is still returned.
  if (kind == 3) {
    at(values, 0, member) = QVariant(int32_t{1});
    return static_cast<int32_t>(channels);
  }
  fillDetails(details, control, channels);
  std::vector<int32_t> buffer(channels, 0);
  // Values are requested by device index, whereas the line and control queries use the open
  // handle. A missing mixer system is accordingly reported as a missing driver.
  const int32_t r = system
                        ? system->GetControlDetails(static_cast<uint32_t>(device), details, buffer)
                        : int32_t{MMSYSERR_NODRIVER};
  if (r != MMSYSERR_NOERROR)
    throw VbError(r, source,
                  QStringLiteral("Could not retrieve control info for ") + mixerName + kCrLf +
                      QStringLiteral("Error:") + GetMixerErrorText(r));
  // On/off controls come back as a boolean, with any nonzero reading counted as true; others come
  // back as the number itself. A uniform control fills entry 0 only.
  for (uint32_t c = 0; c < channels; ++c)
    at(values, c, member) = kind == 0 ? QVariant(buffer[c] != 0) : QVariant(buffer[c]);
  return static_cast<int32_t>(channels);
}

// Writes the value list to one control; shared by both lines.
int32_t writeControl(MixerSystem* system, int32_t device, const MIXERCONTROL& control,
                     const MIXERLINE& line, MIXERCONTROLDETAILS& details,
                     const std::vector<QVariant>& values, const QString& source,
                     const QString& mixerName, const char* member) {
  // Sends the values of all the control's channels in one call, not just the one that changed. If
  // a stereo fader was last read as 30000 and 30000 and channel 1 is then set to 100, the mixer
  // receives 30000 and 100. The list must therefore hold this control's values beforehand, which
  // selecting the control takes care of.
  const uint32_t channels = channelsOf(control, line);
  details.cChannels = channels;
  // Nothing is sent for a control without a transferable value, and no error is raised; the caller
  // only gets the channel count.
  if (CMixer::GetControlValueKind(control.dwControlType) == 3)
    return static_cast<int32_t>(channels);
  fillDetails(details, control, channels);
  std::vector<int32_t> buffer(channels, 0);
  const QString valueSource =
      QStringLiteral("CMixer:") + QLatin1String(member) + QStringLiteral("[LET]");
  // Every entry is converted before the mixer is called, so a text that is not a number or a value
  // beyond 32 bits raises an error while the device is still unchanged. An entry that was never
  // filled is sent as 0, and true as -1.
  for (uint32_t c = 0; c < channels; ++c) buffer[c] = toLong(at(values, c, member), valueSource);
  const int32_t r = system
                        ? system->SetControlDetails(static_cast<uint32_t>(device), details, buffer)
                        : int32_t{MMSYSERR_NODRIVER};
  if (r != MMSYSERR_NOERROR)
    throw VbError(r, source,
                  QStringLiteral("Could not retrieve control info for ") + mixerName + kCrLf +
                      QStringLiteral("Error:") + GetMixerErrorText(r));
  return static_cast<int32_t>(channels);
}

}  // namespace

// The transfer helpers also record the channel count in dstDetails_, which is where
// numDstControlChannels finds it.
int32_t CMixer::GetDstControlDetails() {
  return readControl(system_.get(), curDevice_, currentDstControl("DstChannelValue"),
                     currentDstLine("DstChannelValue"), dstDetails_, dstValues_,
                     QStringLiteral("CMixer:InitializeDstControls"), GetMixerName(curDevice_),
                     "DstChannelValue");
}

int32_t CMixer::SetDstControlDetails() {
  return writeControl(system_.get(), curDevice_, currentDstControl("DstChannelValue"),
                      currentDstLine("DstChannelValue"), dstDetails_, dstValues_,
                      QStringLiteral("CMixer:InitializeDstControls"), GetMixerName(curDevice_),
                      "DstChannelValue");
}

int32_t CMixer::GetSrcControlDetails() {
  return readControl(system_.get(), curDevice_, currentSrcControl("SrcChannelValue"), srcLine_,
                     srcDetails_, srcValues_, QStringLiteral("CMixer:InitializeSrcControls"),
                     GetMixerName(curDevice_), "SrcChannelValue");
}

int32_t CMixer::SetSrcControlDetails() {
  return writeControl(system_.get(), curDevice_, currentSrcControl("SrcChannelValue"), srcLine_,
                      srcDetails_, srcValues_, QStringLiteral("CMixer:InitializeSrcControls"),
                      GetMixerName(curDevice_), "SrcChannelValue");
}

int32_t CMixer::DstControlID() const { return curDstControl_; }

// Selecting a control reads its values at once. The value list is shared by all controls of the
// line, so without this read the next write would send the previous control's values for the
// channels it does not change. The channel goes back to 0.
void CMixer::DstControlID(int32_t index) {
  const uint32_t n = currentDstLine("DstControlID").cControls;
  if (index < 0 || static_cast<uint32_t>(index) >= n)
    outOfRange("CMixer:DstcontrolID[LET]", QStringLiteral("There are only ") + count(n) +
                                               QStringLiteral(" controls  on this line."));
  curDstControl_ = index;
  curDstChannel_ = 0;
  GetDstControlDetails();
}

int32_t CMixer::SrcControlID() const { return curSrcControl_; }

// The count comes from srcLine_, which SrcLineID fills, so a source line has to be selected before
// one of its controls.
void CMixer::SrcControlID(int32_t index) {
  const uint32_t n = srcLine_.cControls;
  if (index < 0 || static_cast<uint32_t>(index) >= n)
    outOfRange("CMixer:SrccontrolID[LET]", QStringLiteral("There are only ") + count(n) +
                                               QStringLiteral(" controls  on this line."));
  curSrcControl_ = index;
  curSrcChannel_ = 0;
  GetSrcControlDetails();
}

// The limits come from the table loaded with the line, so asking for them makes no mixer call.
int32_t CMixer::DstChannelMaxValue() const {
  return currentDstControl("DstChannelMaxValue").lMaximum;
}
int32_t CMixer::DstChannelMinValue() const {
  return currentDstControl("DstChannelMinValue").lMinimum;
}
int32_t CMixer::SrcChannelMaxValue() const {
  return currentSrcControl("SrcChannelMaxValue").lMaximum;
}
int32_t CMixer::SrcChannelMinValue() const {
  return currentSrcControl("SrcChannelMinValue").lMinimum;
}

int32_t CMixer::DstControlType() const {
  return static_cast<int32_t>(currentDstControl("DstControlType").dwControlType);
}
int32_t CMixer::SrcControlType() const {
  return static_cast<int32_t>(currentSrcControl("SrcControlType").dwControlType);
}

QString CMixer::DstControlName(bool longName) const {
  const MIXERCONTROL& c = currentDstControl("DstControlName");
  return longName ? c.szName : c.szShortName;
}

QString CMixer::SrcControlName(bool longName) const {
  const MIXERCONTROL& c = currentSrcControl("SrcControlName");
  return longName ? c.szName : c.szShortName;
}

// ---- Channels ---------------------------------------------------------------------------------

int32_t CMixer::DstChannelID() const { return curDstChannel_; }

// Checked against the channels of the line, not those of the control. On a stereo line channel 1
// is accepted even for a uniform control; valueIndex then maps it to the one shared value.
void CMixer::DstChannelID(int32_t index) {
  const uint32_t n = currentDstLine("DstChannelID").cChannels;
  if (index < 0 || static_cast<uint32_t>(index) >= n)
    outOfRange("CMixer:DstChannelID[LET]", QStringLiteral("There are only ") + count(n) +
                                               QStringLiteral(" channels  on this line."));
  curDstChannel_ = index;
}

// Reads the whole control again on each call, so a change made by another program is seen. For the
// same reason the getter is not const and can raise a mixer error.
QVariant CMixer::DstChannelValue() {
  GetDstControlDetails();
  return at(dstValues_, valueIndex(currentDstControl("DstChannelValue"), curDstChannel_),
            "DstChannelValue");
}

// The value goes into the list first and the list is then written out. If the conversion or the
// mixer call fails, the new value stays in the list until the next successful read replaces it.
void CMixer::DstChannelValue(const QVariant& value) {
  at(dstValues_, valueIndex(currentDstControl("DstChannelValue"), curDstChannel_),
     "DstChannelValue") = value;
  SetDstControlDetails();
}

int32_t CMixer::SrcChannelID() const { return curSrcChannel_; }

// Only moves the index; no value is read until SrcChannelValue is called.
void CMixer::SrcChannelID(int32_t index) {
  const uint32_t n = srcLine_.cChannels;
  if (index < 0 || static_cast<uint32_t>(index) >= n)
    outOfRange("CMixer:SrcChannelID[LET]", QStringLiteral("There are only ") + count(n) +
                                               QStringLiteral(" channels  on this line."));
  curSrcChannel_ = index;
}

QVariant CMixer::SrcChannelValue() {
  GetSrcControlDetails();
  return at(srcValues_, valueIndex(currentSrcControl("SrcChannelValue"), curSrcChannel_),
            "SrcChannelValue");
}

// Works like the destination side, on the source line's own list. For a mute control, true is kept
// in the list as true and sent as -1.
void CMixer::SrcChannelValue(const QVariant& value) {
  at(srcValues_, valueIndex(currentSrcControl("SrcChannelValue"), curSrcChannel_),
     "SrcChannelValue") = value;
  SetSrcControlDetails();
}

}  // namespace tarvo
