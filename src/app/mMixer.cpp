/*
 * Presents the sound server's outputs and inputs through calls shaped like the Windows mixer API,
 * so callers work with devices, lines, controls and MMSYSERR/MIXERR codes. The constructor takes
 * the device names and pairs each with a server sink once; later calls index into that fixed
 * table. Line queries go through a handle from Open, while control reads and writes take the
 * device number directly. Line and control numbers are computed from a line's position, so they
 * can be decoded without a lookup. Volumes, mute states and a source line's flags are read from
 * the server at each call, by the port name kept at construction.
 */
#include "app/mMixer.h"

#include <algorithm>
#include <mutex>

#include "platform/audio/DeviceList.h"
#include "platform/forms/DoEvents.h"
#include "platform/mixer/SoundServer.h"

namespace tarvo {

using namespace mixerapi;

// The low 16 bits are read as a signed number, so 40000 gives -25536.
int16_t LoWord(int32_t value) {
  return static_cast<int16_t>(static_cast<uint32_t>(value) & 0xFFFF);
}

// Going through uint16_t keeps a negative value from sign-extending: -1 gives 255.
int LoByte(int16_t value) { return static_cast<uint16_t>(value) & 0xFF; }

// Takes bits 8 to 15 only, whatever stands above them: 0x51234 gives 0x12.
int HiByte(int32_t value) { return (static_cast<uint32_t>(value) >> 8) & 0xFF; }

// Knows the general codes 0 to 20 and the mixer's own 1024 to 1026; the texts are fixed and do not
// depend on the system.
QString GetMixerErrorText(int32_t code) {
  switch (code) {
    case 0:
      return QStringLiteral("no error");
    case 1:
      return QStringLiteral("unspecified error");
    case 2:
      return QStringLiteral("device ID out of range");
    case 3:
      return QStringLiteral("driver failed enable");
    case 4:
      return QStringLiteral("device already allocated");
    case 5:
      return QStringLiteral("device handle is invalid");
    case 6:
      return QStringLiteral("no device driver present");
    case 7:
      return QStringLiteral("memory allocation error");
    case 8:
      return QStringLiteral("function isn't supported");
    case 9:
      return QStringLiteral("error value out of range");
    case 10:
      return QStringLiteral("invalid flag passed");
    case 11:
      return QStringLiteral("invalid parameter passed");
    case 12:
      return QStringLiteral("handle being used");
    case 13:
      return QStringLiteral("specified alias not found");
    case 14:
      return QStringLiteral("bad registry database");
    case 15:
      return QStringLiteral("registry key not found");
    case 16:
      return QStringLiteral("registry read error");
    case 17:
      return QStringLiteral("registry write error");
    case 18:
      return QStringLiteral("registry delete error");
    case 19:
      return QStringLiteral("registry value not found");
    case 20:
      return QStringLiteral("driver does not call DriverCallback");
    case 1024:
      return QStringLiteral("invalid line");
    case 1025:
      return QStringLiteral("invalid control");
    case 1026:
      return QStringLiteral("invalid value");
    default:
      return QStringLiteral("unknown error");
  }
}

// ---- Device names -----------------------------------------------------------------------------

namespace {

// The provider is set on the user-interface thread and read by the device-list workers of the
// configuration form, so it is copied under a lock and called outside it.
std::mutex& providerMutex() {
  // A function-local static is built at its first use, so the lock exists even for a call made
  // while other globals are being initialised.
  static std::mutex m;
  return m;
}

MixerDeviceNameProvider& provider() {
  static MixerDeviceNameProvider p;
  return p;
}

}  // namespace

// An empty provider puts the default back: mixerDeviceNames then returns outputDeviceNames again.
void setMixerDeviceNameProvider(MixerDeviceNameProvider p) {
  std::lock_guard lock(providerMutex());
  provider() = std::move(p);
}

QStringList mixerDeviceNames() {
  MixerDeviceNameProvider current;
  {
    std::lock_guard lock(providerMutex());
    current = provider();
  }
  // The lock is released by now. std::mutex is not recursive, so a provider that set another
  // provider while it was held would deadlock.
  return current ? current() : outputDeviceNames();
}

bool mixerDevicesAnswer(int timeoutMs) {
  // Names from a provider do not come from the device listing, so there is nothing to wait for.
  if (provider()) return true;
  startOutputDeviceListing();
  return waitUntil([] { return !outputDeviceListingRunning(); }, timeoutMs);
}

// ---- The mixer devices over the sound server --------------------------------------------------

namespace {

// A line ID holds the source index in its high half and the destination number, always 0 here, in
// its low half. 0xFFFF in the high half marks the destination itself, so source 2 is 0x00020000
// and the sink 0xFFFF0000.
constexpr uint32_t kDestinationLineId = 0xFFFF0000;
// A control ID is the line's ordinal times this count plus the control's kind, with ordinal 0 for
// the sink and n for source n-1. Control 5 is therefore the mute of ordinal 2, sources[1].
// Changing the count renumbers the controls.
constexpr uint32_t kControlsPerLine = 2;  // VOLUME, MUTE
constexpr uint32_t kVolumeControl = 0;
constexpr uint32_t kMuteControl = 1;

// Server volume (0x10000 = 100 %) to the mixer scale (65535 = 100 %) and back, rounded to
// nearest; the two directions give back every mixer value unchanged.
int32_t toMixerVolume(uint32_t v) {
  // 64 bits are needed because a server volume may exceed 100 % and the product then outgrows 32
  // bits. Such a volume is cut to the maximum below, so 150 % reads as full.
  const uint64_t m = (static_cast<uint64_t>(v) * 65535 + 32768) / 65536;
  return static_cast<int32_t>(std::min<uint64_t>(m, kMixerVolumeMaximum));
}

// Takes only values from 0 up, which SetControlDetails checks first; a negative one would turn
// into a huge unsigned number. 32768 becomes 32769 here, and toMixerVolume makes that 32768 again.
uint32_t toServerVolume(int32_t v) {
  return static_cast<uint32_t>((static_cast<uint64_t>(v) * 65536 + 32767) / 65535);
}

// The fixed-width text fields keep one character for their terminating NUL.
QString field(const QString& s, int width) { return s.left(width - 1); }

// Packs major and minor into two bytes: "16.1" gives 0x1001. A part that is missing or not purely
// a number counts as 0, one above 255 is held at 255, and any third part is ignored.
uint32_t versionNumber(const QString& version) {
  const QStringList parts = version.split(QLatin1Char('.'));
  auto part = [&](int i) {
    bool ok = false;
    const int n = i < parts.size() ? parts[i].toInt(&ok) : 0;
    return ok ? static_cast<uint32_t>(std::clamp(n, 0, 255)) : 0U;
  };
  return (part(0) << 8) | part(1);
}

// Success is 0, which lets the callers write "if (int32_t r = ...) return r;" and pass on any
// failure.
int32_t resultOf(SoundServerStatus s) {
  switch (s) {
    case SoundServerStatus::Ok:
      return MMSYSERR_NOERROR;
    case SoundServerStatus::NoServer:
      return MMSYSERR_NODRIVER;
    case SoundServerStatus::NotFound:
      return MIXERR_INVALLINE;
    case SoundServerStatus::Invalid:
      return MMSYSERR_INVALPARAM;
    case SoundServerStatus::TimedOut:
    case SoundServerStatus::Failed:
      return MMSYSERR_ERROR;
  }
  // Reached only by a value that is none of the enumerators.
  return MMSYSERR_ERROR;
}

bool isHeadphone(const QString& formFactor) {
  return formFactor == QLatin1String("headphone") || formFactor == QLatin1String("headset");
}

// "headset" is in both this list and isHeadphone, since it can appear as a sink and as a source.
bool isMicrophone(const QString& formFactor) {
  static const QStringList kinds{"microphone", "webcam", "headset", "handset"};
  return kinds.contains(formFactor);
}

// The two flags are independent: a port that is unplugged but not suspended is both active and
// disconnected.
uint32_t lineFlags(const SoundPort& p) {
  uint32_t f = 0;
  if (!p.suspended) f |= MIXERLINE_LINEF_ACTIVE;
  if (p.unplugged) f |= MIXERLINE_LINEF_DISCONNECTED;
  return f;
}

}  // namespace

// info is the state seen at construction. Its name is the key for later requests to the server,
// while its flags and channels may be out of date.
struct MixerSystem::Port {
  SoundPort info;
  bool isSink = false;
  uint32_t componentType = 0;
};

// Without a sink the device is still listed by name but has no lines, and each line or control
// request on it fails.
struct MixerSystem::Device {
  QString name;
  bool hasSink = false;
  Port sink;
  std::vector<Port> sources;
};

// Every name yields one device in the same order, even when the server cannot be reached or a
// listing fails; those devices merely have no lines. Device numbers therefore match positions in
// mixerDeviceNames as it was at this moment.
MixerSystem::MixerSystem() : server_(std::make_unique<SoundServer>()) {
  const QStringList names = mixerDeviceNames();
  std::vector<SoundPort> sinks;
  std::vector<SoundPort> sources;
  connected_ = server_->connect();
  if (connected_) {
    version_ = versionNumber(server_->serverVersion());
    if (server_->listSinks(sinks) != SoundServerStatus::Ok) sinks.clear();
    if (server_->listSources(sources) != SoundServerStatus::Ok) sources.clear();
  }
  // Keeps a sink from serving two devices. With two sinks described alike and three devices of
  // that name, the first two get one each and the third stays without.
  std::vector<bool> taken(sinks.size(), false);
  for (const QString& name : names) {
    Device d;
    d.name = name;
    // Devices of the same name take the sinks of that description in the server's order.
    for (size_t i = 0; i < sinks.size() && !d.hasSink; ++i) {
      if (taken[i] || sinks[i].description != name) continue;
      taken[i] = true;
      d.hasSink = true;
      d.sink.info = sinks[i];
      d.sink.isSink = true;
      d.sink.componentType = isHeadphone(sinks[i].formFactor)
                                 ? MIXERLINE_COMPONENTTYPE_DST_HEADPHONES
                                 : MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    }
    if (d.hasSink) {
      // Real inputs belong to no particular output, so each device with a sink lists them all.
      // They come first, and the monitors of the device's own sink follow; this order fixes the
      // source indexes and so the line and control IDs.
      for (const SoundPort& s : sources) {
        if (!s.monitorOf.isEmpty()) continue;
        d.sources.push_back({s, false,
                             isMicrophone(s.formFactor) ? MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE
                                                        : MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED});
      }
      for (const SoundPort& s : sources) {
        if (s.monitorOf == d.sink.info.name)
          d.sources.push_back({s, false, MIXERLINE_COMPONENTTYPE_SRC_ANALOG});
      }
    }
    devices_.push_back(std::move(d));
  }
}

// Defined here because destroying the device table needs Port and Device complete, and they are
// defined only in this file.
MixerSystem::~MixerSystem() = default;

bool MixerSystem::serverConnected() const { return connected_; }

uint32_t MixerSystem::GetNumDevs() const { return static_cast<uint32_t>(devices_.size()); }

int32_t MixerSystem::GetDevCaps(uint32_t deviceId, MIXERCAPS& caps) const {
  if (deviceId >= devices_.size()) return MMSYSERR_BADDEVICEID;
  const Device& d = devices_[deviceId];
  caps = MIXERCAPS{};
  caps.vDriverVersion = version_;
  caps.szPname = d.name;  // whole: the engine opens the device by exactly this name
  caps.cDestinations = d.hasSink ? 1 : 0;
  return MMSYSERR_NOERROR;
}

// Handles come from a counter, not from a free slot, so opening one device twice gives two handles
// that are closed separately.
int32_t MixerSystem::Open(uint32_t& handle, uint32_t deviceId) {
  if (deviceId >= devices_.size()) return MMSYSERR_BADDEVICEID;
  handle = nextHandle_++;
  handles_.emplace_back(handle, deviceId);
  return MMSYSERR_NOERROR;
}

// Closing a handle a second time returns MMSYSERR_INVALHANDLE.
int32_t MixerSystem::Close(uint32_t handle) {
  auto it = std::find_if(handles_.begin(), handles_.end(),
                         [&](const auto& h) { return h.first == handle; });
  if (it == handles_.end()) return MMSYSERR_INVALHANDLE;
  handles_.erase(it);
  return MMSYSERR_NOERROR;
}

int32_t MixerSystem::deviceOf(uint32_t handle, const Device*& device) const {
  auto it = std::find_if(handles_.begin(), handles_.end(),
                         [&](const auto& h) { return h.first == handle; });
  if (it == handles_.end()) return MMSYSERR_INVALHANDLE;
  // The index needs no check: Open accepted it, and the table does not shrink afterwards.
  device = &devices_[it->second];
  return MMSYSERR_NOERROR;
}

// The ordinal may equal the number of sources, because 0 is the sink: with three sources, 0 to 3
// are valid.
int32_t MixerSystem::lineOf(const Device& device, uint32_t lineOrdinal, const Port*& port) const {
  if (!device.hasSink || lineOrdinal > device.sources.size()) return MIXERR_INVALLINE;
  port = lineOrdinal == 0 ? &device.sink : &device.sources[lineOrdinal - 1];
  return MMSYSERR_NOERROR;
}

// The caller must have checked the ordinal, and device must be an element of devices_ itself, not
// a copy, because its number is worked out from its address.
void MixerSystem::describeLine(const Device& device, uint32_t lineOrdinal, MIXERLINE& line) const {
  const Port& p = lineOrdinal == 0 ? device.sink : device.sources[lineOrdinal - 1];
  // Saved first, since the reset on the next line wipes the caller's request along with everything
  // else.
  const uint32_t destination = line.dwDestination;
  line = MIXERLINE{};
  line.cbStruct = kMixerLineSize;
  line.dwDestination = destination;
  line.fdwLine = lineFlags(p.info);
  line.dwComponentType = p.componentType;
  line.cChannels = static_cast<uint32_t>(std::max(p.info.channels, 0));
  line.cControls = kControlsPerLine;
  line.szShortName = field(p.info.description, 16);
  line.szName = field(p.info.description, 64);
  line.Target.vDriverVersion = version_;
  if (lineOrdinal == 0) {
    line.dwLineID = kDestinationLineId | destination;
    line.cConnections = static_cast<uint32_t>(device.sources.size());
    line.Target.dwType = MIXERLINE_TARGETTYPE_WAVEOUT;
    line.Target.dwDeviceID = static_cast<uint32_t>(&device - devices_.data());
    line.Target.szPname = device.name;
  } else {
    line.dwSource = lineOrdinal - 1;
    line.dwLineID = (line.dwSource << 16) | destination;
    line.fdwLine |= MIXERLINE_LINEF_SOURCE;
    line.Target.dwType = MIXERLINE_TARGETTYPE_WAVEIN;
    line.Target.dwDeviceID = line.dwSource;
    line.Target.szPname = field(p.info.description, 32);
  }
}

// A port that has gone since construction comes back as MIXERR_INVALLINE, by way of NotFound.
int32_t MixerSystem::readPort(const Port& port, SoundPort& live) {
  const SoundServerStatus s =
      port.isSink ? server_->sink(port.info.name, live) : server_->source(port.info.name, live);
  return resultOf(s);
}

// Answers from the state kept at construction without asking the server. The caller sets
// dwDestination, and 0 is the only one there is; on failure the structure is left untouched.
int32_t MixerSystem::GetLineInfoDestination(uint32_t handle, MIXERLINE& line) {
  const Device* d = nullptr;
  if (int32_t r = deviceOf(handle, d)) return r;
  if (!d->hasSink || line.dwDestination != 0) return MIXERR_INVALLINE;
  describeLine(*d, 0, line);
  return MMSYSERR_NOERROR;
}

int32_t MixerSystem::GetLineInfoSource(uint32_t handle, MIXERLINE& line) {
  const Device* d = nullptr;
  if (int32_t r = deviceOf(handle, d)) return r;
  if (!d->hasSink || line.dwDestination != 0 || line.dwSource >= d->sources.size())
    return MIXERR_INVALLINE;
  const uint32_t ordinal = line.dwSource + 1;
  // Read the source now: its state may have changed, or it may be gone.
  SoundPort live;
  if (int32_t r = readPort(d->sources[line.dwSource], live)) return r;
  describeLine(*d, ordinal, line);
  // Replaces the flags describeLine took from the older state, so the source flag has to be set
  // again.
  line.fdwLine = MIXERLINE_LINEF_SOURCE | lineFlags(live);
  line.cChannels = static_cast<uint32_t>(std::max(live.channels, 0));
  return MMSYSERR_NOERROR;
}

int32_t MixerSystem::GetLineControls(uint32_t handle, uint32_t lineId, uint32_t cControls,
                                     std::vector<MIXERCONTROL>& controls) {
  const Device* d = nullptr;
  if (int32_t r = deviceOf(handle, d)) return r;
  uint32_t ordinal = 0;
  if ((lineId & 0xFFFF0000) == kDestinationLineId) {
    if ((lineId & 0xFFFF) != 0) return MIXERR_INVALLINE;
  } else {
    if ((lineId & 0xFFFF) != 0) return MIXERR_INVALLINE;
    ordinal = (lineId >> 16) + 1;
  }
  const Port* p = nullptr;
  if (int32_t r = lineOf(*d, ordinal, p)) return r;
  if (cControls != kControlsPerLine) return MMSYSERR_INVALPARAM;
  controls.assign(kControlsPerLine, MIXERCONTROL{});
  const QString lineName = ordinal == 0 ? QStringLiteral("Master") : p->info.description;
  MIXERCONTROL& volume = controls[kVolumeControl];
  volume.cbStruct = kMixerControlSize;
  volume.dwControlID = ordinal * kControlsPerLine + kVolumeControl;
  volume.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
  volume.szShortName = QStringLiteral("Volume");
  volume.szName = field(lineName + QStringLiteral(" Volume"), 64);
  volume.lMinimum = 0;
  volume.lMaximum = kMixerVolumeMaximum;
  MIXERCONTROL& mute = controls[kMuteControl];
  mute.cbStruct = kMixerControlSize;
  mute.dwControlID = ordinal * kControlsPerLine + kMuteControl;
  mute.dwControlType = MIXERCONTROL_CONTROLTYPE_MUTE;
  mute.fdwControl = MIXERCONTROL_CONTROLF_UNIFORM;
  mute.szShortName = QStringLiteral("Mute");
  mute.szName = field(lineName + QStringLiteral(" Mute"), 64);
  mute.lMinimum = 0;
  mute.lMaximum = 1;
  return MMSYSERR_NOERROR;
}

// Any control ID splits into ordinal and kind by division and remainder. The port is read live, so
// changes made by other programs show up.
int32_t MixerSystem::GetControlDetails(uint32_t deviceId, const MIXERCONTROLDETAILS& details,
                                       std::vector<int32_t>& values) {
  if (deviceId >= devices_.size()) return MMSYSERR_BADDEVICEID;
  if (details.cChannels == 0 || details.cMultipleItems != 0 || details.cbDetails != 4)
    return MMSYSERR_INVALPARAM;
  const Port* p = nullptr;
  // The caller named a control, not a line, so lineOf's own code is replaced.
  if (lineOf(devices_[deviceId], details.dwControlID / kControlsPerLine, p))
    return MIXERR_INVALCONTROL;
  SoundPort live;
  if (int32_t r = readPort(*p, live)) return r;
  // Channels asked for beyond those the port has stay 0: two channels on a mono port give its
  // volume and then 0.
  values.assign(details.cChannels, 0);
  if (details.dwControlID % kControlsPerLine == kMuteControl) {
    std::fill(values.begin(), values.end(), live.mute ? 1 : 0);
  } else {
    for (size_t c = 0; c < values.size() && c < live.volumes.size(); ++c)
      values[c] = toMixerVolume(live.volumes[c]);
  }
  return MMSYSERR_NOERROR;
}

int32_t MixerSystem::SetControlDetails(uint32_t deviceId, const MIXERCONTROLDETAILS& details,
                                       const std::vector<int32_t>& values) {
  if (deviceId >= devices_.size()) return MMSYSERR_BADDEVICEID;
  if (details.cChannels == 0 || details.cMultipleItems != 0 || details.cbDetails != 4 ||
      values.size() < details.cChannels)
    return MMSYSERR_INVALPARAM;
  const Port* p = nullptr;
  if (lineOf(devices_[deviceId], details.dwControlID / kControlsPerLine, p))
    return MIXERR_INVALCONTROL;
  SoundServerStatus s;
  if (details.dwControlID % kControlsPerLine == kMuteControl) {
    // Mute applies to the whole line, so only the first value counts, though one per requested
    // channel must still be passed.
    const bool mute = values[0] != 0;
    s = p->isSink ? server_->setSinkMute(p->info.name, mute)
                  : server_->setSourceMute(p->info.name, mute);
  } else {
    std::vector<uint32_t> volumes;
    for (uint32_t c = 0; c < details.cChannels; ++c) {
      // All values are checked before the server is called, so one bad channel leaves the volume
      // of the others unchanged too.
      if (values[c] < 0 || values[c] > kMixerVolumeMaximum) return MIXERR_INVALVALUE;
      volumes.push_back(toServerVolume(values[c]));
    }
    s = p->isSink ? server_->setSinkVolume(p->info.name, volumes)
                  : server_->setSourceVolume(p->info.name, volumes);
  }
  return resultOf(s);
}

}  // namespace tarvo
