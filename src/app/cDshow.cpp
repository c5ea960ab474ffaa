#include "app/cDshow.h"

#include "platform/audio/DeviceList.h"

namespace tarvo {

cDshow::cDshow() : cDshow(GraphFactory{}) {}

cDshow::cDshow(GraphFactory factory) : factory_(std::move(factory)) {
  if (!factory_) factory_ = [] { return std::make_unique<FilterGraph>(); };
}

cDshow::~cDshow() {
  renderer_.clear();
  ReleaseGraph();
}

// ---- loading ----------------------------------------------------------------------------------

void cDshow::setGraphFile(const QString& path) {
  if (loaded_) ReleaseGraph();
  BuildGraph();
  if (renderer_.isEmpty()) return;  // no renderer at all: stays unloaded, without an error
  try {
    graph_->renderFile(path);
  } catch (...) {
    ReleaseGraph();
    throw;
  }
  loaded_ = true;
  AtEnd = false;
  fileName_ = path;
  // A muted object stays silent on its new graph; unmuting restores the kept volume.
  if (muted_) graph_->setVolume(-10000);
}

void cDshow::BuildGraph() {
  graph_ = factory_();
  renderer_.clear();
  if (deviceName_.isEmpty()) deviceName_ = kDefaultDeviceName;
  if (findRenderer()) return;
  deviceName_ = kDefaultDeviceName;  // kept for every later build
  findRenderer();
}

// Walks the graph's renderers in their order; the first whose name equals the device name
// exactly is added to the graph.
bool cDshow::findRenderer() {
  const QStringList names = graph_->rendererNames();
  for (const QString& name : names) {
    if (name != deviceName_) continue;
    if (!graph_->addRenderer(name)) return false;
    renderer_ = name;
    return true;
  }
  return false;
}

bool cDshow::CanSeekForward() const { return graph_->canSeekForward(); }

bool cDshow::CanSeekBackward() const { return graph_->canSeekBackward(); }

void cDshow::ReleaseGraph() {
  graph_.reset();
  loaded_ = false;
}

// ---- level and rate ---------------------------------------------------------------------------

void cDshow::setGraphVolume(long hundredthsDb) {
  if (loaded_) graph_->setVolume(hundredthsDb);
}

long cDshow::GraphVolume() const { return loaded_ ? graph_->volume() : 0; }

void cDshow::setGraphBalance(long balance) {
  if (loaded_) graph_->setBalance(balance);
}

double cDshow::GraphRate() const { return loaded_ ? graph_->rate() : 0.0; }

void cDshow::setGraphRate(double rate) {
  if (loaded_) graph_->setRate(rate);
}

void cDshow::setGraphMute(bool mute) {
  // Muting twice would keep the silence as the volume to restore; unmuting an object that is
  // not muted would jump to a stale volume. Both change nothing.
  if (mute == muted_) return;
  if (mute) {
    savedVolume_ = GraphVolume();
    setGraphVolume(-10000);
    muted_ = true;
  } else {
    setGraphVolume(savedVolume_);
    muted_ = false;
  }
}

// ---- position and state -----------------------------------------------------------------------

double cDshow::GraphPosition() const { return loaded_ ? graph_->currentPosition() : 0.0; }

void cDshow::setGraphPosition(double seconds) {
  if (!loaded_) return;
  double target = seconds;
  bool canSeek = false;
  if (target > graph_->currentPosition()) {
    canSeek = CanSeekForward();
    const double duration = graph_->duration();
    if (target > duration) {
      target = duration;
      AtEnd = true;
    }
  }
  if (target < graph_->currentPosition()) {
    canSeek = CanSeekBackward();
    if (target < 0.0) target = 0.0;
  }
  if (canSeek) graph_->setCurrentPosition(target);
}

long cDshow::GraphPlayState() const { return loaded_ ? long(graph_->state()) : 0; }

double cDshow::GraphDuration() const { return loaded_ ? graph_->duration() : 0.0; }

double cDshow::GraphExactDuration() { return loaded_ ? graph_->exactDuration() : 0.0; }

// ---- transport --------------------------------------------------------------------------------

void cDshow::GraphPlay() {
  if (!loaded_) return;
  if (AtEnd) {
    setGraphPosition(0.0);
    AtEnd = false;
  }
  paused_ = false;
  graph_->run();
}

void cDshow::GraphPause() {
  if (!loaded_) return;
  if (!paused_) {
    graph_->pause();
    paused_ = true;
  } else {
    GraphPlay();
    paused_ = false;
  }
}

void cDshow::GraphStop() {
  if (loaded_) graph_->stop();
}

}  // namespace tarvo
