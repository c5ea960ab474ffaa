#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <utility>

#include "platform/dialogs/Dialogs.h"

namespace tarvo::test {

// A dialog driver for tests: installed on construction (the previous driver comes back on
// destruction), it answers every message box, input box and common dialog from queues filled in
// advance, one queue per kind, in order, and records every request.
//
// A request of a kind with no queued answer, or a message box whose prompt does not contain the
// expected text, fails the running test with the prompt's text and gets a harmless answer:
//   message box -> vbCancel, input box -> cancelled (nullopt), file dialog -> not accepted,
//   colour and font -> cancelled (nullopt), print and page setup -> not accepted.
// Answers still queued when the driver is destroyed fail the test ("answer not used: ...").
class ScriptedDialogs : public DialogDriver {
 public:
  ScriptedDialogs() : previous_(&dialogDriver()) { setDialogDriver(this); }
  ~ScriptedDialogs() override {
    setDialogDriver(previous_);
    for (const auto& a : msgBoxAnswers_)
      ADD_FAILURE() << "answer not used: message box " << a.result
                    << (a.expected.isEmpty() ? std::string()
                                             : " for \"" + a.expected.toStdString() + "\"");
    for (const auto& a : inputAnswers_)
      ADD_FAILURE() << "answer not used: input box "
                    << (a ? "\"" + a->toStdString() + "\"" : std::string("(cancel)"));
    for (const auto& a : fileAnswers_)
      ADD_FAILURE() << "answer not used: file dialog "
                    << (a.accepted ? a.files.join(QLatin1Char(',')).toStdString()
                                   : std::string("(cancel)"));
    for (const auto& a : colorAnswers_)
      ADD_FAILURE() << "answer not used: colour " << (a ? std::to_string(*a) : "(cancel)");
    for (const auto& a : fontAnswers_)
      ADD_FAILURE() << "answer not used: font " << (a ? a->name.toStdString() : "(cancel)");
    for (const auto& a : printAnswers_)
      ADD_FAILURE() << "answer not used: print dialog " << (a.accepted ? "(accepted)" : "(cancel)");
    for (const auto& a : pageSetupAnswers_)
      ADD_FAILURE() << "answer not used: page setup " << (a.accepted ? "(accepted)" : "(cancel)");
  }
  ScriptedDialogs(const ScriptedDialogs&) = delete;
  ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

  // Queues the button (vbYes, vbOK, ...) of the next message box; a non-empty expected text
  // must be part of that box's prompt.
  void answerMsgBox(int result, QString expectedPromptSubstring = {}) {
    msgBoxAnswers_.push_back({result, std::move(expectedPromptSubstring)});
  }
  // Queues the text typed into the next input box; nullopt is Cancel.
  void answerInput(std::optional<QString> text) { inputAnswers_.push_back(std::move(text)); }
  void answerFile(FileDialogAnswer answer) { fileAnswers_.push_back(std::move(answer)); }
  // Queues the BGR colour of the next colour dialog; nullopt is Cancel.
  void answerColor(std::optional<uint32_t> bgr) { colorAnswers_.push_back(bgr); }
  void answerFont(std::optional<FontChoice> font) { fontAnswers_.push_back(std::move(font)); }
  void answerPrint(PrintDialogAnswer answer) { printAnswers_.push_back(std::move(answer)); }
  void answerPageSetup(PageSetupAnswer answer) { pageSetupAnswers_.push_back(std::move(answer)); }

  // The messages shown without waiting (ShowNotice), in order; they need no answer.
  const QStringList& notices() const { return notices_; }
  void notice(const MsgBoxRequest& request) override { notices_.append(request.prompt); }

  // Prompts of the message and input boxes, in the order they were shown.
  const QStringList& prompts() const { return prompts_; }
  const QList<MsgBoxRequest>& msgBoxes() const { return msgBoxes_; }
  const QList<InputBoxRequest>& inputBoxes() const { return inputBoxes_; }
  const QList<FileDialogRequest>& fileDialogs() const { return fileDialogs_; }
  const QList<uint32_t>& colorDialogs() const { return colorDialogs_; }  // initial colours
  const QList<FontChoice>& fontDialogs() const { return fontDialogs_; }  // initial fonts
  const QList<PrintDialogRequest>& printDialogs() const { return printDialogs_; }
  const QList<PageSetupRequest>& pageSetupDialogs() const { return pageSetupDialogs_; }
  // True when every queued answer has been used.
  bool allAnswersUsed() const {
    return msgBoxAnswers_.empty() && inputAnswers_.empty() && fileAnswers_.empty() &&
           colorAnswers_.empty() && fontAnswers_.empty() && printAnswers_.empty() &&
           pageSetupAnswers_.empty();
  }

  int msgBox(const MsgBoxRequest& request) override {
    prompts_.append(request.prompt);
    msgBoxes_.append(request);
    if (msgBoxAnswers_.empty()) {
      ADD_FAILURE() << "unexpected message box: \"" << request.prompt.toStdString() << "\"";
      return vbCancel;
    }
    const MsgBoxAnswer answer = msgBoxAnswers_.front();
    msgBoxAnswers_.pop_front();
    if (!answer.expected.isEmpty() && !request.prompt.contains(answer.expected)) {
      ADD_FAILURE() << "message box \"" << request.prompt.toStdString() << "\" does not contain \""
                    << answer.expected.toStdString() << "\"";
      return vbCancel;
    }
    return answer.result;
  }

  std::optional<QString> inputBox(const InputBoxRequest& request) override {
    prompts_.append(request.prompt);
    inputBoxes_.append(request);
    if (inputAnswers_.empty()) {
      ADD_FAILURE() << "unexpected input box: \"" << request.prompt.toStdString() << "\"";
      return std::nullopt;
    }
    auto answer = std::move(inputAnswers_.front());
    inputAnswers_.pop_front();
    return answer;
  }

  FileDialogAnswer fileDialog(const FileDialogRequest& request) override {
    fileDialogs_.append(request);
    if (fileAnswers_.empty()) {
      ADD_FAILURE() << "unexpected file dialog: \"" << request.title.toStdString() << "\"";
      FileDialogAnswer cancelled;
      cancelled.filterIndex = request.filterIndex;
      return cancelled;
    }
    FileDialogAnswer answer = std::move(fileAnswers_.front());
    fileAnswers_.pop_front();
    return answer;
  }

  std::optional<uint32_t> colorDialog(uint32_t initial) override {
    colorDialogs_.append(initial);
    if (colorAnswers_.empty()) {
      ADD_FAILURE() << "unexpected colour dialog";
      return std::nullopt;
    }
    auto answer = colorAnswers_.front();
    colorAnswers_.pop_front();
    return answer;
  }

  std::optional<FontChoice> fontDialog(const FontChoice& initial) override {
    fontDialogs_.append(initial);
    if (fontAnswers_.empty()) {
      ADD_FAILURE() << "unexpected font dialog";
      return std::nullopt;
    }
    auto answer = std::move(fontAnswers_.front());
    fontAnswers_.pop_front();
    return answer;
  }

  PrintDialogAnswer printDialog(const PrintDialogRequest& request) override {
    printDialogs_.append(request);
    if (printAnswers_.empty()) {
      ADD_FAILURE() << "unexpected print dialog";
      return {};
    }
    PrintDialogAnswer answer = std::move(printAnswers_.front());
    printAnswers_.pop_front();
    return answer;
  }

  PageSetupAnswer pageSetupDialog(const PageSetupRequest& request) override {
    pageSetupDialogs_.append(request);
    if (pageSetupAnswers_.empty()) {
      ADD_FAILURE() << "unexpected page setup dialog";
      return {};
    }
    PageSetupAnswer answer = std::move(pageSetupAnswers_.front());
    pageSetupAnswers_.pop_front();
    return answer;
  }

 private:
  struct MsgBoxAnswer {
    int result;
    QString expected;
  };

  DialogDriver* previous_;
  std::deque<MsgBoxAnswer> msgBoxAnswers_;
  std::deque<std::optional<QString>> inputAnswers_;
  std::deque<FileDialogAnswer> fileAnswers_;
  std::deque<std::optional<uint32_t>> colorAnswers_;
  std::deque<std::optional<FontChoice>> fontAnswers_;
  std::deque<PrintDialogAnswer> printAnswers_;
  std::deque<PageSetupAnswer> pageSetupAnswers_;
  QStringList prompts_;
  QStringList notices_;
  QList<MsgBoxRequest> msgBoxes_;
  QList<InputBoxRequest> inputBoxes_;
  QList<FileDialogRequest> fileDialogs_;
  QList<uint32_t> colorDialogs_;
  QList<FontChoice> fontDialogs_;
  QList<PrintDialogRequest> printDialogs_;
  QList<PageSetupRequest> pageSetupDialogs_;
};

}  // namespace tarvo::test
