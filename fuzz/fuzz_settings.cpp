// The settings file (an INI file the user may edit by hand) and the conversions the program reads
// its values with: every key of every section is read back and converted as a number, a whole
// number, a flag and a list of folders, and its number formatted in the plain fixed patterns.

#include <stdlib.h>

#include <QSettings>

#include "FuzzSupport.h"
#include "app/DeclairStart.h"
#include "platform/settings/Settings.h"
#include "platform/vb/Vb.h"
#include "platform/vb/VbError.h"

using namespace tarvo;

namespace {

void convert(const QString& text) {
  try {
    (void)CDbl(text);
  } catch (const VbError&) {
  }
  try {
    (void)CLng(text);
  } catch (const VbError&) {
  }
  try {
    (void)CInt(text);
  } catch (const VbError&) {
  }
  try {
    (void)Val(text);
  } catch (const VbError&) {
  }
  (void)IsNumeric(text);
  (void)Format(text, QStringLiteral("#0"));
  (void)text.split(u',');
  // The number of the text in the patterns of digit placeholders alone: Format's short way for
  // them gives the general formatter's text.
  try {
    const double number = Val(text);
    for (const char* pattern : {"#0", "0", "0.0", "#0.00", "000.000", "0.0000000"}) {
      const QString p = QString::fromLatin1(pattern);
      if (Format(number, p) != detail::formatNumberGeneral(number, p))
        fuzz::fail("a plain fixed pattern differs from the general formatter");
    }
  } catch (const VbError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool environment = [] {
    ::setenv("XDG_CONFIG_HOME", fuzz::scratchFolder().toLocal8Bit().constData(), 1);
    return true;
  }();
  (void)environment;
  QFile file(settingsFilePath());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) fuzz::fail("settings not written");
  file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  file.close();

  QSettings store(settingsFilePath(), QSettings::IniFormat);
  int budget = 64;
  for (const QString& section : store.childGroups()) {
    store.beginGroup(section);
    const QStringList keys = store.childKeys();
    store.endGroup();
    for (const QString& key : keys) {
      if (--budget < 0) return 0;
      convert(GetSetting(section, key, QStringLiteral("0")));
      (void)GetSettingLong(section, key, 5);
      (void)GetSettingInt(section, key, 2);
      (void)GetSettingBool(section, key, true);
    }
  }
  convert(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  return 0;
}
