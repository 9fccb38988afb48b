#include "window/run_controller.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <functional>
#include <optional>

#include "platform/system.h"
#include "texts/run_stage.h"
#include "texts/run_texts.h"
#include "texts/words.h"

namespace quorbel {
namespace {

const char kTitle[] = "Quorbel";

// A box's lines of details shown at once, at most; the rest scroll. Its
// details are as wide as this many characters, or this share of the screen
// where that is less.
constexpr int kDetailLines = 12;
constexpr int kDetailColumns = 100;
constexpr int kScreenPercent = 90;
constexpr int kPercent = 100;
// Characters' widths that a box's margins take beside its summary.
constexpr int kBesideSummary = 8;
// How often the window tells how far a run's work is, and after how long it
// first shows that: a run shorter than that shows only the wait pointer.
constexpr int kLookIntervalMs = 50;
constexpr int kProgressAfterMs = 500;
// The progress bar counts in thousandths, so that any number of files fits
// its int.
constexpr std::size_t kPerMille = 1000;

// A message box of a run: its summary and its details, the texts shown as
// they stand (a name may hold "<", which is no markup here), and never
// larger than the screen it stands on, whatever the font: where it would be,
// its details show fewer lines, and then its summary's reasons move into the
// details.
class RunBox : public QMessageBox {
 public:
  RunBox(const QString& text, const BoxTexts& texts,
         QMessageBox::StandardButtons buttons, QWidget* parent)
      : QMessageBox(QMessageBox::NoIcon, kTitle, text, buttons, parent),
        texts_(texts) {
    // Fitted once the size the box sets itself stands.
    fit_.setSingleShot(true);
    fit_.setInterval(0);
    connect(&fit_, &QTimer::timeout, this, [this] { FitToScreen(); });
    setWindowModality(Qt::ApplicationModal);
    setTextFormat(Qt::PlainText);
    setInformativeText(texts.summary);
    if (!texts.details.isEmpty()) setDetailedText(texts.details);
    for (auto* label : findChildren<QLabel*>()) {
      label->setTextFormat(Qt::PlainText);
    }
    WidenSummary();
    if (auto* details = findChild<QTextEdit*>()) {
      // Wide enough for a capture program's name and its reason on a line
      // or two, as far as the screen allows; longer lines wrap.
      int width = fontMetrics().averageCharWidth() * kDetailColumns;
      if (const QScreen* shown_on = screen()) {
        width = std::min(width, shown_on->availableGeometry().width() *
                                    kScreenPercent / kPercent);
      }
      details->setMinimumWidth(width);
      details->setLineWrapMode(QTextEdit::WidgetWidth);
      details->setFixedHeight(DetailHeight(kDetailLines));
    }
  }

 protected:
  // Ctrl+C copies the whole box as text (a selection in the details alone,
  // where there is one), so that a report can be kept.
  void keyPressEvent(QKeyEvent* event) override {
    if (!event->matches(QKeySequence::Copy)) {
      QMessageBox::keyPressEvent(event);
      return;
    }
    event->accept();
    const auto* details = findChild<QTextEdit*>();
    if (details != nullptr && details->isVisible() &&
        details->textCursor().hasSelection()) {
      QApplication::clipboard()->setText(
          details->textCursor().selection().toPlainText());
      return;
    }
    QStringList whole = {text(), informativeText()};
    if (!detailedText().isEmpty()) whole << detailedText();
    QApplication::clipboard()->setText(whole.join("\n\n") + "\n");
  }

  bool event(QEvent* event) override {
    const bool handled = QMessageBox::event(event);
    // The box sets its own size as it is shown and as its details open:
    // then it is fitted to the screen, once that size stands.
    if (event->type() == QEvent::Show || event->type() == QEvent::Resize) {
      fit_.start();
    }
    return handled;
  }

 private:
  // Each line of the summary stands on a line of its own, as far as the
  // screen allows: wrapped, a line breaks where the label's width falls,
  // in Japanese between any two characters, inside a word or before its
  // count, and reads as two.
  void WidenSummary() {
    for (auto* label : findChildren<QLabel*>()) {
      if (label->text() != informativeText()) continue;
      const QFontMetrics metrics(label->font());
      int widest = 0;
      for (const QString& line : label->text().split(u'\n')) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
      }
      // What the box and its frame take beside the label.
      const int beside = metrics.averageCharWidth() * kBesideSummary;
      int room = widest + 1;
      if (const QScreen* shown_on = screen()) {
        room = std::min(room, shown_on->availableGeometry().width() *
                                      kScreenPercent / kPercent -
                                  beside);
      }
      label->setMinimumWidth(std::max(room, 1));
    }
  }

  int DetailHeight(int lines) const {
    const QTextEdit* details = findChild<QTextEdit*>();
    const int frame = details == nullptr ? 0 : 2 * details->frameWidth();
    return lines * fontMetrics().lineSpacing() + frame + fontMetrics().height();
  }

  void FitToScreen() {
    const QScreen* shown_on = screen();
    if (shown_on == nullptr || !isVisible()) return;
    const QRect room = shown_on->availableGeometry();
    if (frameGeometry().width() > room.width()) {
      // The summary and the details wrap or scroll within what is left.
      setFixedWidth(
          std::max(room.width() - (frameGeometry().width() - width()), 1));
      return;  // fitted again once resized
    }
    const int frame = frameGeometry().height() - height();
    const int excess = frameGeometry().height() - room.height();
    if (excess > 0) {
      auto* details = findChild<QTextEdit*>();
      const int fewest = DetailHeight(2);
      if (details != nullptr && details->isVisible() &&
          details->height() > fewest) {
        const int less = std::min(excess, details->height() - fewest);
        details->setFixedHeight(details->height() - less);
        setFixedHeight(height() - less);
        return;  // fitted again once resized
      }
      if (!summary_in_details_ && !texts_.details.isEmpty()) {
        // The summary's first line stays; the rest leads the details.
        summary_in_details_ = true;
        const qsizetype first_break = texts_.summary.indexOf(u'\n');
        if (first_break > 0) {
          setDetailedText(texts_.summary.mid(first_break + 1) + "\n\n" +
                          texts_.details);
          setInformativeText(texts_.summary.left(first_break));
        }
        return;
      }
      setFixedHeight(std::max(room.height() - frame, 1));
    }
    // Over the window it belongs to, once, as it is first shown: a window
    // manager may place it itself (openbox put it in the screen's corner
    // under load). Then wholly on the screen.
    QRect place = frameGeometry();
    if (!placed_ && parentWidget() != nullptr) {
      placed_ = true;
      place.moveCenter(parentWidget()->window()->frameGeometry().center());
    }
    place.moveTop(
        std::clamp(place.top(), room.top(),
                   std::max(room.top(), room.bottom() - place.height() + 1)));
    place.moveLeft(
        std::clamp(place.left(), room.left(),
                   std::max(room.left(), room.right() - place.width() + 1)));
    if (place.topLeft() != frameGeometry().topLeft()) move(place.topLeft());
  }

  BoxTexts texts_;
  bool summary_in_details_ = false;
  bool placed_ = false;  // over its window, once
  QTimer fit_;
};

// How far a run is: Qt's progress dialog, which shows itself once the run
// has taken kProgressAfterMs, modal, with no cancel button (a run is never
// cut short, so that no file is left half done) and no close.
class ProgressDialog : public QProgressDialog {
 public:
  ProgressDialog(QWidget* parent, Stage stage, std::size_t total)
      : QProgressDialog(
            parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
        stage_(stage),
        total_(total) {
    setWindowTitle(kTitle);
    setWindowModality(Qt::ApplicationModal);
    setObjectName("Progress");
    setCancelButton(nullptr);
    // A close would cancel, which hides the dialog while the run goes on.
    disconnect(this, &QProgressDialog::canceled, this,
               &QProgressDialog::cancel);
    setAutoReset(false);
    setAutoClose(false);
    setBar(bar_);
    setRange(0, static_cast<int>(kPerMille));
    setMinimumDuration(kProgressAfterMs);
    // Starts the dialog's clock: it shows itself once kProgressAfterMs have
    // passed. Later counts go to the bar itself, since the dialog's own
    // setValue runs the event loop once it shows, and the run's end, met
    // there, would take the dialog away from under it.
    setValue(0);
    Tell(0, {});
  }

  // Shows `done` of the files, and under it what the run waits on (a file
  // on a share that does not answer), if anything.
  void Tell(std::size_t done, const QString& waiting) {
    QString shown = ProgressText(stage_, done, total_);
    if (!waiting.isEmpty()) shown += u'\n' + waiting;
    if (shown != labelText()) setLabelText(shown);
    bar_->setValue(total_ == 0 ? 0
                               : static_cast<int>(std::min(done, total_) *
                                                  kPerMille / total_));
  }

 protected:
  void closeEvent(QCloseEvent* event) override { event->ignore(); }
  void reject() override {}  // Esc cancels nothing

 private:
  Stage stage_;
  std::size_t total_;
  QProgressBar* bar_ = new QProgressBar(this);  // the dialog's own bar
};

// Drops the user's input to every window while a run works: painting, the
// window system's questions and timers go on. Nothing typed or clicked
// meanwhile waits to act once the run is done. The progress dialog's
// modality would do it only once the dialog shows, half a second into the
// run, and disabling the window would grey its controls for every short
// run: so input is dropped here from the run's first moment.
class InputBlocker : public QObject {
 public:
  InputBlocker() { qApp->installEventFilter(this); }
  ~InputBlocker() override { qApp->removeEventFilter(this); }
  InputBlocker(const InputBlocker&) = delete;
  InputBlocker& operator=(const InputBlocker&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TabletPress:
        return true;
      default:
        return QObject::eventFilter(watched, event);
    }
  }
};

}  // namespace

// The run under way: what it is over, the folder held until it ends, and
// what its stages found.
struct RunController::Run {
  Run(platform::FileSystem& files, const platform::System& system,
      std::shared_ptr<const platform::Folder> held,
      std::vector<ListedName> names, Subtraction subtraction)
      : folder(std::move(held)),
        order{files,
              system,
              *folder,
              std::move(names),
              std::move(subtraction),
              std::nullopt,
              /*left_out=*/true} {}

  std::shared_ptr<const platform::Folder> folder;
  RunOrder order;
  Plan plan;
  Report report;
};

// A stage at work: the stage on its thread, the dialog that shows how far it
// is, and the user's input dropped, all for as long as the stage works.
struct RunController::StageWatch {
  StageWatch(QWidget* parent, const RunOrder& order, Stage stage,
             std::function<void()> on_end)
      : dialog(parent, stage, order.names.size()),
        work(order, stage, std::move(on_end)) {}

  const InputBlocker blocker;
  ProgressDialog dialog;
  RunStage work;  // last: its thread ends before the dialog goes
};

RunController::RunController(QWidget* parent) : parent_(parent) {
  tick_.setInterval(kLookIntervalMs);
  QObject::connect(&tick_, &QTimer::timeout, &receiver_, [this] { Look(); });
}

RunController::~RunController() {
  // Nothing of the run goes on once the window is gone (a box still open
  // is cut off with receiver_), but the files being written are written to
  // their end: the stage at work ends first (working_ goes before run_).
  if (busy_) QApplication::restoreOverrideCursor();
}

void RunController::Start(platform::FileSystem& files,
                          const platform::System& system,
                          std::shared_ptr<const platform::Folder> folder,
                          std::vector<ListedName> names,
                          Subtraction subtraction) {
  run_ = std::make_unique<Run>(files, system, std::move(folder),
                               std::move(names), std::move(subtraction));
  Work(Stage::kPlanning);
}

void RunController::Work(Stage stage) {
  SetBusy(true);
  // The files are read and written on a thread of the stage's own: a flush
  // of a slow card may take seconds, and the window answers meanwhile.
  // Its end is posted to the window's thread, as Qt's watcher of a future
  // posts it: the stage ends in an event of its own, never inside a tick.
  working_ = std::make_unique<StageWatch>(parent_, run_->order, stage, [this] {
    // Qt owns the call it posts, and deletes it once made.
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks)
    QMetaObject::invokeMethod(
        &receiver_, [this] { WorkDone(); }, Qt::QueuedConnection);
  });
  tick_.start();
}

void RunController::Look() {
  if (working_ == nullptr) return;
  const RunStage::Told told = working_->work.Tell();
  working_->dialog.Tell(told.done, told.waiting);
}

void RunController::WorkDone() {
  tick_.stop();
  const std::unique_ptr<StageWatch> done = std::move(working_);
  SetBusy(false);
  if (done->work.stage() == Stage::kPlanning) {
    run_->plan = done->work.Planned();
    Confirm();
  } else {
    run_->report = done->work.Reported();
    ShowReport();
  }
}

void RunController::Confirm() {
  auto* box = new RunBox("Executed ?", PlanTexts(run_->plan),
                         QMessageBox::Ok | QMessageBox::Cancel, parent_);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setDefaultButton(QMessageBox::Ok);
  box->setEscapeButton(QMessageBox::Cancel);
  // Where a listed file is on a volume that keeps no zone, the other
  // reading of its times: the run is planned again with it, and asked
  // again, before anything is written.
  QPushButton* other = nullptr;
  if (run_->plan.OtherReading()) {
    other =
        box->addButton(OtherReadingText(run_->plan), QMessageBox::ActionRole);
    other->setObjectName("OtherReading");
  }
  QObject::connect(box, &QMessageBox::finished, &receiver_, [this, box, other] {
    if (other != nullptr && box->clickedButton() == other) {
      run_->order.card_reading = run_->plan.OtherReading();
      Work(Stage::kPlanning);
    } else if (box->standardButton(box->clickedButton()) == QMessageBox::Ok) {
      Work(Stage::kRestamping);
    } else {
      run_.reset();
    }
  });
  box->show();
}

void RunController::ShowReport() {
  auto* box =
      new RunBox("Finish", ReportTexts(run_->report), QMessageBox::Ok, parent_);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Enter closes it, wherever the focus is, and does not open the details.
  box->setDefaultButton(QMessageBox::Ok);
  box->setEscapeButton(QMessageBox::Ok);
  // The window takes the focus back as the box closes, so that the next key
  // a user presses goes to it: left to the window manager, the focus at
  // times went nowhere.
  QObject::connect(box, &QMessageBox::finished, &receiver_, [this] {
    run_.reset();
    parent_->activateWindow();
  });
  box->show();
}

void RunController::ShowMessage(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, kTitle, text, QMessageBox::Ok, parent_);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void RunController::SetBusy(bool on) {
  if (on == busy_) return;
  busy_ = on;
  if (on) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

}  // namespace quorbel
