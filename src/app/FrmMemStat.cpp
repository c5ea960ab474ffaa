#include "app/FrmMemStat.h"

#include <climits>
#include <exception>

#include "app/ToolForms.h"
#include "platform/vb/Vb.h"

namespace tarvo {

namespace {

// One bar's figures in bytes.
struct Figure {
  quint64 total = 0;
  quint64 available = 0;
};

// The bar takes signed 32-bit figures: both are shifted right together until the total fits, so
// the share (and the percentage shown) stays what it was.
void scaled(Figure f, int& max, int& value) {
  while (f.total > quint64(INT_MAX)) {
    f.total >>= 1;
    f.available >>= 1;
  }
  max = int(f.total);
  value = int(std::min(f.available, f.total));
}

// Runs one step of a refresh; a failing step is skipped and the refresh goes on.
template <class F>
void step(F&& f) {
  try {
    f();
  } catch (const std::exception&) {
  }
}

}  // namespace

FrmMemStat::FrmMemStat() {
  setObjectName(QStringLiteral("FrmMemStat"));
  setCaption(QStringLiteral("System Memory Status"));
  setFixedSize(330, 150);
  static const char* const kNames[] = {"Physical", "Page", "Virtual"};
  for (int i = 0; i < 3; ++i) {
    Label1[size_t(i)] = new Label(this, QStringLiteral("Label1"));
    Label1[size_t(i)]->setCaption(QString::fromLatin1(kNames[i]));
    Label1[size_t(i)]->setGeometry(12, 14 + 34 * i, 64, 22);
    Picture1[size_t(i)] = new PictureBox(this, QStringLiteral("Picture1"));
    Picture1[size_t(i)]->setGeometry(80, 12 + 34 * i, 236, 24);
  }
  Command1 = new CommandButton(this, QStringLiteral("Command1"));
  Command1->setCaption(QStringLiteral("OK"));
  Command1->setGeometry(125, 114, 80, 28);
  Command1->onClick = [this] { Command1_Click(); };

  Timer1 = new VbTimer(this, QStringLiteral("Timer1"));
  Timer1->setHandler([this] { Timer1_Timer(); });
  Timer1->setInterval(1000);
}

void FrmMemStat::Form_Initialize() {
  for (auto& b : bars_) {
    b = std::make_unique<cProgressBar>();
    b->setBackColor(vbInfoBackground);
    b->setForeColor(vbWindowText);
    b->setBarColor(vbGreen);
    b->setBarForeColor(vbBlack);
    b->setShowText(true);
  }
}

void FrmMemStat::Form_Load() {
  for (size_t i = 0; i < bars_.size(); ++i) bars_[i]->setDrawObject(Picture1[i]);
  update();
}

void FrmMemStat::Timer1_Timer() {
  ++ticks_;
  MemoryStatus status;
  step([&] { status = memoryStatus(); });
  // Without a readable /proc/meminfo the physical and page figures are unknown: empty bars.
  const std::array<Figure, 3> figures = {
      status.valid ? Figure{status.totalPhys, status.availPhys} : Figure{},
      status.valid ? Figure{status.totalPageFile, status.availPageFile} : Figure{},
      Figure{status.totalVirtual, status.availVirtual},
  };
  std::array<int, 3> max{}, value{};
  for (size_t i = 0; i < 3; ++i) scaled(figures[i], max[i], value[i]);
  // Every Max before any value, as one refresh of the three bars.
  for (size_t i = 0; i < 3; ++i) step([&] { bars_[i]->setMax(max[i]); });
  for (size_t i = 0; i < 3; ++i) step([&] { bars_[i]->setValue(value[i]); });
  for (size_t i = 0; i < 3; ++i) {
    step([&] {
      cProgressBar& b = *bars_[i];
      if (max[i] == 0) {  // nothing known: no share to show
        b.setText(QString());
        return;
      }
      const double percent = b.Percent();
      b.setBarColor(percent < 10 ? vbRed : vbGreen);
      b.setText(Format(percent, QStringLiteral("##0.000")) + QStringLiteral("%"));
    });
  }
  // Above the console, without taking the keyboard from it; a hidden window stays hidden.
  if (isVisible()) ZOrder(0);
  if (ticks_ > 5) unload(*this);
}

void FrmMemStat::Command1_Click() { unload(*this); }

void FrmMemStat::Form_Unload(int& cancel) {
  Timer1->setEnabled(false);
  for (auto& b : bars_) {
    if (b) b->setDrawObject(nullptr);
    b.reset();
  }
  ToolFormClosed(*this);
}

}  // namespace tarvo
