#pragma once

// The window's side of a run: modal message boxes titled "Quorbel" without
// an icon, the wait pointer, and the run's work on a thread of its own
// (texts/run_stage.h) while the window goes on painting and shows how far
// the run is.

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "platform/file_system.h"
#include "platform/system.h"

class QMessageBox;
class QWidget;

namespace quorbel {

// The run behind OK, chained through the window's own event loop: the plan
// on a thread of its own, "Executed ?" over it, on OK the restamp on another,
// then "Finish" with the report. While a stage works, the wait
// pointer shows, the window goes on painting and shows how far the work is,
// and the user's input is dropped; nothing cancels the work.
class RunController {
 public:
  explicit RunController(QWidget* parent);
  // Waits for the work under way, should the application quit meanwhile,
  // so that no file is left cut short.
  ~RunController();
  RunController(const RunController&) = delete;
  RunController& operator=(const RunController&) = delete;

  // Starts the run over `names` of files in `folder` of `files`, on the
  // machine `system`, and returns at once. The run holds `folder` until it
  // ends; `files` and `system` outlive it.
  void Start(platform::FileSystem& files, const platform::System& system,
             std::shared_ptr<const platform::Folder> folder,
             std::vector<ListedName> names, Subtraction subtraction);

  // A message of the window's own, with one OK button: the help, or why a
  // folder or a list could not be taken.
  void ShowMessage(const QString& text);

  // True while a stage's work goes on: files are read or written.
  bool working() const { return working_ != nullptr; }
  // True from the start of a run until its last box is closed.
  bool running() const { return run_ != nullptr; }

 private:
  struct Run;
  struct StageWatch;

  // Does the stage `stage` of the run on a thread of its own; WorkDone
  // goes on from it, back on the window's thread.
  void Work(Stage stage);
  // Each tick while a stage works: how far it is.
  void Look();
  void WorkDone();
  // "Executed ?" over the plan; OK goes on to the restamp.
  void Confirm();
  // "Finish" with the report; its closing ends the run.
  void ShowReport();
  // The wait pointer over the window, or the normal pointer.
  void SetBusy(bool on);

  QWidget* parent_;
  QObject receiver_;  // the run's connections end with this object
  bool busy_ = false;
  std::unique_ptr<Run> run_;
  std::unique_ptr<StageWatch> working_;  // after run_: it ends before the run
  QTimer tick_;  // while a stage works, kLookIntervalMs apart
};

}  // namespace quorbel
