#pragma once

namespace tarvo {

// The system metrics the program asks about, numbered as the metric query it was written against
// numbers them. Values are in logical pixels (sizes) or plain numbers and flags.
enum class SystemMetric : int {
  CxScreen = 0,
  CyScreen = 1,
  CxVScroll = 2,
  CyHScroll = 3,
  CyCaption = 4,
  CxBorder = 5,
  CyBorder = 6,
  CxDlgFrame = 7,
  CyDlgFrame = 8,
  CyVThumb = 9,
  CxHThumb = 10,
  CxIcon = 11,
  CyIcon = 12,
  CxCursor = 13,
  CyCursor = 14,
  CyMenu = 15,
  CxFullScreen = 16,
  CyFullScreen = 17,
  CyKanjiWindow = 18,
  MousePresent = 19,
  CyVScroll = 20,
  CxHScroll = 21,
  Debug = 22,
  SwapButton = 23,
  CxMin = 28,
  CyMin = 29,
  CxSize = 30,
  CySize = 31,
  CxFrame = 32,
  CyFrame = 33,
  CxMinTrack = 34,
  CyMinTrack = 35,
  CxDoubleClk = 36,
  CyDoubleClk = 37,
  CxIconSpacing = 38,
  CyIconSpacing = 39,
  MenuDropAlignment = 40,
  PenWindows = 41,
  DbcsEnabled = 42,
  CMouseButtons = 43,
  Secure = 44,
  CxEdge = 45,
  CyEdge = 46,
  CxMinSpacing = 47,
  CyMinSpacing = 48,
  CxSmIcon = 49,
  CySmIcon = 50,
  CySmCaption = 51,
  CxSmSize = 52,
  CySmSize = 53,
  CxMenuSize = 54,
  CyMenuSize = 55,
  Arrange = 56,
  CxMinimized = 57,
  CyMinimized = 58,
  CxMaxTrack = 59,
  CyMaxTrack = 60,
  CxMaximized = 61,
  CyMaximized = 62,
  Network = 63,
  CleanBoot = 67,
  CxDrag = 68,
  CyDrag = 69,
  ShowSounds = 70,
  CxMenuCheck = 71,
  CyMenuCheck = 72,
  SlowMachine = 73,
  MidEastEnabled = 74,
  MouseWheelPresent = 75,
  XVirtualScreen = 76,
  YVirtualScreen = 77,
  CxVirtualScreen = 78,
  CyVirtualScreen = 79,
  CMonitors = 80,
  SameDisplayFormat = 81,
  ImmEnabled = 82,
  RemoteSession = 0x1000,
};

// Bits of the Arrange metric: where minimised windows start and which way they are laid out.
inline constexpr int kArrangeHide = 8;

// Answers one metric from the screens (QScreen), the widget style (QStyle), the style hints and
// the input devices the GUI knows of. Needs a QGuiApplication (a QApplication for the style
// metrics); without one every size is 0. A metric this system has no counterpart for answers 0.
// Queried afresh on every call.
int systemMetric(SystemMetric metric);

}  // namespace tarvo
