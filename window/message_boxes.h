#pragma once

// The window's side of a run: modal message boxes titled "Quorbel" without
// an icon, the wait pointer, and the run's work on a thread of Qt's pool while
// the window goes on painting and shows how far the run is.

#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch.h"
#include "platform/file_system.h"

class QMessageBox;
class QWidget;

namespace quorbel {

class MessageBoxPort {
 public:
  explicit MessageBoxPort(QWidget* parent) : parent_(parent) {}
  ~MessageBoxPort();
  MessageBoxPort(const MessageBoxPort&) = delete;
  MessageBoxPort& operator=(const MessageBoxPort&) = delete;

  // The run behind OK over `names` of files in `folder` of `files`: the
  // plan, then "Executed ?" over it, and on OK the restamp, then "Finish"
  // with the report. Each stage works under the wait pointer, its progress
  // shown, the user's input blocked.
  void Run(platform::FileSystem& files, const platform::Folder& folder,
           const std::vector<std::string>& names,
           std::string_view subtraction_text);

  // A message of the window's own, with one OK button: the help, or why a
  // folder or a list could not be taken.
  void ShowMessage(const QString& text);

  // True while a run's work goes on.
  bool working() const { return working_; }

 private:
  // A modal question "Executed ?" over `plan`, with OK and Cancel; true only
  // for OK.
  bool Confirm(const Plan& plan);
  // A modal message "Finish" with `report`, and one OK button.
  void ShowReport(const Report& report);
  // The wait pointer over the window, or the normal pointer.
  void SetBusy(bool on);
  // Runs `work` to its end on a thread of Qt's pool, under the wait
  // pointer. Meanwhile the window goes on painting and, when it takes a
  // while, shows `progress` of the `total` names of `stage`; the user's
  // input stays blocked, and nothing cancels `work`.
  void Work(Stage stage, std::size_t total, const Progress& progress,
            const std::function<void()>& work);

  QWidget* parent_;
  bool busy_ = false;
  bool working_ = false;
};

}  // namespace quorbel
