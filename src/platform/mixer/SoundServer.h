#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarvo {

// One sink (an output) or one source (an input, or the monitor of a sink) of the sound server.
struct SoundPort {
  uint32_t index = 0;             // the server's index
  QString name;                   // the server's unique name ("alsa_output.pci-...", "pfl")
  QString description;            // the readable name; SDL lists an output device by it
  int channels = 0;               // number of channels
  std::vector<uint32_t> volumes;  // one raw volume per channel; SoundServer::kNormVolume is 100 %
  bool mute = false;
  bool running = false;    // a stream is playing or recording through it
  bool suspended = false;  // closed by the server while idle
  bool unplugged = false;  // its active port reports nothing plugged in (headphone jack, line)
  QString formFactor;      // the "device.form_factor" property ("headphone", "microphone", ...)
  QString monitorOf;       // sources only: the name of the sink this source monitors, else empty
};

// What an operation on the server came to.
enum class SoundServerStatus {
  Ok,
  NoServer,  // no server could be reached, or the connection was lost
  NotFound,  // no sink or source of that name
  Invalid,   // the server refused the values (channel count, range)
  TimedOut,  // the server did not answer within the time limit
  Failed,    // any other refusal by the server
};

// A small synchronous client of the sound server (PulseAudio, or PipeWire through its pulse
// interface). Every call runs the client's own main loop on the calling thread until the
// answer arrives or the time limit passes, so no call ever hangs on a missing or stuck server.
// Not thread-safe: use one object from one thread.
class SoundServer {
 public:
  static constexpr uint32_t kNormVolume = 0x10000U;  // 100 %, 0 dB
  static constexpr uint32_t kMutedVolume = 0;
  static constexpr int kDefaultTimeoutMs = 2000;

  // `server` names the server as libpulse takes it ("unix:/run/user/1000/pulse/native"); empty
  // means the default one (PULSE_SERVER, the client configuration, the user's runtime folder).
  explicit SoundServer(QString server = {}, int timeoutMs = kDefaultTimeoutMs);
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  // Connects when not connected; true when a connection is ready. Never starts a server.
  bool connect();
  // Drops the connection.
  void disconnect();
  // True while the connection is ready (it turns false when the server goes away).
  bool isConnected() const;
  // The last failure in words (for logs and messages).
  QString errorText() const;

  // The server's version ("16.1"), or empty when not connected.
  QString serverVersion();

  SoundServerStatus listSinks(std::vector<SoundPort>& sinks);
  SoundServerStatus listSources(std::vector<SoundPort>& sources);
  SoundServerStatus sink(const QString& name, SoundPort& port);
  SoundServerStatus source(const QString& name, SoundPort& port);

  // Sets every channel's volume; the count must match the port's channel count, or be 1 to set
  // all channels alike.
  SoundServerStatus setSinkVolume(const QString& name, const std::vector<uint32_t>& volumes);
  SoundServerStatus setSourceVolume(const QString& name, const std::vector<uint32_t>& volumes);
  SoundServerStatus setSinkMute(const QString& name, bool mute);
  SoundServerStatus setSourceMute(const QString& name, bool mute);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace tarvo
