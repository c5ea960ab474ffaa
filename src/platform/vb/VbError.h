#pragma once

#include <QString>
#include <exception>
#include <string>

namespace tarvo {

// A run-time error as the program's procedures raise and catch it: a number, the source that
// raised it ("CMixer:MixerID[LET]") and a description. A procedure with an error handler catches
// it (and any std::exception) and shows the description; the error log keeps where it came from.
class VbError : public std::exception {
 public:
  VbError(int number, QString source, QString description, int line = 0)
      : number_(number),
        source_(std::move(source)),
        description_(std::move(description)),
        line_(line),
        what_(description_.toStdString()) {}

  int number() const { return number_; }
  const QString& source() const { return source_; }
  const QString& description() const { return description_; }
  int line() const { return line_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  int number_;
  QString source_;
  QString description_;
  int line_;
  std::string what_;
};

// The standard run-time error numbers the program relies on.
enum VbErrorNumber : int {
  vbErrInvalidProcedureCall = 5,
  vbErrOverflow = 6,
  vbErrSubscriptOutOfRange = 9,
  vbErrTypeMismatch = 13,
  vbErrFileNotFound = 53,
  vbErrFileAlreadyExists = 58,
  vbErrDiskFull = 61,
  vbErrPermissionDenied = 70,
  vbErrPathFileAccess = 75,
  vbErrPathNotFound = 76,
  vbErrInvalidPropertyValue = 380,
};

}  // namespace tarvo
