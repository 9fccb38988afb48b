#include "window/main_window.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QEvent>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <utility>

#include "batch/batch.h"
#include "filelist/filelist.h"
#include "filelist/names.h"
#include "texts/run_texts.h"
#include "texts/words.h"
#include "window/dropped.h"
#include "window/volumes.h"

namespace quorbel {
namespace {

// Every text the window shows, in one place.
const char kCaption[] = "Fitsヘッダーに時刻と露出時間を書き込む Ver 1.00";
const char kSubtractLabel[] = "減算時間(秒)";
const char kHelpText[] =
    "Ｆｉｔｓヘッダーの時刻と日付を書き換えます\r\n"
    "時刻は「ファイルのタイムスタンプ」－「減算時間」です\r\n"
    "減算時間は秒単位で入力して下さい";

// What a screen reader says of the controls, in the user's language. A
// label and a button are announced by what they show; a box by the label
// beside it, or by a name of its own where it has none.
const char kDriveName[] = QT_TRANSLATE_NOOP("MainWindow", "Drive");
const char kDriveListName[] = QT_TRANSLATE_NOOP("MainWindow", "List of drives");
const char kFoldersName[] = QT_TRANSLATE_NOOP("MainWindow", "Folder");
const char kListName[] =
    QT_TRANSLATE_NOOP("MainWindow", "FITS files to restamp (one a line)");
const char kOkDescription[] = QT_TRANSLATE_NOOP(
    "MainWindow",
    "Writes the date and the time into the headers of the listed FITS files");
const char kHelpDescription[] =
    QT_TRANSLATE_NOOP("MainWindow", "Shows how the time written is found");
// A volume in the drive selector that has not answered whether it is one.
const char kSilentVolume[] = QT_TRANSLATE_NOOP("MainWindow", "%1 (no answer)");
// The kinds of drive, where the system tells them (Windows' drive letters).
const char kRemovableDrive[] = QT_TRANSLATE_NOOP("MainWindow", "removable");
const char kFixedDrive[] = QT_TRANSLATE_NOOP("MainWindow", "local disk");
const char kNetworkDrive[] = QT_TRANSLATE_NOOP("MainWindow", "network");
const char kOpticalDrive[] = QT_TRANSLATE_NOOP("MainWindow", "CD or DVD");

// The words of a drive's kind, and its icon, in the selector; none for a
// kind the system does not tell.
const char* KindWords(platform::DriveKind kind) {
  switch (kind) {
    case platform::DriveKind::kRemovable:
      return kRemovableDrive;
    case platform::DriveKind::kFixed:
      return kFixedDrive;
    case platform::DriveKind::kNetwork:
      return kNetworkDrive;
    case platform::DriveKind::kOptical:
      return kOpticalDrive;
    case platform::DriveKind::kUnknown:
      break;
  }
  return nullptr;
}
QStyle::StandardPixmap KindIcon(platform::DriveKind kind) {
  switch (kind) {
    case platform::DriveKind::kRemovable:
      return QStyle::SP_DriveFDIcon;
    case platform::DriveKind::kNetwork:
      return QStyle::SP_DriveNetIcon;
    case platform::DriveKind::kOptical:
      return QStyle::SP_DriveCDIcon;
    case platform::DriveKind::kFixed:
    case platform::DriveKind::kUnknown:
      break;
  }
  return QStyle::SP_DriveHDIcon;
}
// How long a volume may take to answer before the selector marks it. A disk
// or a share that answers does in well under this.
constexpr int kVolumeAnswersMs = 3000;

// A text of the window's in the user's language; the texts fixed for the
// window (its caption, label and help) have no translation and stay as they
// are.
QString Spoken(const char* text) {
  return QCoreApplication::translate("MainWindow", text);
}
const char kInitialSubtraction[] = "16";

// The file list: files dropped or pasted on it become their paths, one a
// line, after the line the drop lands on; anything else goes in as text.
class FileListEdit : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;

 protected:
  bool canInsertFromMimeData(const QMimeData* source) const override {
    return !LocalPaths(source).isEmpty() ||
           QPlainTextEdit::canInsertFromMimeData(source);
  }
  void insertFromMimeData(const QMimeData* source) override {
    const QStringList paths = LocalPaths(source);
    if (paths.isEmpty()) {
      QPlainTextEdit::insertFromMimeData(source);
      return;
    }
    // A name is never split: the paths go after the whole line.
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::EndOfBlock);
    QString lines = paths.join(u'\n');
    if (!cursor.block().text().isEmpty()) lines.prepend(u'\n');
    if (cursor.atEnd()) lines += u'\n';
    cursor.insertText(lines);
    setTextCursor(cursor);
  }
};

// The folder list: a folder dropped on it opens, as picking it would.
class FolderTree : public QTreeWidget {
 public:
  FolderTree(QWidget* parent, std::function<void(const std::string&)> open)
      : QTreeWidget(parent), open_(std::move(open)) {
    setAcceptDrops(true);
  }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override { Offer(event); }
  void dragMoveEvent(QDragMoveEvent* event) override { Offer(event); }
  void dropEvent(QDropEvent* event) override {
    const QStringList paths = LocalPaths(event->mimeData());
    if (paths.size() != 1) return;
    event->acceptProposedAction();
    std::string path;
    if (ListTextToBytes(paths.front().toStdU16String(), path).ok()) {
      open_(path);
    }
  }

 private:
  // One folder at a time can be opened.
  static void Offer(QDropEvent* event) {
    if (LocalPaths(event->mimeData()).size() == 1) {
      event->acceptProposedAction();
    } else {
      event->ignore();
    }
  }

  std::function<void(const std::string&)> open_;
};

// The window's client area, its text size and the folder list's indent, in
// pixels; the controls' places are in the table of BuildControls.
constexpr int kClientWidth = 372;
constexpr int kClientHeight = 270;
constexpr int kFontPixels = 12;
constexpr int kFolderIndent = 10;

struct Placement {
  QWidget* control;
  const char* name;
  const char* accessible;  // none where it is announced by what it shows
  int left, top, width, height;
};

// The list as its lines stand, block by block, so that no character of a
// name is turned into another (toPlainText would turn a no-break space into a
// blank); a Shift+Enter inside a block stays a line separator, which ends a
// name too.
std::u16string ListText(const QPlainTextEdit& list) {
  QString shown;
  for (QTextBlock block = list.document()->begin(); block.isValid();
       block = block.next()) {
    if (block != list.document()->begin()) shown += QChar(u'\n');
    shown += block.text();
  }
  return shown.toStdU16String();
}

constexpr int kPathRole = Qt::UserRole;

// The drive selector as a screen reader sees it. On Linux, Qt names a combo
// box by its current item (a label beside it would give the name; the
// window has none): this one is named by its own accessible name, its
// current item is its value, and its drop-down list is its one child.
class SpokenComboBox : public QAccessibleWidget {
 public:
  explicit SpokenComboBox(QComboBox* box)
      : QAccessibleWidget(box, QAccessible::ComboBox) {}
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return box()->accessibleName();
    if (kind == QAccessible::Value) return box()->currentText();
    return QAccessibleWidget::text(kind);
  }
  int childCount() const override { return 1; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 ? QAccessible::queryAccessibleInterface(box()->view())
                      : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child != nullptr && child->object() == box()->view() ? 0 : -1;
  }

 private:
  QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* SpokenDriveSelector(const QString& /*class_name*/,
                                          QObject* object) {
  auto* box = qobject_cast<DriveSelector*>(object);
  return box != nullptr ? new SpokenComboBox(box) : nullptr;
}

// A button that Enter or Return presses while it has the focus, as Space
// does, without being an auto-default button: in a window that is no
// dialog, QPushButton presses on Enter only as one, and then makes itself
// the default button while focused.
class PressButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      click();
      return;
    }
    QPushButton::keyPressEvent(event);
  }
};

}  // namespace

void InstallAccessibility() {
  QAccessible::installFactory(SpokenDriveSelector);
}

MainWindow::MainWindow(platform::FileSystem& files,
                       const platform::System& system,
                       std::vector<Volume> volumes, const std::string& folder,
                       QWidget* parent)
    : QWidget(parent), model_(files, system, std::move(volumes)) {
  BuildControls();
  Load(folder);
  AskVolumes();
}

QString MainWindow::VolumeText(const Volume& volume) const {
  QString text = volume.label.empty()
                     ? Shown(volume.path)
                     : Shown(volume.path + "  [" + volume.label + "]");
  if (const char* kind = KindWords(volume.kind); kind != nullptr) {
    text += " (" + Spoken(kind) + ")";
  }
  if (marking_ && !answered_.contains(volume.path)) {
    return Spoken(kSilentVolume).arg(text);
  }
  return text;
}

void MainWindow::AskVolumes() {
  for (const Volume& volume : model_.volumes()) {
    // The system's own, always a folder, and never marked as silent.
    if (volume.path == model_.system().paths().Root()) {
      answered_.insert(volume.path);
      continue;
    }
    auto* asked = new QFutureWatcher<bool>(this);
    connect(asked, &QFutureWatcher<bool>::finished, this,
            [this, asked, path = volume.path] {
              OnVolumeAnswered(path, asked->result());
              asked->deleteLater();
            });
    asked->setFuture(AskIsFolder(volume.path));
  }
  silent_marked_.setSingleShot(true);
  connect(&silent_marked_, &QTimer::timeout, this,
          &MainWindow::MarkSilentVolumes);
  silent_marked_.start(kVolumeAnswersMs);
}

void MainWindow::OnVolumeAnswered(const std::string& path, bool folder) {
  answered_.insert(path);
  const int index = model_.VolumeIndexOf(path);
  if (index < 0) return;
  if (folder) {
    drive_->setItemText(
        index, VolumeText(model_.volumes()[static_cast<std::size_t>(index)]));
    return;
  }
  model_.DropVolume(index);
  drive_->removeItem(index);
  drive_->setCurrentIndex(model_.volume_index());
}

void MainWindow::MarkSilentVolumes() {
  marking_ = true;
  for (std::size_t i = 0; i < model_.volumes().size(); ++i) {
    drive_->setItemText(static_cast<int>(i), VolumeText(model_.volumes()[i]));
  }
}

void MainWindow::BuildControls() {
  SetUpFrame();
  PlaceControls();
  SetUpControls();
}

void MainWindow::SetUpFrame() {
  setObjectName("Form1");
  setWindowTitle(QString::fromUtf8(kCaption));
  setWindowIcon(QIcon(":/quorbel.xpm"));
  // A fixed single border: minimize and close, no maximize, no resizing.
  // On Windows the border is the thin one of a fixed-size dialog, which no
  // display scaling makes resizable (Windows' own frame otherwise is).
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(kClientWidth, kClientHeight);
  // Japanese text at the size of the controls; message boxes follow it.
  // Linux's Japanese fonts first, then Windows' own (Yu Gothic UI from
  // Windows 10 on, Meiryo before it), whichever the system has.
  QFont font = this->font();
  font.setFamilies({"IPAGothic", "IPAPGothic", "Noto Sans CJK JP",
                    "Yu Gothic UI", "Meiryo UI", "Meiryo"});
  font.setPixelSize(kFontPixels);
  setFont(font);
  setAttribute(Qt::WA_WindowPropagation);
}

void MainWindow::PlaceControls() {
  drive_ = new DriveSelector(this);
  folders_ = new FolderTree(
      this, [this](const std::string& path) { OpenFolder(path); });
  list_ = new FileListEdit(this);
  subtract_ = new QLineEdit(kInitialSubtraction, this);
  label_ = new QLabel(QString::fromUtf8(kSubtractLabel), this);
  ok_ = new PressButton("OK", this);
  help_ = new PressButton("Help", this);

  const Placement placements[] = {
      {drive_, "Drive1", kDriveName, 200, 40, 169, 20},
      {folders_, "Dir1", kFoldersName, 200, 64, 169, 202},
      {list_, "Text1", kListName, 8, 32, 185, 233},
      {subtract_, "Text2", kSubtractLabel, 96, 8, 97, 18},
      {label_, "Label1", nullptr, 16, 8, 73, 25},
      {ok_, "Command1", nullptr, 200, 8, 81, 25},
      {help_, "Command2", nullptr, 288, 8, 81, 25},
  };
  for (const Placement& p : placements) {
    p.control->setObjectName(p.name);
    if (p.accessible != nullptr)
      p.control->setAccessibleName(Spoken(p.accessible));
    p.control->setGeometry(p.left, p.top, p.width, p.height);
  }
  drive_->view()->setAccessibleName(Spoken(kDriveListName));
  ok_->setAccessibleDescription(Spoken(kOkDescription));
  help_->setAccessibleDescription(Spoken(kHelpDescription));
}

void MainWindow::SetUpControls() {
  for (const Volume& volume : model_.volumes()) {
    drive_->addItem(style()->standardIcon(KindIcon(volume.kind)),
                    VolumeText(volume));
  }
  connect(drive_, &QComboBox::activated, this, &MainWindow::OnDrivePicked);

  folders_->setHeaderHidden(true);
  // The hidden header is still read out: it says what the column holds.
  folders_->setHeaderLabel(Spoken(kFoldersName));
  folders_->setRootIsDecorated(false);
  folders_->setItemsExpandable(false);
  folders_->setIndentation(kFolderIndent);
  // The chain is always open: no expand or collapse marks.
  folders_->setStyleSheet(
      "QTreeView::branch { image: none; border-image: none; }");
  // A folder opens where the platform activates an item: a double click
  // (or a single one, where the desktop says so), or Enter.
  connect(folders_, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* item) { OnFolderActivated(item); });

  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // One name a line, however long: a wrapped line would read as another
  // name. The list scrolls sideways instead.
  list_->setLineWrapMode(QPlainTextEdit::NoWrap);
  list_->setTabChangesFocus(true);
  subtract_->setMaxLength(INT_MAX);
  label_->setWordWrap(true);
  label_->setFocusPolicy(Qt::NoFocus);
  label_->setBuddy(subtract_);

  // Neither button is a default button: Enter elsewhere and Esc press
  // nothing, while Enter or Space on a focused button presses it
  // (PressButton).
  for (QPushButton* button : {ok_, help_}) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  connect(ok_, &QPushButton::clicked, this, &MainWindow::OnOk);
  connect(help_, &QPushButton::clicked, this, &MainWindow::OnHelp);

  setTabOrder(drive_, folders_);
  setTabOrder(folders_, list_);
  setTabOrder(list_, subtract_);
  setTabOrder(subtract_, ok_);
  setTabOrder(ok_, help_);
  drive_->setFocus();
}

void MainWindow::Load(const std::string& folder) {
  const Status started = model_.Start(folder);
  // The folder entered, even where the one wanted could not be.
  ShowFolder(true);
  if (!started.ok()) {
    // Said once the window stands, so the box has a window to stand over.
    start_failure_ = Message(started);
    start_failure_told_.setSingleShot(true);
    connect(&start_failure_told_, &QTimer::timeout, this,
            &MainWindow::TellStartFailure);
    start_failure_told_.start(0);
  }
}

void MainWindow::TellStartFailure() {
  // Over the window once it stands where the window manager put it: a box
  // shown before the window is on the screen is placed over where the window
  // was asked to be, the screen's corner. A window never shown (a desktop
  // that does not say) has it after a while all the same.
  constexpr int kLookMs = 50;
  constexpr int kLooks = 40;
  const QWindow* shown = windowHandle();
  if ((shown == nullptr || !shown->isExposed()) &&
      ++start_failure_looks_ < kLooks) {
    start_failure_told_.start(kLookMs);
    return;
  }
  runs_.ShowMessage(start_failure_);
}

void MainWindow::ShowFolder(bool relisted) {
  if (relisted) {
    // Names are bytes and need not be UTF-8; Shown keeps every byte, so a
    // name shown comes back exactly as it was listed. The box breaks lines
    // at LF, the list text at CR LF.
    QString listed = Shown(model_.list_text());
    listed.replace("\r\n", "\n");
    list_->setPlainText(listed);
  }
  const int volume = model_.volume_index();
  if (volume >= 0) drive_->setCurrentIndex(volume);

  folders_->clear();
  const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
  QTreeWidgetItem* parent = nullptr;
  for (const auto& [name, path] : model_.chain()) {
    auto* item = parent != nullptr ? new QTreeWidgetItem(parent)
                                   : new QTreeWidgetItem(folders_);
    item->setText(0, Shown(name));
    item->setIcon(0, open);
    item->setData(0, kPathRole, QByteArray::fromStdString(path));
    parent = item;
  }
  for (const auto& [name, path] : model_.subfolders()) {
    auto* item = new QTreeWidgetItem(parent);
    item->setText(0, Shown(name));
    item->setIcon(0, closed);
    item->setData(0, kPathRole, QByteArray::fromStdString(path));
  }
  folders_->expandAll();
  folders_->setCurrentItem(parent);
  folders_->scrollToItem(parent);
}

bool MainWindow::OpenFolder(const std::string& path) {
  if (runs_.working()) return false;
  const Status entered = model_.Enter(path);
  // On failure the selectors go back to the folder still in use.
  ShowFolder(entered.ok());
  if (!entered.ok()) runs_.ShowMessage(Message(entered));
  return entered.ok();
}

void MainWindow::OnDrivePicked(int index) {
  if (const auto path = model_.VolumeToEnter(index)) OpenFolder(*path);
}

void MainWindow::OnFolderActivated(QTreeWidgetItem* item) {
  if (item == nullptr) return;
  const std::string path = item->data(0, kPathRole).toByteArray().toStdString();
  if (path != model_.folder()) OpenFolder(path);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (runs_.working()) {
    event->ignore();
  } else {
    QWidget::closeEvent(event);
  }
}

void MainWindow::OnOk() {
  // A screen reader may press a button while a run goes on, past the input
  // the run blocks and the boxes' modality.
  if (runs_.running()) return;
  const Subtraction subtraction = TypedSubtraction(subtract_->text());
  // The run owns its folder for as long as it lasts: a folder opened during
  // the confirmation or the report (a screen reader's press, a drop) moves
  // the window on, not the run.
  std::shared_ptr<const platform::Folder> folder;
  std::string list;
  Status ready = model_.FolderForRun(folder);
  // A line that stands for no file name is refused before any plan.
  if (ready.ok()) ready = ListTextToBytes(ListText(*list_), list);
  if (ready.ok()) {
    runs_.Start(model_.files(), model_.system(), std::move(folder),
                ReadNames(CollectFileNames(list)), subtraction);
  } else {
    runs_.ShowMessage(Message(ready));
  }
}

void MainWindow::OnHelp() {
  if (!runs_.working()) {
    // Message boxes break lines at LF; the help's lines end in CR LF.
    runs_.ShowMessage(QString::fromUtf8(kHelpText).replace("\r\n", "\n"));
  }
}

}  // namespace quorbel
