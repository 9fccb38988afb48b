#pragma once

// The outcome of an operation: ok, or a failure that says what happened (a
// code), the file or folder it concerns, what failed underneath (the
// system's error number, or the file's end), and the facts a message about
// it needs. Each layer defines the facts of the codes it raises beside them
// (the header's records and keywords in header/, the list's lines in
// filelist/); a failure carries at most one set of each kind. Words are made
// from these where the failure is shown, in the user's language (texts/).
// Every operation of Quorbel that can fail returns one; nothing throws, and
// the caller decides what a failure means (most often: name the file in the
// run's report and go on with the next).

#include <array>
#include <concepts>
#include <cstddef>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorbel {

// What happened: one code for each kind of failure a user may be told of,
// so that a report can count the files that failed alike, whatever the
// record or the file each one concerns. Each layer keeps the codes it raises
// in a family of its own (an enum that ends in kCount, beside the layer's
// calls), so that a new refusal does not edit this file:
//
//   enum class ListCode { kNotFitsName, kSameFile, kCount };
//   inline constexpr std::string_view kListCodeNames[] = {"not-a-fits-name",
//                                                         "same-file"};
//   inline constexpr CodeFamily kListCodes{"list", kListCodeNames};
//   constexpr const CodeFamily& FamilyOf(ListCode /*code*/) {
//     return kListCodes;
//   }
//
// A code of any family is a Code, and compares with the family's own
// (`status.code() == ListCode::kSameFile`).

// A family's codes: the family's name, which tells it apart from every
// other, and a short fixed name of each code, in the enum's order, for logs
// and programs that read them ("no-time-obs"); never shown to a user as a
// reason.
struct CodeFamily {
  std::string_view name;
  std::span<const std::string_view> names;
};

// The enums that are families: each has a FamilyOf beside it, found by the
// enum's namespace.
template <typename Enum>
concept FamilyCode = std::is_enum_v<Enum> && requires(Enum code) {
  { FamilyOf(code) } -> std::same_as<const CodeFamily&>;
};

// A family's every code, for a table that must hold them all.
template <FamilyCode Enum>
constexpr std::array<Enum, static_cast<std::size_t>(Enum::kCount)>
EveryCodeOf() {
  std::array<Enum, static_cast<std::size_t>(Enum::kCount)> codes{};
  for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = Enum(i);
  return codes;
}

// Those of this file: whether anything failed, and the two failures that
// every layer meets underneath (the system's refusal, and the file's end).
enum class BaseCode {
  kOk,
  // The system refused an operation; the refusal is the cause's.
  kSystem,
  kEndedEarly,
  kCount,
};
inline constexpr std::string_view kBaseCodeNames[] = {"ok", "system",
                                                      "ended-early"};
inline constexpr CodeFamily kBaseCodes{"base", kBaseCodeNames};
constexpr const CodeFamily& FamilyOf(BaseCode /*code*/) { return kBaseCodes; }

class Code {
 public:
  // Nothing failed.
  constexpr Code() : Code(BaseCode::kOk) {}
  // A family's code is a Code as it stands, so not explicit.
  template <FamilyCode Enum>
  constexpr Code(Enum code)
      : family_(&FamilyOf(code)), number_(static_cast<std::size_t>(code)) {}

  // Its name, as CodeFamily's names are.
  std::string_view name() const;
  // The same code of the same family. Families are told apart by their
  // names, which a compiler can compare where it cannot compare addresses.
  constexpr bool operator==(const Code& other) const {
    return number_ == other.number_ && family_->name == other.family_->name;
  }

 private:
  const CodeFamily* family_;
  std::size_t number_;
};

// A family's names are one for each of its codes.
static_assert(std::size(kBaseCodeNames) ==
              static_cast<std::size_t>(BaseCode::kCount));

// True when a table with a row for each code (its words, say: `row.code`)
// holds one row for each code of `Families` and no other rows: for a
// static_assert under each such table.
template <FamilyCode... Families, typename Row, std::size_t kRows>
constexpr bool OneRowEachCode(const Row (&rows)[kRows]) {
  const auto once = [&rows](Code code) {
    std::size_t found = 0;
    for (const Row& row : rows) found += row.code == code ? 1 : 0;
    return found == 1;
  };
  const auto all_of = [&once](auto codes) {
    for (const Code code : codes) {
      if (!once(code)) return false;
    }
    return true;
  };
  return kRows == (static_cast<std::size_t>(Families::kCount) + ...) &&
         (all_of(EveryCodeOf<Families>()) && ...);
}

// The name of a code (Code::name), for logs and programs that read them.
std::string_view CodeName(Code code);

// What the system refused with, in the few kinds that every platform maps
// its own errors into; the system's own words for it come along.
enum class SystemError {
  kOther,
  kNotFound,      // no such file or folder
  kAccessDenied,  // its rights do not let this user
  kNotPermitted,  // only the file's owner may (set its time, say)
  kReadOnlyVolume,
  kNoSpace,            // the volume is full, or the user's quota
  kLocked,             // a lock of another program's stands in the way
  kInUse,              // another program has it open in a way that excludes
  kTryAgain,           // refused for now, to be asked again later
  kShareNotAnswering,  // the network or the server of a share is gone
  kIoError,            // the storage failed to read or write
  kNameNotAllowed,     // the volume cannot hold such a name
};

// The C library's error a refusal came from, by its POSIX name, for the
// errors a run meets, whose words the program has in both languages
// (texts/); kNone for any other, and for a system's own errors (Windows').
// Named, not numbered, as the numbers differ between C libraries.
enum class PosixError {
  kNone,
  kEPERM,
  kENOENT,
  kEINTR,
  kEIO,
  kENXIO,
  kEBADF,
  kEAGAIN,
  kENOMEM,
  kEACCES,
  kEBUSY,
  kENODEV,
  kENOTDIR,
  kEISDIR,
  kEINVAL,
  kENFILE,
  kEMFILE,
  kETXTBSY,
  kEFBIG,
  kENOSPC,
  kEROFS,
  kENAMETOOLONG,
  kENOLCK,
  kENOSYS,
  kELOOP,
  kENODATA,
  kEBADMSG,
  kEOVERFLOW,
  kEOPNOTSUPP,
  kENETUNREACH,
  kENOTCONN,
  kETIMEDOUT,
  kECONNREFUSED,
  kEHOSTDOWN,
  kEHOSTUNREACH,
  kENETDOWN,
  kECONNRESET,
  kECONNABORTED,
  kESHUTDOWN,
  kESTALE,
  kEUCLEAN,
  kEREMOTEIO,
  kEDQUOT,
  kENOMEDIUM,
  kCount,
};

// What failed underneath a failure: the system's refusal, or the file's end
// met where bytes were wanted.
struct Cause {
  Code code{};  // BaseCode::kSystem or kEndedEarly; kOk where nothing did
  // The refusal of kSystem: its kind, and the system's own words for it
  // ("Stale file handle"), in English where the system has them.
  SystemError error = SystemError::kOther;
  std::string words;
  // Met on a volume kept by a server or a FUSE daemon, where an I/O error,
  // or a refusal for now, may be a share that has stopped answering.
  bool served = false;
  // The C library's error, where the refusal was one the program words.
  PosixError posix = PosixError::kNone;
  bool operator==(const Cause&) const = default;
};

// What a failure concerns: a file or folder, as the user gave or saw it. A
// type of its own, so that a name and a reason cannot change places.
struct Subject {
  explicit Subject(std::string name) : name(std::move(name)) {}
  std::string name;
};

class Status {
 public:
  static Status Ok() { return Status(); }
  // A failure that concerns no file or folder in particular, with what
  // failed under it (a Cause) and the facts of its kind (HeaderFacts{...}),
  // each where it has them.
  template <typename... Facts>
  static Status Failure(Code code, Facts... facts) {
    return Failure(Subject(std::string()), code, std::move(facts)...);
  }
  // A failure of one file or folder.
  template <typename... Facts>
  static Status Failure(Subject subject, Code code, Facts... facts) {
    Status status(code, std::move(subject.name));
    (status.Put(std::move(facts)), ...);
    return status;
  }
  // The system's refusal, as the platform tells it (`cause`, whose code
  // is kSystem).
  static Status SystemFailure(Subject subject, Cause cause) {
    cause.code = BaseCode::kSystem;
    return Failure(std::move(subject), BaseCode::kSystem, std::move(cause));
  }

  bool ok() const { return code_ == BaseCode::kOk; }
  Code code() const { return code_; }
  // The file or folder it concerns, or empty.
  const std::string& subject() const { return subject_; }
  // What failed underneath, or nothing (kOk).
  const Cause& cause() const { return details_ ? details_->cause : kNoCause; }
  // The facts of kind `Facts` it holds, or their defaults where it holds
  // none.
  template <typename Facts>
  const Facts& facts() const {
    static const Facts kNone{};
    if (!details_) return kNone;
    for (const Kind& kind : details_->kinds) {
      if (kind.key == &kKey<Facts>) {
        return *static_cast<const Facts*>(kind.facts.get());
      }
    }
    return kNone;
  }
  // As a cause of another failure: the system's error, or the file's end.
  Cause AsCause() const {
    if (code_ == BaseCode::kSystem) return cause();
    Cause ended;
    ended.code = code_;
    return ended;
  }

  // The same failure, of `subject`.
  Status Of(Subject subject) const {
    Status status = *this;
    status.subject_ = std::move(subject.name);
    return status;
  }
  // The same failure with `facts` in place of those of their kind (what it
  // led to, say), or with another cause.
  template <typename Facts>
  Status With(Facts facts) const {
    Status status = *this;
    status.details_ =
        std::make_shared<Details>(details_ ? *details_ : Details{});
    status.Put(std::move(facts));
    return status;
  }

 private:
  // One address for each kind of facts, to find them by.
  template <typename Facts>
  static constexpr char kKey = 0;
  struct Kind {
    const void* key;
    std::shared_ptr<const void> facts;
  };
  struct Details {
    Cause cause;
    std::vector<Kind> kinds;
  };
  static inline const Cause kNoCause{};

  Status() = default;
  Status(Code code, std::string subject)
      : code_(code),
        subject_(std::move(subject)),
        details_(std::make_shared<Details>()) {}

  // Only while the status is being made, before it is shared.
  void Put(Cause cause) { details_->cause = std::move(cause); }
  template <typename Facts>
  void Put(Facts facts) {
    auto held = std::make_shared<const Facts>(std::move(facts));
    for (Kind& kind : details_->kinds) {
      if (kind.key == &kKey<Facts>) {
        kind.facts = std::move(held);
        return;
      }
    }
    details_->kinds.push_back({&kKey<Facts>, std::move(held)});
  }

  Code code_;
  std::string subject_;
  // Shared, and never changed once made (With makes new ones): a failure is
  // copied as it is handed on.
  std::shared_ptr<Details> details_;
};

}  // namespace quorbel
