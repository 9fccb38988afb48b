#include "window/main_window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStorageInfo>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "filelist/filelist.h"
#include "platform/path_rules/posix_paths.h"
#include "platform/system.h"
#include "testing/fault_file_system.h"
#include "testing/files_under_test.h"
#include "testing/fits.h"
#include "testing/mounted_volume.h"
#include "testing/temp_folder.h"
#include "testing/time_zone.h"
#include "texts/translations.h"
#include "window/volumes.h"

// Qt's strings as a failing test shows them: as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace quorbel {
namespace {

using testing::InFolder;
using testing::ModifiedSeconds;
using testing::ReadBytes;
using testing::RestampedFits;
using testing::SetModifiedLocal;
using testing::TempFolder;

const char kCaption[] = "Fitsヘッダーに時刻と露出時間を書き込む Ver 1.00";
const char kLabel[] = "減算時間(秒)";
const char kHelpLines[] =
    "Ｆｉｔｓヘッダーの時刻と日付を書き換えます\n時刻は「ファイルのタイムスタン"
    "プ」－「減算時間」です\n減算時間は秒単位で入力して下さい";

// What a message box showed when the test answered it.
struct SeenBox {
  QString title;
  QString text;
  QString summary;      // the informative text
  QString details;      // the detailed text
  QStringList buttons;  // the answers, not the button that shows details
  bool has_icon = false;
  bool default_ok = false;
  bool busy_pointer = false;
  // The summary's lines that its label breaks, though the screen has room
  // for them: a word or a count broken off reads as two.
  QStringList broken;
};

// The lines of `box`'s summary that its label is too narrow for, where each
// would fit on the screen.
QStringList BrokenLines(const QMessageBox& box) {
  const auto* label = box.findChild<QLabel*>("qt_msgbox_informativelabel");
  if (label == nullptr || box.screen() == nullptr) return {};
  const QFontMetrics metrics(label->font());
  const int room = label->contentsRect().width();
  // Lines of most of the screen's width may wrap, where the box's margins
  // leave them no room.
  const int screen = box.screen()->availableGeometry().width() * 8 / 10;
  QStringList broken;
  for (const QString& line : label->text().split(u'\n')) {
    const int wide = metrics.horizontalAdvance(line);
    if (wide > room && wide < screen) broken << line;
  }
  return broken;
}

// Answers the modal message boxes of the window as a user would, pressing
// the given buttons in turn, and records what each box showed.
class BoxAnswerer {
 public:
  explicit BoxAnswerer(std::deque<QMessageBox::StandardButton> answers)
      : answers_(std::move(answers)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  std::vector<SeenBox> seen;
  // Looks at each box before it is answered, as a user reads it.
  std::function<void(QMessageBox&)> inspect;

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible() || answers_.empty() || looking_) {
      return;
    }
    if (inspect) {
      looking_ = true;
      inspect(*box);
      looking_ = false;
    }
    SeenBox record;
    record.title = box->windowTitle();
    record.text = box->text();
    record.summary = box->informativeText();
    record.details = box->detailedText();
    for (QAbstractButton* button : box->buttons()) {
      if (box->buttonRole(button) != QMessageBox::ActionRole) {
        record.buttons << button->text();
      }
    }
    record.has_icon = box->icon() != QMessageBox::NoIcon;
    record.default_ok = box->defaultButton() == box->button(QMessageBox::Ok);
    record.busy_pointer = QApplication::overrideCursor() != nullptr;
    record.broken = BrokenLines(*box);
    seen.push_back(record);
    QAbstractButton* button = box->button(answers_.front());
    answers_.pop_front();
    ASSERT_NE(button, nullptr);
    button->click();
  }

  std::deque<QMessageBox::StandardButton> answers_;
  QTimer timer_;
  bool looking_ = false;
};

// The longest a run of a test may take, a wait on a stopped volume included.
constexpr int kRunMs = 120000;

const std::string kFits = testing::TypicalFits();

// "Finish" over a run that restamped every file it was given.
void ExpectCleanFinish(const SeenBox& box) {
  EXPECT_EQ(box.text, "Finish");
  EXPECT_TRUE(box.summary.startsWith("Restamped: "))
      << box.summary.toStdString();
  EXPECT_FALSE(box.summary.contains("Not restamped"))
      << box.summary.toStdString();
  EXPECT_EQ(box.details, "");
}

class MainWindowTest : public ::testing::Test {
 protected:
  // A window over `folder`, with the test's folder and "/" as its volumes.
  // The process's working folder is elsewhere: the window names the files
  // of its list in its own folder.
  // Writes the frames f0.fit, f1.fit... (`count` of them) observed at
  // 21:40:30, and makes each write of a header take 25 ms, as on a slow
  // card; `writing` comes true at the first.
  void WriteSlowFrames(int count, std::atomic<bool>& writing) {
    for (int i = 0; i < count; ++i) {
      SetModifiedLocal(folder_.Write("f" + std::to_string(i) + ".fit", kFits),
                       2011, 11, 20, 21, 40, 30);
    }
    faulty_.SetHook([&writing](testing::Operation op, const std::string&) {
      if (op == testing::Operation::kWrite) {
        writing = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
      return testing::Fault{};
    });
  }
  std::unique_ptr<MainWindow> Open(const std::string& folder) {
    auto window = std::make_unique<MainWindow>(
        faulty_, platform::DefaultSystem(),
        std::vector<Volume>{{"/", ""}, {folder_.path(), "DATA"}}, folder);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
  }
  template <typename T>
  static T* Control(MainWindow& window, const char* name) {
    T* control = window.findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  static QTreeWidgetItem* FolderItem(MainWindow& window, const QString& name) {
    auto* tree = Control<QTreeWidget>(window, "Dir1");
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
      QTreeWidgetItem* item = *it;
      if (item->text(0) == name) return item;
    }
    return nullptr;
  }
  static void DoubleClickFolder(MainWindow& window, const QString& name) {
    auto* tree = Control<QTreeWidget>(window, "Dir1");
    QTreeWidgetItem* item = FolderItem(window, name);
    ASSERT_NE(item, nullptr) << "no folder " << name.toStdString();
    tree->scrollToItem(item);
    const QRect place = tree->visualItemRect(item);
    ASSERT_TRUE(tree->viewport()->rect().contains(place.center()));
    // A real double click: a click, then the second press as a double click.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, place.center());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, place.center());
  }
  // Presses OK and waits until the run it starts, if any, has ended.
  static void PressOk(MainWindow& window) {
    Control<QPushButton>(window, "Command1")->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.running(); }, kRunMs));
  }
  // Presses OK, answers the boxes that come with `answers` in turn, and
  // gives what each box showed.
  static std::vector<SeenBox> PressOkAnswering(
      MainWindow& window, std::deque<QMessageBox::StandardButton> answers) {
    BoxAnswerer answerer(std::move(answers));
    PressOk(window);
    return answerer.seen;
  }
  // Presses OK and confirms; the run must end at "Finish" with no file
  // named.
  static void RunToACleanFinish(MainWindow& window) {
    const std::vector<SeenBox> seen =
        PressOkAnswering(window, {QMessageBox::Ok, QMessageBox::Ok});
    ASSERT_EQ(seen.size(), 2u);
    ExpectCleanFinish(seen[1]);
  }

  TempFolder folder_;
  // The windows' file system, which strikes nothing until a test says so.
  testing::FaultyFileSystem faulty_;
};

// The words of the user's language for the life of the object, English
// again after.
class InLanguage {
 public:
  explicit InLanguage(QLocale::Language language) {
    UseLanguageOf(QLocale(language));
  }
  ~InLanguage() { UseLanguageOf(QLocale(QLocale::English)); }
  InLanguage(const InLanguage&) = delete;
  InLanguage& operator=(const InLanguage&) = delete;
};

TEST_F(MainWindowTest, ControlsStandWhereTheFormPutsThem) {
  std::optional<InLanguage> japanese(std::in_place, QLocale::Japanese);
  auto window = Open(folder_.path());
  EXPECT_EQ(window->objectName(), "Form1");
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8(kCaption));
  EXPECT_EQ(window->size(), QSize(372, 270));
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(window->windowIcon().availableSizes(), QList<QSize>{QSize(64, 64)});

  // Each control with the name a screen reader says, in the user's language
  // (Japanese, and English under another locale); the label and the buttons
  // by what they show, which stays as it is in every language.
  const struct {
    const char* name;
    QRect geometry;
    const char* spoken_ja;
    const char* spoken_en;
  } kControls[] = {
      {"Drive1", {200, 40, 169, 20}, "ドライブ", "Drive"},
      {"Dir1", {200, 64, 169, 202}, "フォルダー", "Folder"},
      {"Text1",
       {8, 32, 185, 233},
       "書き換えるFITSファイル（1行に1つ）",
       "FITS files to restamp (one a line)"},
      {"Text2", {96, 8, 97, 18}, "減算時間(秒)", "減算時間(秒)"},
      {"Label1", {16, 8, 73, 25}, "減算時間(秒)", "減算時間(秒)"},
      {"Command1", {200, 8, 81, 25}, "OK", "OK"},
      {"Command2", {288, 8, 81, 25}, "Help", "Help"},
  };
  for (const auto& c : kControls) {
    auto* control = Control<QWidget>(*window, c.name);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->geometry(), c.geometry) << c.name;
    QAccessibleInterface* spoken =
        QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(spoken, nullptr) << c.name;
    EXPECT_EQ(spoken->text(QAccessible::Name), QString::fromUtf8(c.spoken_ja))
        << c.name;
  }
  {
    japanese.reset();
    MainWindow english(testing::MachineFiles(), platform::DefaultSystem(),
                       std::vector<Volume>{{"/", ""}});
    for (const auto& c : kControls) {
      EXPECT_EQ(QAccessible::queryAccessibleInterface(
                    Control<QWidget>(english, c.name))
                    ->text(QAccessible::Name),
                QString::fromUtf8(c.spoken_en))
          << c.name;
    }
    EXPECT_EQ(english.windowTitle(), QString::fromUtf8(kCaption));
    EXPECT_EQ(Control<QLabel>(english, "Label1")->text(),
              QString::fromUtf8(kLabel));
  }
  EXPECT_EQ(Control<QLabel>(*window, "Label1")->text(),
            QString::fromUtf8(kLabel));
  EXPECT_EQ(Control<QLabel>(*window, "Label1")->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(Control<QLineEdit>(*window, "Text2")->text(), "16");
  EXPECT_EQ(
      Control<QPlainTextEdit>(*window, "Text1")->verticalScrollBarPolicy(),
      Qt::ScrollBarAlwaysOn);
  for (const char* name : {"Command1", "Command2"}) {
    auto* button = Control<QPushButton>(*window, name);
    EXPECT_FALSE(button->isDefault()) << name;
    EXPECT_FALSE(button->autoDefault()) << name;
  }
  EXPECT_EQ(Control<QPushButton>(*window, "Command1")->text(), "OK");
  EXPECT_EQ(Control<QPushButton>(*window, "Command2")->text(), "Help");

  // Focus order from the drive selector on.
  QApplication::setActiveWindow(window.get());
  QWidget* focus = Control<QWidget>(*window, "Drive1");
  EXPECT_EQ(QApplication::focusWidget(), focus);
  for (const char* next : {"Dir1", "Text1", "Text2", "Command1", "Command2"}) {
    focus = focus->nextInFocusChain();
    while (focus->focusPolicy() == Qt::NoFocus ||
           focus->parentWidget() != window.get()) {
      focus = focus->nextInFocusChain();
    }
    EXPECT_EQ(focus->objectName(), next);
  }
}

TEST_F(MainWindowTest, LoadListsItsFolder) {
  folder_.Write("a.fit", kFits);
  folder_.Write("notes.txt", "");
  auto window = Open(folder_.path());
  EXPECT_EQ(Control<QPlainTextEdit>(*window, "Text1")->toPlainText(),
            "a.fit\n");
  EXPECT_EQ(Control<QLineEdit>(*window, "Text2")->text(), "16");
  EXPECT_EQ(Control<QComboBox>(*window, "Drive1")->currentText(),
            QString::fromStdString(folder_.path() + "  [DATA]"));
  // The chain down to the folder is shown, its last link current.
  auto* tree = Control<QTreeWidget>(*window, "Dir1");
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "/");
  EXPECT_EQ(
      tree->currentItem()->text(0),
      QString::fromStdString(std::filesystem::path(folder_.path()).filename()));
}

// Where the system tells each drive's kind (Windows' drive letters), the
// selector says it beside the drive's label; where it does not (Linux's
// mounts), nothing is added.
TEST_F(MainWindowTest, TheDriveSelectorSaysEachDrivesKindWhereItIsTold) {
  using platform::DriveKind;
  std::vector<Volume> volumes = {{"/", "", DriveKind::kUnknown}};
  const struct {
    const char* name;
    const char* label;
    DriveKind kind;
    const char* shown;
  } kDrives[] = {
      {"card", "CAMERA", DriveKind::kRemovable, "  [CAMERA] (removable)"},
      {"disk", "", DriveKind::kFixed, " (local disk)"},
      {"share", "\\\\nas\\frames", DriveKind::kNetwork,
       "  [\\\\nas\\frames] (network)"},
      {"disc", "NIGHT1", DriveKind::kOptical, "  [NIGHT1] (CD or DVD)"},
      {"mount", "DATA", DriveKind::kUnknown, "  [DATA]"},
  };
  for (const auto& drive : kDrives) {
    ASSERT_TRUE(std::filesystem::create_directory(folder_.Path(drive.name)));
    volumes.push_back({folder_.Path(drive.name), drive.label, drive.kind});
  }
  MainWindow window(faulty_, platform::DefaultSystem(), volumes,
                    folder_.path());
  auto* selector = Control<QComboBox>(window, "Drive1");
  ASSERT_EQ(selector->count(), 6);
  EXPECT_EQ(selector->itemText(0), "/");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(selector->itemText(i + 1),
              QString::fromStdString(folder_.Path(kDrives[i].name) +
                                     kDrives[i].shown));
  }
}

TEST_F(MainWindowTest, OpeningASubfolderRelistsAndOkRestampsThere) {
  folder_.Write("top.fit", kFits);
  ASSERT_EQ(::mkdir(folder_.Path("night1").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(folder_.Path(".hidden").c_str(), 0755), 0);
  const std::string path = folder_.Write("night1/m51.fit", kFits);
  SetModifiedLocal(path, 2011, 11, 21, 0, 0, 5);
  auto window = Open(folder_.path());
  EXPECT_EQ(FolderItem(*window, ".hidden"), nullptr)
      << "hidden folders are left out";

  DoubleClickFolder(*window, "night1");
  EXPECT_EQ(window->folder(), folder_.Path("night1"));
  EXPECT_EQ(Control<QPlainTextEdit>(*window, "Text1")->toPlainText(),
            "m51.fit\n");

  const std::vector<SeenBox> seen =
      PressOkAnswering(*window, {QMessageBox::Ok, QMessageBox::Ok});
  EXPECT_TRUE(ReadBytes(path) == RestampedFits("2011/11/20", "23:59:49"));
  EXPECT_TRUE(ReadBytes(folder_.Path("top.fit")) == kFits);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].text, "Executed ?");
  EXPECT_EQ(seen[0].buttons, (QStringList{"OK", "Cancel"}));
  EXPECT_TRUE(seen[0].default_ok);
  EXPECT_FALSE(seen[0].busy_pointer);
  ExpectCleanFinish(seen[1]);
  EXPECT_FALSE(seen[1].busy_pointer);
  for (const SeenBox& box : seen) {
    EXPECT_EQ(box.title, "Quorbel");
    EXPECT_FALSE(box.has_icon);
  }

  // Back up through the chain, by keyboard this time.
  auto* tree = Control<QTreeWidget>(*window, "Dir1");
  tree->setCurrentItem(FolderItem(
      *window, QString::fromStdString(
                   std::filesystem::path(folder_.path()).filename())));
  QTest::keyClick(tree, Qt::Key_Return);
  EXPECT_EQ(window->folder(), folder_.path());
  EXPECT_EQ(Control<QPlainTextEdit>(*window, "Text1")->toPlainText(),
            "top.fit\n");
}

// A folder opened while the confirmation stands (a screen reader's press
// gets past its modality) moves the window on, not the run: the run
// restamps in the folder it planned in, and the other folder's file of the
// same name is left as it was. OK pressed there again starts no second run.
TEST_F(MainWindowTest, AFolderOpenedDuringTheConfirmationMovesNotTheRun) {
  const std::string here = folder_.Write("a.fit", kFits);
  ASSERT_EQ(::mkdir(folder_.Path("other").c_str(), 0755), 0);
  const std::string other = folder_.Write("other/a.fit", kFits);
  for (const std::string& path : {here, other}) {
    SetModifiedLocal(path, 2011, 11, 20, 21, 40, 30);
  }
  auto window = Open(folder_.path());
  // Answers enough for a second run, should one wrongly start.
  BoxAnswerer answerer(
      {QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok});
  bool moved = false;
  answerer.inspect = [&](QMessageBox& box) {
    if (box.text() == "Executed ?" && !moved) {
      moved = window->OpenFolder(folder_.Path("other"));
      Control<QPushButton>(*window, "Command1")->click();
    }
  };
  PressOk(*window);

  EXPECT_TRUE(moved);
  EXPECT_EQ(window->folder(), folder_.Path("other"));
  ASSERT_EQ(answerer.seen.size(), 2u);
  ExpectCleanFinish(answerer.seen[1]);
  EXPECT_TRUE(ReadBytes(here) == RestampedFits("2011/11/20", "21:40:14"));
  EXPECT_TRUE(ReadBytes(other) == kFits);
}

TEST_F(MainWindowTest, DeletedLineIsNotRestampedAndTypedPathIs) {
  const std::string a = folder_.Write("a.fit", kFits);
  const std::string b = folder_.Write("b.fit", kFits);
  TempFolder elsewhere;
  const std::string typed = elsewhere.Write("c.fits", kFits);
  for (const std::string& path : {a, b, typed}) {
    SetModifiedLocal(path, 2011, 11, 20, 21, 40, 30);
  }
  auto window = Open(folder_.path());
  auto* list = Control<QPlainTextEdit>(*window, "Text1");
  ASSERT_EQ(list->toPlainText(), "a.fit\nb.fit\n");
  list->setPlainText(QString::fromStdString("b.fit\n" + typed));

  RunToACleanFinish(*window);
  EXPECT_TRUE(ReadBytes(a) == kFits);
  EXPECT_TRUE(ReadBytes(b) == RestampedFits("2011/11/20", "21:40:14"));
  EXPECT_TRUE(ReadBytes(typed) == RestampedFits("2011/11/20", "21:40:14"));
}

TEST_F(MainWindowTest, CancelLeavesEveryFileAsItWas) {
  const std::string a = folder_.Write("a.fit", kFits);
  SetModifiedLocal(a, 2011, 11, 20, 21, 40, 30);
  const std::time_t before = ModifiedSeconds(a);
  auto window = Open(folder_.path());
  const std::vector<SeenBox> seen =
      PressOkAnswering(*window, {QMessageBox::Cancel});
  EXPECT_TRUE(ReadBytes(a) == kFits);
  EXPECT_EQ(ModifiedSeconds(a), before);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MainWindowTest, RefusedFilesAreNamedUnderFinish) {
  auto window = Open(folder_.path());
  Control<QPlainTextEdit>(*window, "Text1")->setPlainText("gone.fit\n");
  Control<QLineEdit>(*window, "Text2")->setText("abc");
  const std::vector<SeenBox> seen =
      PressOkAnswering(*window, {QMessageBox::Ok, QMessageBox::Ok});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].text, "Finish");
  EXPECT_EQ(seen[1].details, "gone.fit: No such file or directory");
}

// As a user who may not write some of the frames (nobody, where the test
// runs as root, who alone can give a frame to another owner): the
// confirmation counts and names them as "Finish" then does, each with whose
// file it is and what would let the user write it, and they are left as
// they were.
TEST_F(MainWindowTest,
       TheConfirmationCountsTheFramesTheUserMayNotWriteAsTheRunDoes) {
  const bool root = ::geteuid() == 0;
  constexpr uid_t kNobody = 65534;
  if (root) {
    ASSERT_EQ(::chmod(folder_.path().c_str(), 0755), 0);
  }
  const auto give = [&](const char* name, mode_t mode, bool to_user) {
    const std::string path = folder_.Write(name, kFits);
    SetModifiedLocal(path, 2011, 11, 20, 21, 40, 30);
    if (root && to_user) {
      ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  };
  give("mine.fit", 0444, true);
  give("ours.fit", 0644, true);
  if (root) give("theirs.fit", 0644, false);
  const std::time_t before = ModifiedSeconds(folder_.Path("mine.fit"));
  QString refused =
      "mine.fit: it is yours, but its mode (-r--r--r--) does not let you "
      "write it; nothing was changed: give yourself the right to write it "
      "(chmod u+w) and restamp it";
  if (root) {
    refused +=
        "\ntheirs.fit: it belongs to root, and its mode (-rw-r--r--) does "
        "not let you write it; nothing was changed: restamp it as root, or "
        "have root let you write it";
  }
  const QString count = QString::number(root ? 2 : 1);

  // Root's rights are back at the end of the scope, even where a check fails.
  struct AsUser {
    bool dropped = false;
    explicit AsUser(bool root)
        : dropped(root && ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0) {}
    AsUser(const AsUser&) = delete;
    AsUser& operator=(const AsUser&) = delete;
    ~AsUser() {
      if (dropped && (::seteuid(0) != 0 || ::setegid(0) != 0)) std::abort();
    }
  };
  std::vector<SeenBox> seen;
  {
    const AsUser as(root);
    ASSERT_EQ(as.dropped, root);
    auto window = Open(folder_.path());
    seen = PressOkAnswering(*window, {QMessageBox::Ok, QMessageBox::Ok});
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(
      seen[0].summary.startsWith("To restamp: 1\nNot to restamp: " + count +
                                 "\n  " + count + " × you may not write it\n"))
      << seen[0].summary.toStdString();
  EXPECT_TRUE(seen[0].details.endsWith("Not to restamp:\n" + refused))
      << seen[0].details.toStdString();
  EXPECT_EQ(seen[1].text, "Finish");
  EXPECT_TRUE(seen[1].summary.startsWith(
      "Restamped: 1\nNot restamped: " + count + "\n"))
      << seen[1].summary.toStdString();
  EXPECT_EQ(seen[1].details, refused);
  EXPECT_TRUE(ReadBytes(folder_.Path("ours.fit")) ==
              RestampedFits("2011/11/20", "21:40:14"));
  for (const char* name : {"mine.fit", "theirs.fit"}) {
    if (!root && std::string(name) == "theirs.fit") continue;
    EXPECT_TRUE(ReadBytes(folder_.Path(name)) == kFits) << name;
    EXPECT_EQ(ModifiedSeconds(folder_.Path(name)), before) << name;
  }
}

// The listing shows names with no dot before "fit" and every header, the
// run restamps only FITS names with a whole stamp's cards: every listed file
// is either restamped or named under "Finish".
TEST_F(MainWindowTest, EveryListedFileIsRestampedOrNamed) {
  const std::string a = folder_.Write("a.fit", kFits);
  SetModifiedLocal(a, 2011, 11, 20, 21, 40, 30);
  folder_.Write("outfit", kFits);
  folder_.Write("m51fit", kFits);
  folder_.Write("d.fit", testing::Card("SIMPLE  =                    T") +
                             testing::Card("DATE-OBS= '2011-11-20T21:40:14'") +
                             testing::Card("END"));
  auto window = Open(folder_.path());
  const QStringList listed = Control<QPlainTextEdit>(*window, "Text1")
                                 ->toPlainText()
                                 .split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(listed.size(), 4);

  const std::vector<SeenBox> seen =
      PressOkAnswering(*window, {QMessageBox::Ok, QMessageBox::Ok});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(ReadBytes(a) == RestampedFits("2011/11/20", "21:40:14"));
  EXPECT_EQ(seen[1].text, "Finish");
  const QStringList report = seen[1].details.split('\n');
  EXPECT_EQ(report.size(), 3);
  for (const QString& name : listed) {
    if (name == "a.fit") continue;
    EXPECT_EQ(report.filter(QRegularExpression("^" + name + ": ")).size(), 1)
        << name.toStdString();
  }
}

TEST_F(MainWindowTest, HelpShowsTheThreeLinesInOneBox) {
  auto window = Open(folder_.path());
  BoxAnswerer answerer({QMessageBox::Ok});
  Control<QPushButton>(*window, "Command2")->click();
  ASSERT_EQ(answerer.seen.size(), 1u);
  EXPECT_EQ(answerer.seen[0].title, "Quorbel");
  EXPECT_EQ(answerer.seen[0].text, QString::fromUtf8(kHelpLines));
  EXPECT_EQ(answerer.seen[0].buttons, QStringList{"OK"});
  EXPECT_FALSE(answerer.seen[0].has_icon);
}

// A list that OK cannot take is refused, saying what to do, before any
// confirmation, and no file changes.
TEST_F(MainWindowTest, AListOkCannotTakeIsRefusedBeforeAnyConfirmation) {
  const std::string a = folder_.Write("a.fit", kFits);
  auto window = Open(folder_.path());
  Control<QPlainTextEdit>(*window, "Text1")
      ->setPlainText(QString("a.fit\nb") + QChar(0xD800) + ".fit\n");
  const std::vector<SeenBox> seen =
      PressOkAnswering(*window, {QMessageBox::Ok});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text,
            "line 2 holds a character that no file name can hold (U+D800). "
            "Correct that line and press OK again; no file was changed.");
  EXPECT_TRUE(ReadBytes(a) == kFits);
}

TEST_F(MainWindowTest, UnlistableFolderKeepsTheOldList) {
  folder_.Write("a.fit", kFits);
  ASSERT_EQ(::mkdir(folder_.Path("gone").c_str(), 0755), 0);
  auto window = Open(folder_.path());
  auto* list = Control<QPlainTextEdit>(*window, "Text1");
  list->setPlainText("a.fit\nedited.fit\n");
  std::filesystem::remove(folder_.Path("gone"));

  BoxAnswerer answerer({QMessageBox::Ok});
  DoubleClickFolder(*window, "gone");
  ASSERT_EQ(answerer.seen.size(), 1u);
  EXPECT_EQ(answerer.seen[0].text,
            QString::fromStdString(folder_.Path("gone") +
                                   ": No such file or directory"));
  EXPECT_EQ(list->toPlainText(), "a.fit\nedited.fit\n");
  EXPECT_EQ(window->folder(), folder_.path());
  EXPECT_EQ(
      Control<QTreeWidget>(*window, "Dir1")->currentItem()->text(0),
      QString::fromStdString(std::filesystem::path(folder_.path()).filename()));
}

TEST_F(MainWindowTest, FilesThatChangedSinceTheListingAreNamedAndTheRestDone) {
  for (const char* name : {"a.fit", "b.fit", "c.fit"}) {
    SetModifiedLocal(folder_.Write(name, kFits), 2011, 11, 20, 21, 40, 30);
  }
  auto window = Open(folder_.path());
  ASSERT_EQ(Control<QPlainTextEdit>(*window, "Text1")->toPlainText(),
            "a.fit\nb.fit\nc.fit\n");
  std::filesystem::remove(folder_.Path("a.fit"));
  std::filesystem::remove(folder_.Path("b.fit"));
  ASSERT_EQ(::mkdir(folder_.Path("b.fit").c_str(), 0755), 0);

  const std::vector<SeenBox> seen =
      PressOkAnswering(*window, {QMessageBox::Ok, QMessageBox::Ok});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].text, "Finish");
  EXPECT_EQ(seen[1].details,
            "a.fit: No such file or directory\n"
            "b.fit: not a regular file (a folder)");
  EXPECT_TRUE(ReadBytes(folder_.Path("c.fit")) ==
              RestampedFits("2011/11/20", "21:40:14"));
}

TEST_F(MainWindowTest, FolderRemovedWhileShownIsReportedAndTheWindowGoesOn) {
  ASSERT_EQ(::mkdir(folder_.Path("night").c_str(), 0755), 0);
  folder_.Write("night/a.fit", kFits);
  auto window = Open(folder_.Path("night"));
  std::filesystem::remove_all(folder_.Path("night"));

  {
    const std::vector<SeenBox> seen =
        PressOkAnswering(*window, {QMessageBox::Ok, QMessageBox::Ok});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].text, "Finish");
    EXPECT_EQ(seen[1].details, "a.fit: No such file or directory");
  }
  {
    // Relisting the vanished folder says so and keeps the list.
    BoxAnswerer answerer({QMessageBox::Ok});
    EXPECT_FALSE(window->OpenFolder(folder_.Path("night")));
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen[0].text,
              QString::fromStdString(folder_.Path("night") +
                                     ": No such file or directory"));
    EXPECT_EQ(Control<QPlainTextEdit>(*window, "Text1")->toPlainText(),
              "a.fit\n");
  }
  // The parent is still there to move to.
  DoubleClickFolder(
      *window,
      QString::fromStdString(std::filesystem::path(folder_.path()).filename()));
  EXPECT_EQ(window->folder(), folder_.path());
}

TEST_F(MainWindowTest, StartsAtTheRootWhenTheWorkingFolderIsGone) {
  ASSERT_EQ(::mkdir(folder_.Path("gone").c_str(), 0755), 0);
  InFolder in(folder_.Path("gone"));
  std::filesystem::remove(folder_.Path("gone"));
  MainWindow window(testing::MachineFiles(), platform::DefaultSystem(),
                    std::vector<Volume>{{"/", ""}});
  EXPECT_EQ(window.folder(), "/");
}

// The folder the program is given on its command line (or by "Open with"
// on a folder) is the one the window opens over; one that cannot be entered
// is said, and the window stays in the working folder.
TEST_F(MainWindowTest, OpensOverTheFolderItIsGiven) {
  ASSERT_EQ(::mkdir(folder_.Path("night").c_str(), 0755), 0);
  folder_.Write("night/m51.fit", kFits);
  InFolder in(folder_.path());
  MainWindow given(testing::MachineFiles(), platform::DefaultSystem(),
                   std::vector<Volume>{{"/", ""}}, "night");
  EXPECT_EQ(given.folder(), folder_.Path("night"));
  EXPECT_EQ(Control<QPlainTextEdit>(given, "Text1")->toPlainText(),
            "m51.fit\n");

  BoxAnswerer answerer({QMessageBox::Ok});
  MainWindow gone(testing::MachineFiles(), platform::DefaultSystem(),
                  std::vector<Volume>{{"/", ""}}, folder_.Path("gone"));
  gone.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !answerer.seen.empty(); }, 5000));
  EXPECT_EQ(answerer.seen[0].text,
            QString::fromStdString(folder_.Path("gone") +
                                   ": No such file or directory"));
  // The working folder, which the first window left as it was.
  EXPECT_EQ(gone.folder(), folder_.path());
}

TEST_F(MainWindowTest, PickingAVolumeMovesToItsRoot) {
  folder_.Write("a.fit", kFits);
  TempFolder start;
  auto window = Open(start.path());
  auto* drive = Control<QComboBox>(*window, "Drive1");
  EXPECT_EQ(drive->currentIndex(), 0);  // the start folder lies on "/"
  drive->setCurrentIndex(1);
  emit drive->activated(1);
  EXPECT_EQ(window->folder(), folder_.path());
  EXPECT_EQ(Control<QPlainTextEdit>(*window, "Text1")->toPlainText(),
            "a.fit\n");
}

TEST_F(MainWindowTest, EnterPressesOnlyAFocusedButtonAndEscNothing) {
  auto window = Open(folder_.path());
  QApplication::setActiveWindow(window.get());
  auto* subtract = Control<QLineEdit>(*window, "Text2");
  subtract->setFocus();
  {
    BoxAnswerer answerer({QMessageBox::Ok});
    QTest::keyClick(subtract, Qt::Key_Return);
    QTest::keyClick(subtract, Qt::Key_Escape);
    QTest::qWait(30);
    EXPECT_TRUE(answerer.seen.empty());
  }
  auto* help = Control<QPushButton>(*window, "Command2");
  help->setFocus();
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
    BoxAnswerer answerer({QMessageBox::Ok});
    QTest::keyClick(help, key);
    EXPECT_EQ(answerer.seen.size(), 1u) << key;
  }
}

// Whatever is typed, the box keeps it whole and the run reads the number at
// its start: a stamp, or a refusal that leaves the file as it was.
TEST_F(MainWindowTest, NoTypedTextCanBreakTheRun) {
  const std::string a = folder_.Write("a.fit", kFits);
  auto window = Open(folder_.path());
  const struct {
    QString text;
    const char* time;  // of the stamp; none where the run refuses the file
  } kCases[] = {
      {QString(100000, QChar('9')), nullptr},   // far past any year
      {"-", "21:40:30"},                        // no number: 0
      {"1e999", "21:40:29"},                    // no exponents: 1
      {QString::fromUtf8("１６"), "21:40:14"},  // full width: 16
      {QString(70000, QChar('x')), "21:40:30"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text.left(10).toStdString());
    folder_.Write("a.fit", kFits);
    SetModifiedLocal(a, 2011, 11, 20, 21, 40, 30);
    Control<QLineEdit>(*window, "Text2")->setText(c.text);
    EXPECT_EQ(Control<QLineEdit>(*window, "Text2")->text().size(),
              c.text.size());
    const std::vector<SeenBox> seen =
        PressOkAnswering(*window, {QMessageBox::Ok, QMessageBox::Ok});
    ASSERT_EQ(seen.size(), 2u);
    if (c.time == nullptr) {
      EXPECT_EQ(seen[1].text, "Finish");
      EXPECT_EQ(seen[1].details,
                "a.fit: the stamp would fall outside the years 0000 "
                "to 9999; nothing was written");
      EXPECT_TRUE(ReadBytes(a) == kFits);
    } else {
      ExpectCleanFinish(seen[1]);
      EXPECT_TRUE(ReadBytes(a) == RestampedFits("2011/11/20", c.time));
    }
  }
}

// Shift+Enter puts a line separator (U+2028) into the box: it shows two
// lines, so the run takes two names.
// A capture program's long name stays on one line of the list, which
// scrolls sideways to show it: a wrapped line would read as another name.
TEST_F(MainWindowTest, ALongNameStaysOnOneLineOfTheList) {
  const std::string name =
      "M51_Light_L_300s_Bin1_-10C_gain100_20240710-214030_0001.fit";
  folder_.Write(name, kFits);
  auto window = Open(folder_.path());
  auto* list = Control<QPlainTextEdit>(*window, "Text1");
  EXPECT_EQ(list->toPlainText(), QString::fromStdString(name + "\n"));
  const QTextBlock block = list->document()->firstBlock();
  ASSERT_NE(block.layout(), nullptr);
  EXPECT_EQ(block.layout()->lineCount(), 1);
  EXPECT_GT(list->horizontalScrollBar()->maximum(), 0);
}

TEST_F(MainWindowTest, ShiftEnterEndsANameAsTheBoxShowsIt) {
  const std::string a = folder_.Write("a.fit", kFits);
  const std::string b = folder_.Write("b.fit", kFits);
  for (const std::string& path : {a, b}) {
    SetModifiedLocal(path, 2011, 11, 20, 21, 40, 30);
  }
  auto window = Open(folder_.path());
  auto* list = Control<QPlainTextEdit>(*window, "Text1");
  list->setPlainText("a.fit");
  QApplication::setActiveWindow(window.get());
  list->setFocus();
  list->moveCursor(QTextCursor::End);
  QTest::keyClick(list, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(list, "b.fit");
  ASSERT_TRUE(list->document()->firstBlock().text().contains(
      QChar(QChar::LineSeparator)));

  RunToACleanFinish(*window);
  EXPECT_TRUE(ReadBytes(a) == RestampedFits("2011/11/20", "21:40:14"));
  EXPECT_TRUE(ReadBytes(b) == RestampedFits("2011/11/20", "21:40:14"));
}

// Names from an older system need not be UTF-8; the box shows x\xff.fit and
// x\xef\xbf\xbd.fit alike, yet each line comes back as its own bytes.
TEST_F(MainWindowTest, NamesThatAreNotUtf8AreListedOpenedAndRestamped) {
  const std::string odd = folder_.Write("x\xff.fit", kFits);
  const std::string replacement = folder_.Write("x\xef\xbf\xbd.fit", kFits);
  ASSERT_EQ(::mkdir(folder_.Path("night\x90\xaf").c_str(), 0755), 0);
  const std::string inner = folder_.Write("night\x90\xaf/m\xfe.fit", kFits);
  for (const std::string& path : {odd, replacement, inner}) {
    SetModifiedLocal(path, 2011, 11, 20, 21, 40, 30);
  }
  auto window = Open(folder_.path());
  EXPECT_EQ(Control<QPlainTextEdit>(*window, "Text1")
                ->toPlainText()
                .count(QChar(u'\n')),
            2);
  {
    const std::vector<SeenBox> seen =
        PressOkAnswering(*window, {QMessageBox::Ok, QMessageBox::Ok});
    ASSERT_EQ(seen.size(), 2u);
    ExpectCleanFinish(seen[1]);
  }
  EXPECT_TRUE(ReadBytes(odd) == RestampedFits("2011/11/20", "21:40:14"));
  EXPECT_TRUE(ReadBytes(replacement) ==
              RestampedFits("2011/11/20", "21:40:14"));

  DoubleClickFolder(*window, QString("night") + QChar(0xDC90) + QChar(0xDCAF));
  EXPECT_EQ(window->folder(), folder_.Path("night\x90\xaf"));
  RunToACleanFinish(*window);
  EXPECT_TRUE(ReadBytes(inner) == RestampedFits("2011/11/20", "21:40:14"));
}

// A Japanese input method gives full-width digits, point and signs.
TEST_F(MainWindowTest, FullWidthDigitsCountAsDigits) {
  const struct {
    const char* typed;
    const char* time;
  } kCases[] = {
      {"１６", "21:40:14"},
      {"１６．５", "21:40:14"},  // 13.5 rounds to the later second
      {"－３０", "21:41:00"},
  };
  const std::string a = folder_.Write("a.fit", kFits);
  auto window = Open(folder_.path());
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    folder_.Write("a.fit", kFits);
    SetModifiedLocal(a, 2011, 11, 20, 21, 40, 30);
    Control<QLineEdit>(*window, "Text2")->setText(QString::fromUtf8(c.typed));
    const std::vector<SeenBox> seen =
        PressOkAnswering(*window, {QMessageBox::Ok, QMessageBox::Ok});
    ASSERT_EQ(seen.size(), 2u);
    ExpectCleanFinish(seen[1]);
    EXPECT_TRUE(ReadBytes(a) == RestampedFits("2011/11/20", c.time));
  }
}

// Opens the details of `box` and checks that the whole box, its OK button
// included, stands on its screen.
void ExpectWithinTheScreen(QMessageBox& box) {
  for (QAbstractButton* button : box.buttons()) {
    if (box.buttonRole(button) == QMessageBox::ActionRole) button->click();
  }
  // The box fits itself in steps, each once the size of the one before
  // stands: a loaded machine may take a while.
  const QRect room = box.screen()->availableGeometry();
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return room.contains(box.frameGeometry()); }, 5000))
      << "box " << box.frameGeometry().height() << " px high on a screen of "
      << room.height();
  auto* ok = box.button(QMessageBox::Ok);
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(room.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
}

// A night of frames, hundreds of which cannot be restamped for reasons of
// several kinds, with names as long as capture programs write them: every
// file not restamped is named with its reason in the box's details, in list
// order, the box's short part counts them by reason, the box stands within
// the screen at the desktop's font and at a large one, and Ctrl+C copies the
// whole report.
TEST_F(MainWindowTest, AReportOfHundredsOfFilesNamesEveryOneAndFits) {
  const std::string date_only =
      testing::Card("SIMPLE  =                    T") +
      testing::Card("DATE-OBS= '2023-01-05T21:40:14'") + testing::Card("END");
  QStringList expected;
  for (int i = 0; i < 300; ++i) {
    char stem[80];
    std::snprintf(stem, sizeof stem,
                  "M51_Light_Ha_300.0s_Bin1_gain100_20230105-2140%03d_-10.0C",
                  i);
    // A name the run passes over: a backup a capture program left.
    const std::string name =
        std::string(stem) + (i % 3 == 2 ? ".fit.bak" : ".fit");
    if (i % 3 == 0) {
      folder_.Write(name, date_only);
      expected << QString::fromStdString(name) +
                      ": its DATE-OBS card (record 2) holds the date and the "
                      "time together ('2023-01-05T21:40:14'), and there is no "
                      "TIME-OBS card before the end card at record 3: this "
                      "tool writes the date and the time as two cards "
                      "(DATE-OBS, and UT where TIME-OBS stood), so it leaves "
                      "such a header alone; nothing was changed";
    } else if (i % 3 == 1) {
      expected << QString::fromStdString(name) + ": No such file or directory";
    } else {
      expected << QString::fromStdString(name) +
                      ": passed over: a name must end in .fit, .Fit, .FIT, "
                      ".fts, .Fts, .FTS, fits, Fits or FITS after at least one "
                      "other character; nothing was changed";
    }
  }
  for (int i = 0; i < 5; ++i) {
    SetModifiedLocal(folder_.Write("good" + std::to_string(i) + ".fit", kFits),
                     2011, 11, 20, 21, 40, 30);
  }
  auto window = Open(folder_.path());
  // The names as the user left them: refused ones among good ones.
  QString list;
  for (int i = 0; i < 300; ++i) {
    list += expected[i].left(expected[i].indexOf(u':')) + "\n";
    if (i % 60 == 0) list += QString("good%1.fit\n").arg(i / 60);
  }
  for (const bool large_font : {false, true}) {
    SCOPED_TRACE(large_font ? "large font" : "the window's font");
    for (int i = 0; i < 5; ++i) {
      folder_.Write("good" + std::to_string(i) + ".fit", kFits);
      SetModifiedLocal(folder_.Path("good" + std::to_string(i) + ".fit"), 2011,
                       11, 20, 21, 40, 30);
    }
    // The desktop's font, which message boxes take: a large one as a
    // scale factor or a reader's setting gives it.
    const QFont desktop_font = QApplication::font();
    if (large_font) {
      QFont font = desktop_font;
      font.setPixelSize(40);
      QApplication::setFont(font);
    }
    Control<QPlainTextEdit>(*window, "Text1")->setPlainText(list);
    QString copied;
    BoxAnswerer answerer({QMessageBox::Ok, QMessageBox::Ok});
    answerer.inspect = [&](QMessageBox& box) {
      ExpectWithinTheScreen(box);
      if (box.text() != "Finish") return;
      QApplication::clipboard()->clear();
      QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
      copied = QApplication::clipboard()->text();
    };
    PressOk(*window);
    ASSERT_EQ(answerer.seen.size(), 2u);
    const SeenBox& finish = answerer.seen[1];
    EXPECT_EQ(finish.text, "Finish");
    for (const SeenBox& box : answerer.seen) {
      EXPECT_EQ(box.broken, QStringList()) << box.summary.toStdString();
    }
    const QString summary =
        "Restamped: 5\n"
        "Not restamped: 300\n"
        "  100 × the date and the time in one DATE-OBS value\n"
        "  100 × No such file or directory\n"
        "  100 × passed over: not a FITS name\n"
        "The details name each file not restamped, with its reason.";
    const QString details = expected.join('\n');
    // Where the box would stand taller than the screen, its details show
    // fewer lines, or then the summary's reasons lead them; nothing is left
    // out.
    if (large_font) {
      const QString whole = finish.summary + "\n" + finish.details;
      EXPECT_TRUE(whole == summary + "\n" + details ||
                  whole == summary + "\n\n" + details)
          << whole.left(800).toStdString();
    } else {
      EXPECT_EQ(finish.summary, summary);
      EXPECT_EQ(finish.details, details);
    }
    for (const QString& line : expected) {
      EXPECT_TRUE(copied.contains(line)) << line.toStdString();
    }
    QApplication::setFont(desktop_font);
    // The confirmation foretold the same refusals.
    EXPECT_TRUE((answerer.seen[0].summary + "\n" + answerer.seen[0].details)
                    .startsWith("To restamp: 5\nNot to restamp: 300\n"));
    for (int i = 0; i < 5; ++i) {
      EXPECT_TRUE(
          ReadBytes(folder_.Path("good" + std::to_string(i) + ".fit")) ==
          RestampedFits("2011/11/20", "21:40:14"));
    }
  }
}

// Before anything is written, the confirmation shows what will be: the
// counts, the folder, the subtraction as it will be read, the time zone of
// the stamps, and each file's date and time now beside the stamp it will
// get. Cancel leaves every file as it was.
TEST_F(MainWindowTest, TheConfirmationShowsThePlan) {
  const testing::ScopedTimeZone zone("Asia/Tokyo");
  const std::string a = folder_.Write("a.fit", kFits);
  const std::string b = folder_.Write("b.fit", kFits);
  SetModifiedLocal(a, 2011, 11, 20, 21, 40, 30);
  SetModifiedLocal(b, 2011, 11, 21, 0, 0, 5);
  folder_.Write("date.fit", testing::Card("SIMPLE  =                    T") +
                                testing::Card("DATE-OBS= '2023-01-05'") +
                                testing::Card("END"));
  const std::time_t a_time = ModifiedSeconds(a);
  auto window = Open(folder_.path());
  const struct {
    const char* typed;
    const char* subtraction;  // the lines that tell it
    const char* a_stamp;
    const char* b_stamp;
  } kCases[] = {
      {"16", "Subtraction: 16 seconds", "2011/11/20 21:40:14",
       "2011/11/20 23:59:49"},
      {"abc",
       "Subtraction: 0 seconds\n\"abc\" is not a number, so nothing is "
       "subtracted.",
       "2011/11/20 21:40:30", "2011/11/21 00:00:05"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    Control<QLineEdit>(*window, "Text2")->setText(c.typed);
    const std::vector<SeenBox> seen =
        PressOkAnswering(*window, {QMessageBox::Cancel});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "Executed ?");
    EXPECT_EQ(seen[0].summary,
              QString("To restamp: 2\n"
                      "Not to restamp: 1\n"
                      "  1 × no TIME-OBS card\n"
                      "Folder: %1\n%2\n"
                      "Time zone: Asia/Tokyo (UTC+09:00); the stamps are its "
                      "local time.\n"
                      "The details show each file's date and time now and the "
                      "stamp it will get.")
                  .arg(QString::fromStdString(folder_.path()), c.subtraction));
    EXPECT_EQ(seen[0].details,
              QString("To restamp (DATE-OBS and TIME-OBS now → the new "
                      "stamp):\n"
                      "a.fit: 1999-01-01 01:02:03 → %1\n"
                      "b.fit: 1999-01-01 01:02:03 → %2\n"
                      "\n"
                      "Not to restamp:\n"
                      "date.fit: no TIME-OBS card before the end card at "
                      "record 3, so the stamp's time of day would be lost; "
                      "nothing was changed")
                  .arg(c.a_stamp, c.b_stamp));
    EXPECT_TRUE(ReadBytes(a) == kFits);
    EXPECT_EQ(ModifiedSeconds(a), a_time);
  }
}

// Frames named as a capture program names them (.fits) are left out of the
// list by their ending: the confirmation says how many, and that naming
// them restamps them; one typed into the list is no longer left out. A
// list with no name says so.
TEST_F(MainWindowTest, TheConfirmationTellsTheFramesTheListLeavesOut) {
  for (const char* name :
       {"a.fit", "light_001.fits", "light_002.FITS", "light_003.Fit"}) {
    folder_.Write(name, kFits);
  }
  auto window = Open(folder_.path());
  auto* list = Control<QPlainTextEdit>(*window, "Text1");
  ASSERT_EQ(list->toPlainText(), "a.fit\n");
  const struct {
    const char* list;
    const char* told;
  } kCases[] = {
      {"a.fit\n",
       "Left out of the list: 3 files named as FITS files but not ending in "
       "fit, FIT, fts or FTS, as the list takes them (light_001.fits, "
       "light_002.FITS, …); named one by one, they are restamped."},
      {"a.fit\nlight_002.FITS\n",
       "Left out of the list: 2 files named as FITS files but not ending in "
       "fit, FIT, fts or FTS, as the list takes them (light_001.fits, "
       "light_003.Fit); named one by one, they are restamped."},
      {"", "The list names no file.\nLeft out of the list: 3 files"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.list);
    list->setPlainText(c.list);
    const std::vector<SeenBox> seen =
        PressOkAnswering(*window, {QMessageBox::Cancel});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].summary.contains(c.told))
        << seen[0].summary.toStdString();
  }
}

// A frame on a FAT card: the confirmation says how the card's times are
// read, the writer's clock by default, and offers the other reading. Chosen
// from the keyboard, it plans the run again as UTC and asks again, with
// nothing written meanwhile; the run then writes the stamp of the reading
// chosen.
TEST_F(MainWindowTest, TheConfirmationOffersTheOtherReadingOfACardsTimes) {
  const std::unique_ptr<testing::FilesUnderTest> card =
      testing::FilesInMemory(4096, {.clock = platform::VolumeClock::kWallClock,
                                    .volume_name = "/media/obs/CARD",
                                    .file_system_name = "FAT"});
  // The fields 2024/07/10 21:40:30, as udisks2's mount reports them.
  const platform::FileTime written{
      std::chrono::sys_seconds{
          std::chrono::seconds{testing::UtcSeconds(2024, 7, 10, 21, 40, 30)}},
      0};
  card->Put("m51.fit", kFits, written);
  MainWindow window(card->files(), card->system(),
                    std::vector<Volume>{{"/", ""}}, "/frames");
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  std::vector<QString> summaries;
  QTimer answer;
  // A box is answered once: the next box of the run has other texts.
  answer.setInterval(5);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    const bool again =
        !summaries.empty() && summaries.back() == box->informativeText();
    if (again) return;  // the box just answered, not yet gone
    summaries.push_back(box->informativeText());
    if (box->text() != "Executed ?") {
      box->button(QMessageBox::Ok)->click();
    } else if (summaries.size() == 1) {
      EXPECT_EQ(card->Bytes("m51.fit"), kFits);
      QApplication::setActiveWindow(box);
      QTest::keyClick(box, Qt::Key_U, Qt::AltModifier);
    } else {
      EXPECT_EQ(card->Bytes("m51.fit"), kFits);
      EXPECT_EQ(card->Time("m51.fit"), written);
      box->button(QMessageBox::Ok)->click();
    }
  });
  answer.start();
  PressOk(window);

  ASSERT_EQ(summaries.size(), 3u);
  EXPECT_TRUE(summaries[0].contains(
      "/media/obs/CARD (FAT) keeps no time zone: its times are read as the "
      "clock of the PC or camera that wrote them (m51.fit: 2024/07/10 "
      "21:40:14)"))
      << summaries[0].toStdString();
  EXPECT_TRUE(summaries[1].contains(
      "/media/obs/CARD (FAT) keeps no time zone: its times are read as UTC, "
      "as Linux writes them (m51.fit: 2024/07/11 06:40:14)"))
      << summaries[1].toStdString();
  EXPECT_TRUE(summaries[2].startsWith("Restamped: 1"));
  EXPECT_TRUE(card->Bytes("m51.fit") ==
              RestampedFits("2024/07/11", "06:40:14"));
}

// A run on a slow volume: the window goes on handling its events and shows
// how far the run is, while the user's input stays blocked and closing the
// window waits for the run, so that no file is cut short.
TEST_F(MainWindowTest, TheWindowAnswersWhileARunWorks) {
  constexpr int kFiles = 40;
  std::atomic<bool> writing{false};
  WriteSlowFrames(kFiles, writing);
  auto window = Open(folder_.path());
  int handled = 0;     // the window's events handled while files are written
  bool closed = true;  // what a close asked during the run answered
  QString progress;    // what the window showed of the run
  QTimer watcher;
  watcher.setInterval(10);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    // The run's own dialog, not the confirmation or "Finish".
    QWidget* modal = QApplication::activeModalWidget();
    if (!writing || modal == nullptr ||
        qobject_cast<QMessageBox*>(modal) != nullptr) {
      return;
    }
    if (++handled == 3) closed = window->close();
    if (auto* shown = window->findChild<QDialog*>("Progress");
        shown != nullptr && shown->isVisible()) {
      progress = shown->findChild<QLabel*>()->text();
      // Clicks and keys meanwhile start nothing.
      QTest::mouseClick(Control<QPushButton>(*window, "Command1"),
                        Qt::LeftButton);
      QTest::keyClick(window.get(), Qt::Key_Escape);
    }
  });
  watcher.start();
  const std::vector<SeenBox> seen =
      PressOkAnswering(*window, {QMessageBox::Ok, QMessageBox::Ok});
  watcher.stop();
  faulty_.SetHook(nullptr);

  ASSERT_EQ(seen.size(), 2u);
  ExpectCleanFinish(seen[1]);
  EXPECT_GT(handled, 3);
  EXPECT_FALSE(closed);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(progress.startsWith("Restamping: ")) << progress.toStdString();
  EXPECT_TRUE(progress.endsWith(QString(" of %1 files").arg(kFiles)))
      << progress.toStdString();
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_TRUE(ReadBytes(folder_.Path("f" + std::to_string(i) + ".fit")) ==
                RestampedFits("2011/11/20", "21:40:14"));
  }
}

// The window closed while a run writes (the application told to quit, the
// session ending): its end waits for the run, and every file is restamped
// whole; none is left cut short.
TEST_F(MainWindowTest, AWindowGoneDuringARunLetsTheRunEnd) {
  constexpr int kFiles = 10;
  std::atomic<bool> writing{false};
  WriteSlowFrames(kFiles, writing);
  auto window = Open(folder_.path());
  BoxAnswerer answerer({QMessageBox::Ok});
  Control<QPushButton>(*window, "Command1")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return writing.load(); }, kRunMs));
  window.reset();
  faulty_.SetHook(nullptr);

  ASSERT_EQ(answerer.seen.size(), 1u);
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_TRUE(ReadBytes(folder_.Path("f" + std::to_string(i) + ".fit")) ==
                RestampedFits("2011/11/20", "21:40:14"))
        << i;
  }
}

// The run ends while the window still draws its last count (a slow
// desktop, a busy machine): the progress goes away once the drawing is done,
// and the run goes on to "Finish".
TEST_F(MainWindowTest, ARunThatEndsWhileItsLastCountIsDrawnGoesOnToFinish) {
  // Long enough for the progress to show.
  constexpr int kFiles = 40;
  for (int i = 0; i < kFiles; ++i) {
    SetModifiedLocal(folder_.Write("f" + std::to_string(i) + ".fit", kFits),
                     2011, 11, 20, 21, 40, 30);
  }
  std::atomic<int> written{0};  // headers written, each in 25 ms
  std::atomic<bool> drawing_last{false};
  faulty_.SetHook([&](testing::Operation op, const std::string&) {
    if (op == testing::Operation::kWrite) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      ++written;
    }
    // The run's last flush waits until the window draws the last count.
    if (op == testing::Operation::kFlushVolume && written == kFiles) {
      const auto until =
          std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!drawing_last && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    return testing::Fault{};
  });
  auto window = Open(folder_.path());
  QPointer<QProgressBar> watched;
  QTimer watcher;
  watcher.setInterval(5);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    auto* shown = window->findChild<QDialog*>("Progress");
    auto* bar = shown == nullptr ? nullptr : shown->findChild<QProgressBar*>();
    if (written == 0 || bar == nullptr || bar == watched) return;
    watched = bar;
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int value) {
      if (drawing_last || value != watched->maximum()) return;
      drawing_last = true;
      // The last count takes long to draw: meanwhile the run's work ends.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
  });
  watcher.start();
  const std::vector<SeenBox> seen =
      PressOkAnswering(*window, {QMessageBox::Ok, QMessageBox::Ok});
  watcher.stop();
  faulty_.SetHook(nullptr);

  EXPECT_TRUE(drawing_last);
  ASSERT_EQ(seen.size(), 2u);
  ExpectCleanFinish(seen[1]);
}

// A file that waits (on a share that has stopped answering, as a hard NFS
// mount waits for ever): the window goes on painting, and its progress
// names the file and the volume it waits on, until the file goes on.
TEST_F(MainWindowTest, TheProgressNamesTheFileThatWaitsAndItsShare) {
  for (int i = 0; i < 3; ++i) {
    SetModifiedLocal(folder_.Write("f" + std::to_string(i) + ".fit", kFits),
                     2011, 11, 20, 21, 40, 30);
  }
  auto window = Open(folder_.path());
  std::atomic<bool> stalled{false};
  std::atomic<bool> released{false};
  // The write of the second file waits, as one to a share that does not
  // answer.
  faulty_.SetHook([&](testing::Operation op, const std::string& name) {
    if (op == testing::Operation::kWrite && name == "f1.fit" &&
        !stalled.exchange(true)) {
      const auto until =
          std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!released && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    return testing::Fault{};
  });
  QString waiting;  // what the progress said once the file had waited
  QTimer watcher;
  watcher.setInterval(50);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    auto* shown = window->findChild<QDialog*>("Progress");
    if (shown == nullptr || !shown->isVisible()) return;
    const QString text = shown->findChild<QLabel*>()->text();
    if (text.contains("Waiting")) {
      waiting = text;
      released = true;
    }
  });
  watcher.start();
  const std::vector<SeenBox> seen =
      PressOkAnswering(*window, {QMessageBox::Ok, QMessageBox::Ok});
  watcher.stop();
  released = true;
  faulty_.SetHook(nullptr);

  ASSERT_EQ(seen.size(), 2u);
  ExpectCleanFinish(seen[1]);
  EXPECT_TRUE(stalled);
  // The volume as the table of mounts names it; a chroot's may not.
  const QString volume = QString::fromStdString(
      platform::DefaultSystem().VolumeSourceOf(folder_.path()));
  const QString waits = volume.isEmpty()
                            ? ", whose volume does not answer"
                            : " on " + volume + ", which does not answer";
  EXPECT_TRUE(QRegularExpression("^Restamping: 1 of 3 files\nWaiting [0-9]+ "
                                 "s for f1\\.fit")
                  .match(waiting)
                  .hasMatch())
      << waiting.toStdString();
  EXPECT_TRUE(waiting.endsWith(waits)) << waiting.toStdString();
}

// The runs of three or more ASCII letters left in `text` once `ours` (names,
// keywords and values, which stay as they are in every language) are taken
// out: English words of the tool's own where none should be.
QStringList EnglishWordsIn(QString text, const QStringList& ours) {
  for (const QString& kept : ours) text.remove(kept);
  QStringList words;
  QRegularExpressionMatchIterator found =
      QRegularExpression("[A-Za-z]{3,}").globalMatch(text);
  while (found.hasNext()) words << found.next().captured();
  return words;
}

// The same refusals read through the real window in Japanese and in English:
// each box wholly in the user's language, Qt's own buttons included, but for
// the names, keywords and values it quotes.
TEST_F(MainWindowTest, EveryTextOfOursIsInTheUsersLanguage) {
  const testing::ScopedTimeZone zone("Asia/Tokyo");
  const std::string simple = testing::Card("SIMPLE  =                    T");
  const std::string end = testing::Card("END");
  folder_.Write(
      "together.fit",
      simple + testing::Card("DATE-OBS= '2023-01-05T21:40:14.123'") + end);
  folder_.Write("underscores.fit",
                simple + testing::Card("DATE_OBS= '2023-01-05'") +
                    testing::Card("TIME_OBS= '21:40:14'") + end);
  folder_.Write("long.fit", std::string(std::size_t{501} * kCardSize, ' '));
  ASSERT_EQ(::mkdir(folder_.Path("folder.fit").c_str(), 0755), 0);
  SetModifiedLocal(folder_.Write("good.fit", kFits), 2011, 11, 20, 21, 40, 30);
  const QString list =
      "together.fit\nunderscores.fit\nlong.fit\nfolder.fit\ngone.fit\n"
      "notes.txt\ngood.fit\n";
  // What stays as it is in every language.
  const QStringList ours = {QString::fromStdString(folder_.path()),
                            "together.fit",
                            "underscores.fit",
                            "long.fit",
                            "folder.fit",
                            "gone.fit",
                            "notes.txt",
                            "good.fit",
                            "DATE-OBS",
                            "TIME-OBS",
                            "DATE_OBS",
                            "TIME_OBS",
                            "FITS",
                            "END",
                            "UT",
                            ".fit",
                            ".Fit",
                            ".FIT",
                            ".fts",
                            ".Fts",
                            ".FTS",
                            "fits",
                            "Fits",
                            "2023-01-05T21:40:14.123",
                            "Asia/Tokyo",
                            "UTC"};
  const QRegularExpression japanese("[\u3040-\u30ff\u4e00-\u9fff]");
  for (const bool in_japanese : {true, false}) {
    SCOPED_TRACE(in_japanese ? "Japanese" : "English");
    const InLanguage language(in_japanese ? QLocale::Japanese
                                          : QLocale::English);
    auto window = Open(folder_.path());
    Control<QPlainTextEdit>(*window, "Text1")->setPlainText(list);
    folder_.Write("good.fit", kFits);
    SetModifiedLocal(folder_.Path("good.fit"), 2011, 11, 20, 21, 40, 30);
    const std::vector<SeenBox> seen =
        PressOkAnswering(*window, {QMessageBox::Ok, QMessageBox::Ok});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, "Executed ?");
    EXPECT_EQ(seen[1].text, "Finish");
    EXPECT_EQ(seen[0].buttons,
              (QStringList{"OK", in_japanese ? "キャンセル" : "Cancel"}));
    for (const SeenBox& box : seen) {
      EXPECT_EQ(box.broken, QStringList()) << box.summary.toStdString();
      const QString words = box.summary + "\n" + box.details;
      if (in_japanese) {
        EXPECT_EQ(EnglishWordsIn(words, ours), QStringList())
            << words.toStdString();
      } else {
        EXPECT_FALSE(words.contains(japanese)) << words.toStdString();
      }
    }
    EXPECT_EQ(seen[1].details.count(u'\n'), 5) << "six files named";
    EXPECT_TRUE(ReadBytes(folder_.Path("good.fit")) ==
                RestampedFits("2011/11/20", "21:40:14"));
  }
}

// Sends a drop of `urls` onto `target` as a file manager's drag would end.
void Drop(QWidget* target, const QList<QUrl>& urls, QPoint at) {
  QMimeData data;
  data.setUrls(urls);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(target, &enter);
  QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(target, &move);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(target, &drop);
}

// Files dropped on the list become their paths, one a line, after the line
// the drop lands on, and are restamped; a folder dropped on the folder list
// opens.
TEST_F(MainWindowTest, DroppedFilesBecomeLinesAndADroppedFolderOpens) {
  TempFolder elsewhere;
  const std::string a = elsewhere.Write("a.fit", kFits);
  const std::string odd = elsewhere.Write("m\xfe.fit", kFits);
  for (const std::string& path : {a, odd}) {
    SetModifiedLocal(path, 2011, 11, 20, 21, 40, 30);
  }
  folder_.Write("here.fit", kFits);
  ASSERT_EQ(::mkdir(folder_.Path("night").c_str(), 0755), 0);
  auto window = Open(folder_.path());
  auto* list = Control<QPlainTextEdit>(*window, "Text1");
  list->setPlainText("");
  Drop(list->viewport(),
       {QUrl::fromLocalFile(QString::fromStdString(a)),
        QUrl::fromEncoded(
            "file://" + QByteArray::fromStdString(odd).toPercentEncoding("/"))},
       QPoint(5, 5));
  EXPECT_EQ(list->toPlainText(),
            QString::fromStdString(a) + "\n" +
                QString::fromStdU16String(ToListText(odd)) + "\n");
  RunToACleanFinish(*window);
  EXPECT_TRUE(ReadBytes(a) == RestampedFits("2011/11/20", "21:40:14"));
  EXPECT_TRUE(ReadBytes(odd) == RestampedFits("2011/11/20", "21:40:14"));

  auto* tree = Control<QTreeWidget>(*window, "Dir1");
  Drop(tree->viewport(),
       {QUrl::fromLocalFile(QString::fromStdString(folder_.Path("night")))},
       QPoint(5, 5));
  EXPECT_EQ(window->folder(), folder_.Path("night"));
  EXPECT_EQ(list->toPlainText(), "");
}

// True once no file of this process is open below `root`: the folders
// listed on a volume that did not answer are let go once it answers again.
bool NothingOpenBelow(const std::string& root) {
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (platform::PosixPaths().IsWithin(
            std::filesystem::read_symlink(entry.path(), error).string(),
            root)) {
      return false;
    }
  }
  return true;
}

// A volume that has stopped answering (its FUSE daemon stopped, as a share
// out of reach): the window still opens at once, offers the volume marked as
// not answering once it has kept silent a while, and picking it says so and
// keeps the folder shown. Needs root.
TEST_F(MainWindowTest, AVolumeThatDoesNotAnswerKeepsTheWindowAnswering) {
  TempFolder place;
  const testing::MountedVolume volume(
      place, testing::MountedVolume::Kind::kExt4ThroughFuse);
  if (!volume.mounted()) GTEST_SKIP() << "cannot mount an image by fuse2fs";
  folder_.Write("a.fit", kFits);
  // The client's cache of the volume's root times out before it is asked.
  ASSERT_TRUE(volume.SetAnswering(false));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // Whatever the window asks of the volume waits until this lets it go on:
  // a window that waits fails the test rather than hang it.
  std::atomic<bool> done{false};
  std::atomic<bool> let_go{false};
  std::thread keeper([&] {
    for (int tenths = 0; tenths < 300 && !done; ++tenths) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!done) {
      let_go = true;
      volume.SetAnswering(true);
    }
  });

  auto window = std::make_unique<MainWindow>(
      testing::MachineFiles(), platform::DefaultSystem(),
      OfferedVolumes(platform::DefaultSystem()), folder_.path());
  window->show();
  const bool opened_at_once = !let_go;
  auto* drive = Control<QComboBox>(*window, "Drive1");
  // The volumes of other programs (other tests) that go away meanwhile leave
  // the list, so the silent one is found by its name each time.
  const auto silent = [&] {
    return drive->findText(QString::fromStdString(volume.root()),
                           Qt::MatchStartsWith);
  };
  ASSERT_GE(silent(), 0);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return drive->itemText(silent()).endsWith(" (no answer)"); },
      10000))
      << drive->itemText(silent()).toStdString();
  // The system's root, first, which is never asked, is never marked.
  EXPECT_FALSE(drive->itemText(0).endsWith(" (no answer)"))
      << drive->itemText(0).toStdString();
  const QString shown = drive->currentText();  // the test's folder's volume
  BoxAnswerer answerer({QMessageBox::Ok});
  const int picked = silent();
  drive->setCurrentIndex(picked);
  emit drive->activated(picked);
  const bool answered_at_once = !let_go;

  done = true;
  keeper.join();
  ASSERT_TRUE(volume.SetAnswering(true));
  EXPECT_TRUE(opened_at_once);
  EXPECT_TRUE(answered_at_once);
  ASSERT_EQ(answerer.seen.size(), 1u);
  EXPECT_EQ(answerer.seen[0].text,
            QString::fromStdString(volume.root()) +
                ": its volume does not answer (a share that has stopped "
                "answering, or a card or disk that hangs); the window stays "
                "on the folder shown");
  EXPECT_EQ(window->folder(), folder_.path());
  EXPECT_EQ(drive->currentText(), shown);
  EXPECT_EQ(Control<QPlainTextEdit>(*window, "Text1")->toPlainText(),
            "a.fit\n");
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return NothingOpenBelow(volume.root()); }, 10000));
}

// The drive selector offers the volumes a user would pick, found among the
// real mounts: a folder bound into place is one; a tmpfs, and a single file
// bound into place (as containers do), are not. Mounting needs root; the
// test is skipped elsewhere.
TEST(OfferedVolumesTest, OffersTheRootFirstThenRealVolumesOnly) {
  TempFolder folder;
  if (::geteuid() != 0 ||
      QStorageInfo(QString::fromStdString(folder.path())).fileSystemType() ==
          "tmpfs") {
    GTEST_SKIP() << "needs root, and a temporary folder on a disk";
  }
  for (const char* name : {"source", "bound", "memory"}) {
    ASSERT_EQ(::mkdir(folder.Path(name).c_str(), 0755), 0);
  }
  folder.Write("file", "");
  folder.Write("bound-file", "");
  std::vector<std::string> mounted;
  const auto mount = [&](const std::string& how, const std::string& where) {
    const std::string command =
        "mount " + how + " '" + folder.Path(where) + "' 2>/dev/null";
    if (std::system(command.c_str()) == 0) mounted.push_back(where);
  };
  mount("--bind '" + folder.Path("source") + "'", "bound");
  mount("-t tmpfs tmpfs", "memory");
  mount("--bind '" + folder.Path("file") + "'", "bound-file");

  std::vector<std::string> offered;
  // The table offers each mount a user would pick; the window then drops
  // those that are no folder once they answer.
  for (const Volume& volume : OfferedVolumes(platform::DefaultSystem())) {
    if (volume.path == "/" || AskIsFolder(volume.path).result()) {
      offered.push_back(volume.path);
    }
  }
  for (auto it = mounted.rbegin(); it != mounted.rend(); ++it) {
    const std::string command = "umount '" + folder.Path(*it) + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  if (mounted.size() != 3) GTEST_SKIP() << "cannot mount here";
  ASSERT_FALSE(offered.empty());
  EXPECT_EQ(offered.front(), "/");
  const auto offers = [&](const std::string& name) {
    return std::find(offered.begin(), offered.end(), folder.Path(name)) !=
           offered.end();
  };
  EXPECT_TRUE(offers("bound"));
  EXPECT_FALSE(offers("memory"));
  EXPECT_FALSE(offers("bound-file"));
}

}  // namespace
}  // namespace quorbel

int main(int argc, char** argv) {
  // No display is needed: the window is drawn off screen.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  quorbel::InstallAccessibility();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
