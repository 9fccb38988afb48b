#pragma once

// The window's side of a run, for tests and the benchmark: the confirmation
// answered as told, and a record of what the run showed.

#include <string>
#include <vector>

#include "batch/batch.h"

namespace quorbel::testing {

class FakeUi : public UiPort {
 public:
  explicit FakeUi(bool answer = true) : answer_(answer) {}

  bool Confirm(const std::string& prompt) override {
    events.push_back("confirm " + prompt);
    return answer_;
  }
  void ShowMessage(const std::string& text) override {
    events.push_back("message " + text);
    message = text;
  }
  void SetBusy(bool on) override { events.push_back(on ? "busy" : "idle"); }

  std::vector<std::string> events;  // in order: "confirm ...", "busy", ...
  std::string message;              // the last message shown

 private:
  bool answer_;
};

}  // namespace quorbel::testing
