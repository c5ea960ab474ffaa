// Temporary: the saved-quiz and levelling handlers until their own files are merged.
#include "quiz/frmPopQuiz.h"

namespace tarvo {
void frmPopQuiz::Savequiz_Click() {}
void frmPopQuiz::Loadquiz_Click() {}
void frmPopQuiz::ListSavedQuizzes() {}
void frmPopQuiz::List6_Click() {}
void frmPopQuiz::Command13_Click() {}
void frmPopQuiz::Command14_Click() {}
void frmPopQuiz::Command17_Click() {}
void frmPopQuiz::SaveQuiz() {}
void frmPopQuiz::LoadQuiz() {}
void frmPopQuiz::DeleteSavedQuiz() {}
void frmPopQuiz::norm_Click() {}
void frmPopQuiz::GainAdjustment() {}
void frmPopQuiz::ApplyQuizGains() {}
void frmPopQuiz::ReadStoredGain(const QString&) {}
void frmPopQuiz::ApplyFileGain(const QString&) {}
void frmPopQuiz::AnalyseFileGain(const QString&, Mp3Info&) {}
}  // namespace tarvo
