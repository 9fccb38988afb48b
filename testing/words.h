#pragma once

// Failures in the words a user reads, English (no translation installed),
// for tests that check what a run says.

#include <string>
#include <utility>
#include <vector>

#include "base/status.h"
#ifdef _WIN32
#include "platform/win32/errors.h"
#endif
#include "testing/fake_ui.h"
#include "texts/words.h"

namespace quorbel::testing {

// Failures as a report lists them: "name: reason", one a line.
inline std::string Lines(const std::vector<Status>& failures) {
  std::string lines;
  for (const Status& failure : failures) {
    if (!lines.empty()) lines += '\n';
    lines += Message(failure).toStdString();
  }
  return lines;
}

// A failure's words: "name: reason", and the reason alone.
inline std::string MessageOf(const Status& failure) {
  return Message(failure).toStdString();
}
inline std::string ReasonOf(const Status& failure) {
  return Reason(failure).toStdString();
}

// What the system refused a failure of the system with, and its words;
// nothing (kOther, no words) for any other failure.
inline std::pair<SystemError, std::string> ErrorOf(const Status& failure) {
  if (failure.code() != BaseCode::kSystem) return {SystemError::kOther, ""};
  return {failure.cause().error, failure.cause().words};
}

// The system's own words for a file that is not there (Windows': as the
// system words them, which Wine words otherwise).
inline std::string NotFoundWords() {
#ifdef _WIN32
  return platform::WindowsCause(2 /* ERROR_FILE_NOT_FOUND */).words;
#else
  return "No such file or directory";
#endif
}

// The files a run's report names as not restamped, one a line.
inline std::string Refused(const FakeUi& ui) {
  return Lines(ui.report.Refused());
}

}  // namespace quorbel::testing
