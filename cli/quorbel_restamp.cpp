// quorbel-restamp: the window's restamp from a shell, for scripts and
// machines reached over ssh. The very same run as OK (its plan, its rules,
// its flushes and its report), with no window and no display: the names
// from the command line or a list, one line a file on the standard output,
// the counts on the standard error, and an exit status a script can test.

#include <QCoreApplication>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/batch.h"
#include "filelist/filelist.h"
#include "filelist/names.h"
#include "header/stamp.h"
#include "platform/file_system.h"
#include "platform/system.h"
#include "texts/run_stage.h"
#include "texts/run_texts.h"
#include "texts/translations.h"
#include "texts/words.h"

namespace quorbel {
namespace {

// The context of the program's own words in the translation.
class Restamp {
  Q_DECLARE_TR_FUNCTIONS(Restamp)
};

// The exit status: every file restamped, some not, or the command line
// could not be taken (and no file was touched).
constexpr int kAllRestamped = 0;
constexpr int kSomeNotRestamped = 1;
constexpr int kUsageError = 2;

constexpr char kProgram[] = "quorbel-restamp";
constexpr std::string_view kDefaultSubtraction = "16";

// What the command line asks.
struct Request {
  std::vector<std::string> names;     // as the list would hold them
  std::optional<std::string> list;    // the file of names, "-" for stdin
  std::vector<std::string> operands;  // the names and folders given
  std::set<std::string> listed;       // the names the list held
  // What the folders given leave out, for the standard error.
  QStringList notes;
  // Why each name given that is no FITS name and names nothing at all (a
  // folder mistyped, say) could not be listed: what it is told by, rather
  // than its ending.
  std::map<std::string, Status> missing;
  std::string subtraction{kDefaultSubtraction};
  // How the times of a FAT or exFAT card are read, where given.
  std::optional<TimeReading> card_reading;
  bool dry_run = false;
  bool help = false;
  bool version = false;
};

void Print(std::FILE* out, const QString& text) {
  // The lines already written go first, where both streams go to one file.
  if (out == stderr) std::fflush(stdout);
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.data(), 1, static_cast<std::size_t>(bytes.size()), out);
}

// A line of the standard output: fixed words, the name as its bytes, then
// words in the user's language. Fields are parted by tabs.
void Line(std::string_view what, const std::string& name,
          const QStringList& rest) {
  std::string line(what);
  line += '\t';
  line += name;
  for (const QString& field : rest) {
    line += '\t';
    line += field.toLocal8Bit().toStdString();
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
}

QString Help() {
  return Restamp::tr(
      "Usage: quorbel-restamp [OPTION]... [FILE|FOLDER]...\n"
      "Writes into the header of each FITS file its modification time less "
      "the\n"
      "subtraction, as a DATE-OBS card and a UT card in place of its DATE-OBS "
      "and\n"
      "TIME-OBS cards, as the window of Quorbel does on OK. A folder stands "
      "for the\n"
      "FITS files the window lists in it.\n"
      "\n"
      "  -s, --subtract SECONDS  the seconds to subtract (16 unless given), "
      "read as\n"
      "                          the window's box reads them\n"
      "  -n, --dry-run           show what would be written, and write "
      "nothing\n"
      "      --card-times=writer|utc\n"
      "                          read the times of a FAT or exFAT card as the "
      "clock\n"
      "                          of the PC or camera that wrote them (FAT's "
      "default),\n"
      "                          or as UTC (exFAT's default; a FAT card that "
      "Linux\n"
      "                          wrote)\n"
      "      --list FILE         the names to restamp, one a line (- for the\n"
      "                          standard input)\n"
      "  -h, --help              show this help and exit\n"
      "  -V, --version           show the version and exit\n"
      "\n"
      "Each listed file gets one line on the standard output, in list order, "
      "its\n"
      "fields parted by tabs:\n"
      "  restamped      NAME  STAMP\n"
      "  finished       NAME  STAMP        (a restamp cut short, finished)\n"
      "  not-restamped  NAME  CODE  REASON\n"
      "With --dry-run:\n"
      "  would-restamp      NAME  DATE AND TIME NOW  STAMP\n"
      "  would-not-restamp  NAME  CODE  REASON\n"
      "The counts go to the standard error.\n"
      "\n"
      "Exit status: 0 when every listed file was restamped, 1 when some were "
      "not,\n"
      "2 when the command line could not be taken (no file was touched).\n");
}

// Says why the command line could not be taken, and exits as a usage error.
int UsageError(const QString& why) {
  Print(stderr, Restamp::tr("%1: %2\nTry '%1 --help' for more information.\n")
                    .arg(QString::fromUtf8(kProgram), why));
  return kUsageError;
}

// The text of the list `path`, reached from `folder` (the working folder)
// or, for "-", the standard input; where it cannot be read, why, as the
// system says it (a list that is a folder is named as one).
Status ReadListText(platform::FileSystem& files, const platform::Folder& folder,
                    const std::string& path, std::string& text) {
  if (path == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), {});
    return Status::Ok();
  }
  std::unique_ptr<platform::File> file;
  if (Status opened = files.OpenForReading(folder, path, file); !opened.ok()) {
    return opened;
  }
  text.resize(static_cast<std::size_t>(file->size()));
  Status read = file->ReadAt(0, text.data(), text.size());
  static_cast<void>(file->Close());  // read only: nothing to lose
  return read;
}

// Takes the names of the list `text`, one a line. A name the run would
// refuse by its ending alone is told by what it names, where that tells
// more: a folder as a folder (a list names files, and a folder's frames
// are restamped by naming the folder on the command line), a name of
// nothing with the system's reason.
void AddListed(platform::FileSystem& files, const std::string& text,
               Request& request) {
  for (const std::string& name : CollectFileNames(text)) {
    request.names.push_back(name);
    request.listed.insert(name);
    if (IsProcessableName(name)) continue;
    // Opening it as a folder tells, without reading the folder's entries.
    std::unique_ptr<platform::Folder> folder;
    const Status listing = files.OpenFolder(name, folder);
    if (listing.ok()) {
      request.missing.emplace(
          name, Status::Failure(
                    Subject(name), platform::FileCode::kNotRegularFile,
                    platform::KindFacts{.kind = platform::FileKind::kFolder}));
    } else if (listing.code() == BaseCode::kSystem &&
               listing.cause().error == SystemError::kNotFound) {
      request.missing.emplace(name, listing.Of(Subject(name)));
    }
  }
}

// The names `argument` stands for: the FITS files a folder's listing would
// show, joined to the folder; any other name as it is. Of a folder, what
// its listing leaves out is told, and that it lists nothing.
void AddArgument(platform::FileSystem& files, const platform::PathSyntax& paths,
                 const std::string& argument, Request& request) {
  std::unique_ptr<platform::Folder> folder;
  std::string listed;
  std::vector<std::string> left_out;
  Status listing = files.OpenFolder(argument, folder);
  if (listing.ok()) listing = RefreshFileList(files, *folder, listed, left_out);
  if (!listing.ok()) {
    if (listing.code() == BaseCode::kSystem &&
        listing.cause().error == SystemError::kNotFound &&
        !IsProcessableName(argument)) {
      request.missing.emplace(argument, listing.Of(Subject(argument)));
    }
    request.names.push_back(argument);
    return;
  }
  for (const std::string& name : CollectFileNames(listed)) {
    request.names.push_back(paths.JoinPath(argument, name));
  }
  if (!left_out.empty()) {
    request.notes << QStringLiteral("%1: %2").arg(
        QString::fromLocal8Bit(argument.c_str()), LeftOutText(left_out));
  }
  if (listed.empty()) request.notes << ListsNothingText(argument);
}

// The command line from argument number `next` on, one argument at a time.
class Arguments {
 public:
  Arguments(int argc, char** argv) : argc_(argc), argv_(argv) {}
  bool more() const { return next_ < argc_; }
  std::string Next() { return argv_[next_++]; }
  // The value of `option`, which `argument` is: after "=" in it, or the
  // argument after it.
  std::optional<std::string> ValueOf(const std::string& argument,
                                     std::string_view option) {
    const std::string with_sign = std::string(option) + "=";
    if (argument.starts_with(with_sign)) {
      return argument.substr(with_sign.size());
    }
    if (more()) return Next();
    return std::nullopt;
  }

 private:
  int argc_;
  char** argv_;
  int next_ = 1;
};

// Takes the option `argument` into `request` (or, for --list, `list`), or
// says what is wrong with it.
QString TakeOption(const std::string& argument, Arguments& arguments,
                   Request& request) {
  if (argument == "-h" || argument == "--help") {
    request.help = true;
  } else if (argument == "-V" || argument == "--version") {
    request.version = true;
  } else if (argument == "-n" || argument == "--dry-run") {
    request.dry_run = true;
  } else if (argument == "-s" || argument == "--subtract" ||
             argument.starts_with("--subtract=")) {
    const auto seconds = arguments.ValueOf(argument, "--subtract");
    if (!seconds) return Restamp::tr("-s needs the seconds to subtract");
    request.subtraction = *seconds;
  } else if (argument == "--card-times" ||
             argument.starts_with("--card-times=")) {
    const auto reading = arguments.ValueOf(argument, "--card-times");
    if (reading == "writer") {
      request.card_reading = TimeReading::kWritersClock;
    } else if (reading == "utc") {
      request.card_reading = TimeReading::kUtc;
    } else {
      return Restamp::tr("--card-times needs writer or utc");
    }
  } else if (argument == "--list" || argument.starts_with("--list=")) {
    request.list = arguments.ValueOf(argument, "--list");
    if (!request.list) return Restamp::tr("--list needs a file of names");
  } else {
    return Restamp::tr("unknown option %1")
        .arg(QString::fromLocal8Bit(argument.c_str()));
  }
  return {};
}

// A cluster of short options as getopt reads one ("-ns 30", "-s16"): each
// letter an option of its own, and after -s, which takes the seconds, the
// rest of the cluster is its value, or the next argument where none is left.
std::vector<std::string> ShortOptions(const std::string& cluster) {
  std::vector<std::string> options;
  for (std::size_t i = 1; i < cluster.size(); ++i) {
    if (cluster[i] == 's' && i + 1 < cluster.size()) {
      options.push_back("--subtract=" + cluster.substr(i + 1));
      break;
    }
    options.push_back(std::string("-") + cluster[i]);
  }
  return options;
}

// Takes the command line: options anywhere before "--", names as they are
// (the list is read, and the folders listed, once the working folder is
// held). Empty where it was taken; else why not.
QString Parse(int argc, char** argv, Request& request) {
  bool options = true;
  Arguments arguments(argc, argv);
  while (arguments.more()) {
    const std::string argument = arguments.Next();
    if (!options || argument == "-" || !argument.starts_with('-')) {
      request.operands.push_back(argument);
    } else if (argument == "--") {
      options = false;
    } else {
      const std::vector<std::string> taken =
          argument[1] == '-' ? std::vector<std::string>{argument}
                             : ShortOptions(argument);
      for (const std::string& option : taken) {
        if (QString why = TakeOption(option, arguments, request);
            !why.isEmpty()) {
          return why;
        }
      }
    }
  }
  if (request.help || request.version) return {};
  if (!request.list && request.operands.empty()) {
    return Restamp::tr("no file or folder to restamp given");
  }
  return {};
}

// The names to restamp: the list's, then those the operands stand for.
// Empty where they were taken; else why not (the list cannot be read).
QString TakeNames(platform::FileSystem& files,
                  const platform::PathSyntax& paths,
                  const platform::Folder& working, Request& request) {
  if (request.list) {
    std::string text;
    if (Status read = ReadListText(files, working, *request.list, text);
        !read.ok()) {
      return Restamp::tr("the list %1 cannot be read: %2")
          .arg(QString::fromLocal8Bit(request.list->c_str()), Reason(read));
    }
    AddListed(files, text, request);
  }
  for (const std::string& operand : request.operands) {
    AddArgument(files, paths, operand, request);
  }
  return {};
}

// The run's side for a shell: the plan shown and declined (a dry run), or
// the report, as lines; the work done at once.
class Console {
 public:
  // Says the run over `request`'s names, reached from the working folder
  // `working`.
  Console(const Request& request, std::string working,
          const platform::PathSyntax& paths)
      : request_(request), working_(std::move(working)), paths_(paths) {}

  // The plan, as a dry run says it: what each name would come to.
  void ShowPlan(const Plan& plan) {
    std::size_t would = 0;
    for (const PlannedFile& file : plan.files) {
      if (file.status.ok()) {
        ++would;
        Line("would-restamp", file.name,
             {RecordedText(file.recorded), StampText(file.stamp)});
      } else {
        Said("would-not-restamp", file.status);
      }
    }
    const std::size_t not_would = plan.files.size() - would;
    // As the window's plan says them: the subtraction, the zone, and how
    // each card's times are read.
    QStringList said = {SubtractionText(plan), ZoneText(plan)};
    said << ZonelessTexts(plan);
    for (const QString& line : said) {
      Print(stderr,
            QStringLiteral("%1: %2\n").arg(QString::fromUtf8(kProgram), line));
    }
    Print(stderr, Restamp::tr("%1: would restamp %2, would not restamp %3\n")
                      .arg(QString::fromUtf8(kProgram))
                      .arg(would)
                      .arg(not_would));
    all_restamped_ = not_would == 0;
  }

  void ShowReport(const Report& report) {
    for (const FileOutcome& file : report.files) {
      if (file.status.ok()) {
        Line(file.completed ? "finished" : "restamped", file.name,
             {StampText(file.stamp)});
      } else {
        Said("not-restamped", file.status);
      }
    }
    const std::size_t restamped = report.Restamped();
    Print(stderr, Restamp::tr("%1: restamped %2, not restamped %3\n")
                      .arg(QString::fromUtf8(kProgram))
                      .arg(restamped)
                      .arg(report.files.size() - restamped));
    all_restamped_ = restamped == report.files.size();
  }

  // Waits for `stage` to end, saying on the standard error which file the
  // run waits on, once for each file that waits a few seconds (on a share
  // that does not answer, a hard NFS mount waits for ever).
  static void Await(RunStage& stage) {
    constexpr std::chrono::milliseconds kLook{250};
    std::string told;  // the path last told of, once each
    while (!stage.Ended(kLook)) {
      const RunStage::Told now = stage.Tell();
      if (now.path == told || now.waiting.isEmpty()) continue;
      Print(stderr, QStringLiteral("%1: %2\n")
                        .arg(QString::fromUtf8(kProgram), now.waiting));
      told = now.path;
    }
  }

  bool all_restamped() const { return all_restamped_; }

 private:
  void Said(std::string_view what, const Status& failure) const {
    const auto missing = request_.missing.find(failure.subject());
    const Status& told = failure.code() == ListCode::kNotFitsName &&
                                 missing != request_.missing.end()
                             ? missing->second
                             : failure;
    const std::string_view code = CodeName(told.code());
    QString reason = Reason(told);
    // A list's name is taken from the working folder, which the list need
    // not be in: where the system could not reach it, the path it tried.
    if (told.code() == BaseCode::kSystem &&
        request_.listed.contains(told.subject()) &&
        !paths_.IsAbsolute(told.subject())) {
      reason += Restamp::tr(" (tried %1)")
                    .arg(QString::fromLocal8Bit(
                        paths_.JoinPath(working_, told.subject()).c_str()));
    }
    Line(what, told.subject(),
         {QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size())),
          reason});
  }

  const Request& request_;
  std::string working_;
  const platform::PathSyntax& paths_;
  bool all_restamped_ = true;
};

// The working folder, held open for the run: the names reach the files they
// reached when typed, should the folder be renamed meanwhile. One whose path
// cannot be told (removed, or above a folder this user may not read) is
// shown as ".".
Status HoldWorkingFolder(platform::FileSystem& files,
                         const platform::System& system,
                         std::unique_ptr<platform::Folder>& folder) {
  std::string here;
  if (system.WorkingFolder(here).ok() && files.OpenFolder(here, folder).ok()) {
    return Status::Ok();
  }
  return files.OpenFolder(".", folder);
}

}  // namespace
}  // namespace quorbel

int main(int argc, char** argv) {
  using namespace quorbel;
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("quorbel-restamp");
  UseLanguageOf(QLocale::system());
  platform::FileSystem& files = platform::DefaultFileSystem();
  const platform::System& system = platform::DefaultSystem();
  Request request;
  if (const QString why = Parse(argc, argv, request); !why.isEmpty()) {
    return UsageError(why);
  }
  if (request.help) {
    Print(stdout, Help());
    return kAllRestamped;
  }
  if (request.version) {
    std::cout << kProgram << " " << QUORBEL_VERSION << "\n";
    return kAllRestamped;
  }
  const Subtraction subtraction =
      TypedSubtraction(QString::fromLocal8Bit(request.subtraction.c_str()));
  std::unique_ptr<platform::Folder> folder;
  if (Status held = HoldWorkingFolder(files, system, folder); !held.ok()) {
    // Not one name can be reached: the reason is said once, for all.
    Print(stderr, QStringLiteral("%1: %2\n")
                      .arg(QString::fromUtf8(kProgram), Message(held)));
    return kSomeNotRestamped;
  }
  if (const QString why = TakeNames(files, system.paths(), *folder, request);
      !why.isEmpty()) {
    return UsageError(why);
  }
  for (const QString& note : request.notes) {
    Print(stderr,
          QStringLiteral("%1: %2\n").arg(QString::fromUtf8(kProgram), note));
  }
  // Nothing is subtracted where the seconds are not a number, as in the
  // window's box, whose plan says so: here the standard error does.
  if (!subtraction.number) {
    Print(stderr, QStringLiteral("%1: %2\n")
                      .arg(QString::fromUtf8(kProgram),
                           NotANumberText(subtraction.text)));
  }
  const RunOrder order{files,       system,
                       *folder,     ReadNames(request.names),
                       subtraction, request.card_reading};
  Console console(request, folder->path(), system.paths());
  // The command line is the confirmation: a dry run plans only, to show the
  // plan; a run restamps with no plan before it.
  if (request.dry_run) {
    RunStage stage(order, Stage::kPlanning);
    Console::Await(stage);
    console.ShowPlan(stage.Planned());
  } else {
    RunStage stage(order, Stage::kRestamping);
    Console::Await(stage);
    console.ShowReport(stage.Reported());
  }
  std::fflush(stdout);
  return console.all_restamped() ? kAllRestamped : kSomeNotRestamped;
}
