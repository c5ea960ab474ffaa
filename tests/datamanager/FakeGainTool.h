#pragma once

// A fake gain tool for the levelling tests: a shell script put in place of mp3gain that logs its
// arguments and answers from canned files per mode and file name.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "datamanager/Mp3GainTool.h"

namespace tarvo::test {

// The fake mp3gain: every call is logged as one line of its arguments (TAB-separated) followed by
// the LC_ALL it saw; what it prints and its exit code come from <dir>/<mode>.<file name>.{out,err,
// rc}, mode being read (-o -s c), change (-g) or analyse (-o). A change is made on the levelling's
// hidden copy of a file: its answers are those of the file's own name, and the log names the file.
// With <dir>/change.<file name>.act holding "level" the change does to the copy what the real
// tool does to a file (its work file written, the copy deleted, the work file renamed), adding
// the line "levelled <steps>"; holding "kill", the tool is killed just before that rename.
class FakeGainTool {
 public:
  explicit FakeGainTool(const QString& dir) : dir_(dir) {
    QDir().mkpath(dir_);
    const QString script = dir_ + QStringLiteral("/mp3gain");
    QFile f(script);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        QStringLiteral("#!/bin/sh\n"
                       "dir='%1'\n"
                       "{ for a in \"$@\"; do printf '%s\\t' \"$a\"; done; printf 'LC_ALL=%s\\n' "
                       "\"$LC_ALL\"; } >> \"$dir/argv.log\"\n"
                       "for last in \"$@\"; do :; done\n"
                       "name=$(basename \"$last\")\n"
                       "case \"$name\" in .*.level-mp3) name=${name#.}; name=${name%%.level-mp3} ;; "
                       "esac\n"
                       "case \"$1 $2\" in\n"
                       "  '-o -s') mode=read ;;\n"
                       "  '-g '*) mode=change ;;\n"
                       "  *) mode=analyse ;;\n"
                       "esac\n"
                       "base=\"$dir/$mode.$name\"\n"
                       "if [ -f \"$base.act\" ]; then\n"
                       "  work=\"${last%%???}TMP\"\n"
                       "  { cat \"$last\"; printf 'levelled %s\\n' \"$2\"; } > \"$work\"\n"
                       "  rm -f \"$last\"\n"
                       "  [ \"$(cat \"$base.act\")\" = kill ] && kill -9 $$\n"
                       "  mv \"$work\" \"$last\"\n"
                       "fi\n"
                       "[ -f \"$base.err\" ] && cat \"$base.err\" >&2\n"
                       "[ -f \"$base.out\" ] && cat \"$base.out\"\n"
                       "[ -f \"$base.rc\" ] && exit \"$(cat \"$base.rc\")\"\n"
                       "exit 0\n")
            .arg(dir_)
            .toUtf8());
    f.close();
    ::chmod(script.toLocal8Bit().constData(), 0755);
    Mp3GainTool::SetProgramOverride(script);
  }
  ~FakeGainTool() { Mp3GainTool::SetProgramOverride(QString()); }

  void answer(const QString& mode, const QString& fileName, const QByteArray& out, int rc = 0,
              const QByteArray& err = {}) {
    write(mode + QLatin1Char('.') + fileName + QStringLiteral(".out"), out);
    write(mode + QLatin1Char('.') + fileName + QStringLiteral(".rc"), QByteArray::number(rc));
    if (!err.isEmpty()) write(mode + QLatin1Char('.') + fileName + QStringLiteral(".err"), err);
  }

  // What the tool does on a change of `fileName`: "level" or "kill" (see above).
  void act(const QString& fileName, const QByteArray& what) {
    write(QStringLiteral("change.") + fileName + QStringLiteral(".act"), what);
  }

  // The calls so far, each its argument list; the last item is "LC_ALL=<value>". With `asGiven`
  // false a levelling copy is named by the file it is a copy of.
  QList<QStringList> calls(bool asGiven = false) const {
    QList<QStringList> out;
    QFile f(dir_ + QStringLiteral("/argv.log"));
    if (!f.open(QIODevice::ReadOnly)) return out;
    static const QRegularExpression copy(QStringLiteral("/\\.([^/]+)\\.level-mp3$"));
    for (const QByteArray& line : f.readAll().split('\n')) {
      if (line.isEmpty()) continue;
      QStringList call = QString::fromUtf8(line).split(QLatin1Char('\t'));
      if (!asGiven)
        for (QString& a : call) a.replace(copy, QStringLiteral("/\\1"));
      out.append(call);
    }
    return out;
  }
  // The calls without the LC_ALL item.
  QList<QStringList> argvs() const {
    QList<QStringList> out = calls();
    for (QStringList& c : out) c.removeLast();
    return out;
  }

  // What the real tool prints.
  static QByteArray stored(const QString& path, const QString& dbGain,
                           const QString& amplitude = QStringLiteral("9000.000000")) {
    return "File\tMP3 gain\tdB gain\tMax Amplitude\tMax global_gain\tMin global_gain\tAlbum "
           "gain\tAlbum dB gain\tAlbum Max Amplitude\tAlbum Max global_gain\tAlbum Min "
           "global_gain\n" +
           (path + QStringLiteral("\t-2\t") + dbGain + QLatin1Char('\t') + amplitude +
            QStringLiteral("\t170\t100\tNA\tNA\tNA\tNA\tNA\n"))
               .toUtf8();
  }
  static QByteArray notStored(const QString& path) {
    return "File\tMP3 gain\tdB gain\tMax Amplitude\tMax global_gain\tMin global_gain\tAlbum "
           "gain\tAlbum dB gain\tAlbum Max Amplitude\tAlbum Max global_gain\tAlbum Min "
           "global_gain\n" +
           (path + QStringLiteral("\tNA\tNA\tNA\tNA\tNA\tNA\tNA\tNA\tNA\tNA\n")).toUtf8();
  }
  static QByteArray analysis(const QString& path, const QString& dbGain) {
    const QByteArray values =
        ("\t-3\t" + dbGain + QStringLiteral("\t9347.011719\t168\t100\n")).toUtf8();
    return "File\tMP3 gain\tdB gain\tMax Amplitude\tMax global_gain\tMin global_gain\n" +
           path.toUtf8() + values + "\"Album\"" + values;
  }

 private:
  void write(const QString& name, const QByteArray& bytes) {
    QFile f(dir_ + QLatin1Char('/') + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  QString dir_;
};

}  // namespace tarvo::test
