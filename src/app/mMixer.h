#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/audio/DeviceList.h"

namespace tarvo {

class SoundServer;
struct SoundPort;

// ---- Small helpers of the mixer class ---------------------------------------------------------

// The low 16 bits of a value as a signed 16-bit number (bit 15 set gives a negative number).
int16_t LoWord(int32_t value);
// The low 8 bits of a 16-bit value.
int LoByte(int16_t value);
// Bits 8 to 15 of a value.
int HiByte(int32_t value);
// The text of a mixer result code ("no error", "invalid line", ..., "unknown error").
QString GetMixerErrorText(int32_t code);

// The numbers of the mixer interface: result codes, line and control kinds. In their own
// namespace so that other layers may use the same names for their own devices.
namespace mixerapi {

// ---- Result codes of the mixer calls ----------------------------------------------------------

enum MixerResult : int32_t {
  MMSYSERR_NOERROR = 0,
  MMSYSERR_ERROR = 1,
  MMSYSERR_BADDEVICEID = 2,
  MMSYSERR_INVALHANDLE = 5,
  MMSYSERR_NODRIVER = 6,
  MMSYSERR_NOTSUPPORTED = 8,
  MMSYSERR_INVALPARAM = 11,
  MIXERR_INVALLINE = 1024,
  MIXERR_INVALCONTROL = 1025,
  MIXERR_INVALVALUE = 1026,
};

// ---- Line and control kinds -------------------------------------------------------------------

// Line flags.
constexpr uint32_t MIXERLINE_LINEF_ACTIVE = 0x1;
constexpr uint32_t MIXERLINE_LINEF_DISCONNECTED = 0x8000;
constexpr uint32_t MIXERLINE_LINEF_SOURCE = 0x80000000;

// Component types of destination lines (0x0...) and source lines (0x1000...).
constexpr uint32_t MIXERLINE_COMPONENTTYPE_DST_UNDEFINED = 0x0;
constexpr uint32_t MIXERLINE_COMPONENTTYPE_DST_DIGITAL = 0x1;
constexpr uint32_t MIXERLINE_COMPONENTTYPE_DST_LINE = 0x2;
constexpr uint32_t MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 0x4;
constexpr uint32_t MIXERLINE_COMPONENTTYPE_DST_HEADPHONES = 0x5;
constexpr uint32_t MIXERLINE_COMPONENTTYPE_DST_WAVEIN = 0x7;
constexpr uint32_t MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED = 0x1000;
constexpr uint32_t MIXERLINE_COMPONENTTYPE_SRC_DIGITAL = 0x1001;
constexpr uint32_t MIXERLINE_COMPONENTTYPE_SRC_LINE = 0x1002;
constexpr uint32_t MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE = 0x1003;
constexpr uint32_t MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = 0x1008;
constexpr uint32_t MIXERLINE_COMPONENTTYPE_SRC_ANALOG = 0x100A;

// Target types of a line.
constexpr uint32_t MIXERLINE_TARGETTYPE_UNDEFINED = 0;
constexpr uint32_t MIXERLINE_TARGETTYPE_WAVEOUT = 1;
constexpr uint32_t MIXERLINE_TARGETTYPE_WAVEIN = 2;

// Control flags.
constexpr uint32_t MIXERCONTROL_CONTROLF_UNIFORM = 0x1;

// Control types: class (high nibble), subclass and units, as the mixer interface numbers them.
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_CUSTOM = 0x00000000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_BOOLEANMETER = 0x10010000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_SIGNEDMETER = 0x10020000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_PEAKMETER = 0x10020001;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_UNSIGNEDMETER = 0x10030000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_BOOLEAN = 0x20010000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_ONOFF = 0x20010001;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_MUTE = 0x20010002;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_MONO = 0x20010003;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_LOUDNESS = 0x20010004;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_STEREOENH = 0x20010005;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_BASS_BOOST = 0x20012277;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_BUTTON = 0x21010000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_SIGNED = 0x30020000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_UNSIGNED = 0x30030000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_DECIBELS = 0x30040000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_PERCENT = 0x30050000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_SLIDER = 0x40020000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_PAN = 0x40020001;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_QSOUNDPAN = 0x40020002;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_FADER = 0x50030000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_BASS = 0x50030002;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_TREBLE = 0x50030003;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_EQUALIZER = 0x50030004;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_MICROTIME = 0x60030000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_MILLITIME = 0x61030000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_SINGLESELECT = 0x70010000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_MUX = 0x70010001;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_MULTIPLESELECT = 0x71010000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_MIXER = 0x71010001;

}  // namespace mixerapi

// Bounds of the volume controls: the sound server's 100 % maps to the top of the scale.
constexpr int32_t kMixerVolumeMaximum = 65535;

// ---- Mixer records ----------------------------------------------------------------------------

// Capabilities of one mixer device.
struct MIXERCAPS {
  uint16_t wMid = 0;
  uint16_t wPid = 0;
  uint32_t vDriverVersion = 0;  // major version in bits 8..15, minor in bits 0..7
  QString szPname;              // the device name
  uint32_t fdwSupport = 0;
  uint32_t cDestinations = 0;
};

// One destination or source line.
struct MIXERLINE {
  uint32_t cbStruct = 0;
  uint32_t dwDestination = 0;
  uint32_t dwSource = 0;
  uint32_t dwLineID = 0;
  uint32_t fdwLine = 0;
  uint32_t dwUser = 0;
  uint32_t dwComponentType = 0;
  uint32_t cChannels = 0;
  uint32_t cConnections = 0;
  uint32_t cControls = 0;
  QString szShortName;  // at most 15 characters
  QString szName;       // at most 63 characters
  struct LineTarget {
    uint32_t dwType = 0;
    uint32_t dwDeviceID = 0;
    uint16_t wMid = 0;
    uint16_t wPid = 0;
    uint32_t vDriverVersion = 0;
    QString szPname;
  } Target;
};

// One control of a line.
struct MIXERCONTROL {
  uint32_t cbStruct = 0;
  uint32_t dwControlID = 0;
  uint32_t dwControlType = 0;
  uint32_t fdwControl = 0;
  uint32_t cMultipleItems = 0;
  QString szShortName;  // at most 15 characters
  QString szName;       // at most 63 characters
  int32_t lMinimum = 0;
  int32_t lMaximum = 0;
};

// Request for the values of one control: one 32-bit value per channel.
struct MIXERCONTROLDETAILS {
  uint32_t cbStruct = 0;
  uint32_t dwControlID = 0;
  uint32_t cChannels = 0;
  uint32_t cMultipleItems = 0;
  uint32_t cbDetails = 0;
};

constexpr uint32_t kMixerLineSize = 168;
constexpr uint32_t kMixerControlSize = 148;
constexpr uint32_t kMixerLineControlsSize = 24;
constexpr uint32_t kMixerControlDetailsSize = 24;

// ---- Where the mixer devices come from --------------------------------------------------------

// The names of the mixer devices: the audio engine's output devices, under the names the engine
// opens them by. Tests replace the provider with a fixed list; an empty function restores the
// engine's list. Both may be called from any thread.
using MixerDeviceNameProvider = std::function<QStringList()>;
void setMixerDeviceNameProvider(MixerDeviceNameProvider provider);
QStringList mixerDeviceNames();

// Asks the audio system for its devices in the background and waits at most `timeoutMs`,
// running the event loop meanwhile so the calling window keeps drawing. False when the sound
// system (the sound server) did not answer in time. True at once while a provider stands in for
// the engine's list.
bool mixerDevicesAnswer(int timeoutMs = kDeviceListTimeoutMs);

// The machine's mixer devices as one snapshot taken when it is made: the names from the device
// name provider, and for each name the sound server's sink whose description is that name (the
// name SDL gives a device under PulseAudio or PipeWire). Line and control values are read and
// written live through the sound server.
//
// How a device maps to lines and controls:
//  - A device with a sink has one destination line, the sink (component type speakers, or
//    headphones when the sink says so; target wave output). A device without one (no sound
//    server, or a device the server does not know) has no destination lines.
//  - The source lines of that destination are the recording side of the server: every source
//    that is not the monitor of another sink, in the server's order, then the monitor of the
//    device's own sink (component type analog: what the device plays). Microphone-like sources
//    have component type microphone, others undefined; target wave input.
//  - Every line has two controls: VOLUME (one value per channel, 0 to 65535, the server's 100 %
//    at 65535, linear in the server's volume) and MUTE (uniform: one value for all channels,
//    0 or 1).
//  - Calls that need the server when it cannot be reached return MMSYSERR_NODRIVER; a sink or
//    source that went away since the snapshot gives MIXERR_INVALLINE; an unknown control
//    MIXERR_INVALCONTROL; a value out of range MIXERR_INVALVALUE.
class MixerSystem {
 public:
  MixerSystem();
  ~MixerSystem();
  MixerSystem(const MixerSystem&) = delete;
  MixerSystem& operator=(const MixerSystem&) = delete;

  bool serverConnected() const;
  uint32_t GetNumDevs() const;
  int32_t GetDevCaps(uint32_t deviceId, MIXERCAPS& caps) const;
  int32_t Open(uint32_t& handle, uint32_t deviceId);
  int32_t Close(uint32_t handle);
  // Reads line.dwDestination of the device behind `handle`.
  int32_t GetLineInfoDestination(uint32_t handle, MIXERLINE& line);
  // Reads source line.dwSource of destination line.dwDestination of the device behind `handle`.
  int32_t GetLineInfoSource(uint32_t handle, MIXERLINE& line);
  // All controls of the line with the given id.
  int32_t GetLineControls(uint32_t handle, uint32_t lineId, uint32_t cControls,
                          std::vector<MIXERCONTROL>& controls);
  int32_t GetControlDetails(uint32_t deviceId, const MIXERCONTROLDETAILS& details,
                            std::vector<int32_t>& values);
  int32_t SetControlDetails(uint32_t deviceId, const MIXERCONTROLDETAILS& details,
                            const std::vector<int32_t>& values);

 private:
  struct Port;  // a sink or source as the snapshot saw it
  struct Device;
  int32_t deviceOf(uint32_t handle, const Device*& device) const;
  int32_t lineOf(const Device& device, uint32_t lineOrdinal, const Port*& port) const;
  void describeLine(const Device& device, uint32_t lineOrdinal, MIXERLINE& line) const;
  int32_t readPort(const Port& port, SoundPort& live);

  std::unique_ptr<SoundServer> server_;
  bool connected_ = false;
  uint32_t version_ = 0;
  std::vector<Device> devices_;
  std::vector<std::pair<uint32_t, uint32_t>> handles_;  // handle, device
  uint32_t nextHandle_ = 1;
};

}  // namespace tarvo
