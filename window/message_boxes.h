#pragma once

// The window's side of a run: modal message boxes titled "Quorbel" without
// an icon, the wait pointer, and the run's work on a thread of Qt's pool while
// the window goes on painting and shows how far the run is.

#include <QObject>
#include <QString>

#include "batch/batch.h"

class QMessageBox;
class QWidget;

namespace quorbel {

class MessageBoxPort : public UiPort {
 public:
  explicit MessageBoxPort(QWidget* parent) : parent_(parent) {}
  ~MessageBoxPort() override;
  MessageBoxPort(const MessageBoxPort&) = delete;
  MessageBoxPort& operator=(const MessageBoxPort&) = delete;

  bool Confirm(const Plan& plan) override;
  void ShowReport(const Report& report) override;
  void SetBusy(bool on) override;
  void Work(Stage stage, std::size_t total, const Progress& progress,
            const std::function<void()>& work) override;

  // A message of the window's own, with one OK button: the help, or why a
  // folder or a list could not be taken.
  void ShowMessage(const QString& text);

  // True while a run's work goes on.
  bool working() const { return working_; }

 private:
  QWidget* parent_;
  bool busy_ = false;
  bool working_ = false;
};

}  // namespace quorbel
