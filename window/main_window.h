#pragma once

// Quorbel's one window: a drive (volume) selector and a folder list that
// choose the folder, the editable list of its FITS files, the
// subtraction time, and the OK and Help buttons. Each handler is a few lines
// that call the list and run code; the window chains the run's plan, its
// confirmation, the restamp and its report (run_controller.h). Files
// dropped on the list become its lines, and a folder dropped on the folder
// list opens.

#include <QComboBox>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <set>
#include <string>
#include <vector>

#include "base/status.h"
#include "folders/folder_model.h"
#include "window/run_controller.h"

class QCloseEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace quorbel {

// The drive selector, a type of its own so that a screen reader's view of it
// (InstallAccessibility) finds it by its type.
class DriveSelector : public QComboBox {
  Q_OBJECT

 public:
  using QComboBox::QComboBox;
};

// Makes the window's controls read as a screen reader needs them: the drive
// selector by its accessible name, with its current item as its value. Once,
// before the first window; the program's start does it.
void InstallAccessibility();

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // `volumes` are offered in the drive selector, and each is asked
  // meanwhile, off the window's thread, whether it is one (AskIsFolder): one
  // that is not leaves the selector, one that does not answer is marked so.
  // The window starts in
  // `folder` (where it can be entered; the process's working folder
  // otherwise, or where none is given) and lists it. Its folders and files
  // are reached through `files`, on the machine `system`, both of which
  // outlive the window.
  MainWindow(platform::FileSystem& files, const platform::System& system,
             std::vector<Volume> volumes, const std::string& folder = {},
             QWidget* parent = nullptr);

  // The folder shown in the folder list, whose files the list names.
  const std::string& folder() const { return model_.folder(); }

  // Enters the folder `path` and lists it, replacing the whole list;
  // on failure says why in a message box and keeps the folder, the selectors
  // and the list as they were.
  bool OpenFolder(const std::string& path);

  // True from OK until the run's last box ("Finish", or the confirmation
  // declined) is closed.
  bool running() const { return runs_.running(); }

 protected:
  // A run cannot be cut short: the window stays open until it is done.
  void closeEvent(QCloseEvent* event) override;

 private:
  // The window and its controls, in three steps: its frame and font; the
  // controls in their places, with their names; and how each behaves.
  void BuildControls();
  void SetUpFrame();
  void PlaceControls();
  void SetUpControls();
  void Load(const std::string& folder);
  // Says why the folder the program started in could not be listed.
  void TellStartFailure();
  // Shows the model's folder in the selectors and its files in the list;
  // the list is replaced only when `relisted`.
  void ShowFolder(bool relisted);
  // The selector's text for a volume, marked where it has not answered.
  QString VolumeText(const Volume& volume) const;
  void AskVolumes();
  void OnVolumeAnswered(const std::string& path, bool folder);
  void MarkSilentVolumes();
  void OnDrivePicked(int index);
  void OnFolderActivated(QTreeWidgetItem* item);
  void OnOk();
  void OnHelp();

  FolderModel model_;
  QString start_failure_;
  QTimer start_failure_told_;       // tells it once the window stands
  int start_failure_looks_ = 0;     // at whether the window stands yet
  std::set<std::string> answered_;  // the volumes that answered, by path
  bool marking_ = false;            // the volumes yet to answer are marked so
  QTimer silent_marked_;  // marks them once they have had time to answer
  RunController runs_{this};

  DriveSelector* drive_ = nullptr;  // Drive1
  QTreeWidget* folders_ = nullptr;  // Dir1
  QPlainTextEdit* list_ = nullptr;  // Text1
  QLineEdit* subtract_ = nullptr;   // Text2
  QLabel* label_ = nullptr;         // Label1
  QPushButton* ok_ = nullptr;       // Command1
  QPushButton* help_ = nullptr;     // Command2
};

}  // namespace quorbel
