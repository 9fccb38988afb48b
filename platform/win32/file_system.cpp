// The Windows side of the platform layer: folders, files opened in them,
// the run's hold, their times and flushes, and listings, by the Win32 calls.
// Each step of the write that a file's time rests on is said in
// docs/durability.md, "On Windows".

#include "platform/win32/file_system.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cwctype>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/path_rules/win32_names.h"
#include "platform/path_rules/win32_paths.h"
#include "platform/win32/errors.h"
#include "platform/win32/times.h"

namespace quorbel::platform {
namespace {

Status Failure(const std::string& path, DWORD error) {
  return Status::SystemFailure(Subject(path), WindowsCause(error));
}

Status EndedEarly(const std::string& path) {
  return Status::Failure(Subject(path), BaseCode::kEndedEarly);
}

Status Served(const Status& status) {
  if (status.code() != BaseCode::kSystem) return status;
  Cause cause = status.cause();
  cause.served = true;
  return status.With(cause);
}

// A name the list holds that Windows would read otherwise than as a file
// of that name is refused before any open: a device (an editable list must
// not open a serial port), another stream of a file, a name whose last dot
// or space Windows would take away and so reach another file.
Status Refused(const std::string& name, NameProblem problem) {
  switch (problem) {
    case NameProblem::kNone:
      return Status::Ok();
    case NameProblem::kHoldsNul:
      return Status::Failure(Subject(name), FileCode::kNameHoldsNul);
    case NameProblem::kDevice:
      return Status::Failure(Subject(name), FileCode::kNotRegularFile,
                             KindFacts{.kind = FileKind::kDevice});
    case NameProblem::kEmpty:
      return Failure(name, ERROR_FILE_NOT_FOUND);
    case NameProblem::kNotUtf8:
      return Failure(name, ERROR_NO_UNICODE_TRANSLATION);
    case NameProblem::kStream:
    case NameProblem::kReserved:
    case NameProblem::kEndsInDotOrSpace:
      return Failure(name, ERROR_INVALID_NAME);
  }
  return Failure(name, ERROR_INVALID_NAME);
}

// A 64-bit count as Windows takes it, in two DWORDs.
constexpr int kDwordBits = 32;
constexpr std::uint64_t kLowDword = 0xFFFFFFFF;
DWORD LowOf(std::uint64_t value) {
  return static_cast<DWORD>(value & kLowDword);
}
DWORD HighOf(std::uint64_t value) {
  return static_cast<DWORD>(value >> kDwordBits);
}

// The bytes a run of this tool locks while it holds a file: every byte a
// file can have, up to a bound no file reaches. Another program locks a
// range of its own or everything; a lock that ends just where this one
// does is another run's, and is told apart by it.
constexpr std::uint64_t kRunLock = std::uint64_t{1} << 62;

// Where a read, a write or a lock of the file starts.
OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = LowOf(offset);
  at.OffsetHigh = HighOf(offset);
  return at;
}

// One call reads or writes at most this many bytes (a DWORD's worth, kept
// well inside it).
constexpr std::size_t kMostAtOnce = std::size_t{1} << 30;

bool Lock(HANDLE handle, std::uint64_t offset, std::uint64_t length,
          bool exclusive) {
  OVERLAPPED at = At(offset);
  return ::LockFileEx(handle,
                      LOCKFILE_FAIL_IMMEDIATELY |
                          (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0),
                      0, LowOf(length), HighOf(length), &at) != 0;
}

void Unlock(HANDLE handle, std::uint64_t offset, std::uint64_t length) {
  OVERLAPPED at = At(offset);
  ::UnlockFileEx(handle, 0, LowOf(length), HighOf(length), &at);
}

// True for the errors of a volume that keeps no locks.
bool NoLocksHere(DWORD error) {
  return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
         error == ERROR_INVALID_PARAMETER;
}

// How long a run waits for another run's lock, or for its own, before it
// takes what it meets for another program's. A run opens a file and locks it
// in two calls: between them, another run that finds the file open to write
// sees no lock yet, and one run's glance at a lock (HeldByRun) meets the
// other's lock as it is taken. Both last a moment; another program's hold
// lasts.
constexpr ULONGLONG kRunLockWait = 200;  // milliseconds

// True when another run of this tool holds the file: the last byte of the
// run's range is locked and the byte past it is not. Takes a shared lock of
// one byte for a moment, and lets it go.
bool HeldByRun(HANDLE handle) {
  if (Lock(handle, kRunLock - 1, 1, false)) {
    Unlock(handle, kRunLock - 1, 1);
    return false;
  }
  if (!Lock(handle, kRunLock, 1, false)) return false;
  Unlock(handle, kRunLock, 1);
  return true;
}

// The zone's offset east of UTC now, as Windows turns a FAT volume's
// wall-clock times into UTC: with today's offset, not that of the file's
// date (Microsoft's "File Times").
std::chrono::seconds OffsetToday() {
  TIME_ZONE_INFORMATION zone{};
  const DWORD which = ::GetTimeZoneInformation(&zone);
  LONG bias = zone.Bias;
  if (which == TIME_ZONE_ID_DAYLIGHT) bias += zone.DaylightBias;
  if (which == TIME_ZONE_ID_STANDARD) bias += zone.StandardBias;
  return std::chrono::minutes{-bias};
}

// How the drive at `root` ("E:\") keeps its times, by the name of its file
// system: FAT and FAT32 a wall clock, exFAT a wall clock with an offset
// that a writer may leave unset; any other UTC. The offset Windows reads
// them at is today's, asked as each file is opened (Win32File::Open).
void ClockOfDrive(const std::wstring& root, VolumeKind& kind) {
  wchar_t name[MAX_PATH + 1] = {};
  if (::GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr,
                              nullptr, name, MAX_PATH + 1) == FALSE) {
    return;
  }
  const std::wstring file_system = name;
  if (file_system == L"FAT" || file_system == L"FAT32") {
    kind.clock = VolumeClock::kWallClock;
  } else if (file_system == L"exFAT") {
    kind.clock = VolumeClock::kExfat;
  } else {
    return;
  }
  kind.file_system_name.assign(file_system.begin(), file_system.end());
  kind.volume_name.assign(root.begin(), root.begin() + 2);  // "E:"
}

// The drive's root ("C:\") of a whole system path ("\\?\C:\..."), its
// letter in capitals; empty for a share's path ("\\?\UNC\server\...") or
// one too short to hold a drive.
std::wstring DriveRootOf(const std::wstring& system_path) {
  constexpr std::size_t kPrefix = 4;     // "\\?\"
  constexpr std::size_t kDriveRoot = 3;  // "C:\"
  if (system_path.starts_with(L"\\\\?\\UNC\\") ||
      system_path.size() < kPrefix + kDriveRoot) {
    return {};
  }
  std::wstring root = system_path.substr(kPrefix, kDriveRoot);
  root[0] = static_cast<wchar_t>(std::towupper(root[0]));
  return root;
}

// Where a volume keeps its bytes, from its root alone: a drive of this
// machine, or a share (a mapped drive, a UNC path), or one that cannot be
// told, which counts as served; and how a drive of this machine keeps its
// times.
VolumeKind KindOfRoot(const std::wstring& system_path) {
  // "\\?\C:\..." or "\\?\UNC\server\share\..."
  if (system_path.starts_with(L"\\\\?\\UNC\\")) {
    return {Storage::kServed, true, false};
  }
  const std::wstring root = DriveRootOf(system_path);
  if (root.empty()) return {Storage::kServed};
  switch (::GetDriveTypeW(root.c_str())) {
    case DRIVE_FIXED:
    case DRIVE_REMOVABLE:
    case DRIVE_CDROM:
    case DRIVE_RAMDISK: {
      VolumeKind kind;
      ClockOfDrive(root, kind);
      return kind;
    }
    case DRIVE_REMOTE:
      return {Storage::kServed, true, false};
    default:
      return {Storage::kServed};
  }
}

struct Looked {
  FileIdentity identity;
  std::int64_t size = 0;
  FileTime modified;
  FileTime accessed;
  DWORD attributes = 0;
};

// The identity of the open file: the volume's serial number and the file's
// 128-bit id, where the volume gives them; else the 64-bit index.
bool IdentityOf(HANDLE handle, FileIdentity& identity) {
  FILE_ID_INFO id{};
  if (::GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id) !=
      FALSE) {
    // The id's 16 bytes, the least significant first, as two numbers.
    constexpr std::size_t kHalf = sizeof id.FileId.Identifier / 2;
    constexpr std::size_t kByteBits = 8;
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    for (std::size_t i = 0; i < kHalf; ++i) {
      low |= std::uint64_t{id.FileId.Identifier[i]} << (kByteBits * i);
      high |= std::uint64_t{id.FileId.Identifier[kHalf + i]} << (kByteBits * i);
    }
    identity = FileIdentity(VolumeId(id.VolumeSerialNumber), low, high);
    return true;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(handle, &info) == FALSE) return false;
  identity = FileIdentity(
      VolumeId(info.dwVolumeSerialNumber),
      (std::uint64_t{info.nFileIndexHigh} << kDwordBits) | info.nFileIndexLow);
  return true;
}

// Size, times and attributes of the open file, as the system holds them
// now (on a share, as its client holds them).
bool LookAt(HANDLE handle, Looked& looked) {
  FILE_BASIC_INFO basic{};
  FILE_STANDARD_INFO standard{};
  if (::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic,
                                     sizeof basic) == FALSE ||
      ::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard,
                                     sizeof standard) == FALSE) {
    return false;
  }
  looked.size = standard.EndOfFile.QuadPart;
  looked.modified = TimeOfTicks(basic.LastWriteTime.QuadPart);
  looked.accessed = TimeOfTicks(basic.LastAccessTime.QuadPart);
  looked.attributes = basic.FileAttributes;
  return true;
}

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(Handle&& other) noexcept
      : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  ~Handle() { Reset(); }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

 private:
  void Reset() {
    if (valid()) ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// How a file is opened: to read, leaving every other program its way; to
// update, letting others read but no other program write it meanwhile; or
// to look at its attributes only, which no share mode refuses. A file to
// read is opened to set its attributes too where it may be, so that its
// access time can be kept (KeepAccessTime); kReadOnly is the open without.
enum class Access { kRead, kUpdate, kLook, kReadOnly };

DWORD WantedFor(Access access) {
  switch (access) {
    case Access::kRead:
      return GENERIC_READ | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES |
             SYNCHRONIZE;
    case Access::kReadOnly:
      return GENERIC_READ | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    case Access::kUpdate:
      return GENERIC_READ | GENERIC_WRITE | FILE_READ_ATTRIBUTES |
             FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
    case Access::kLook:
      return FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  }
  return 0;
}

constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

DWORD ShareFor(Access access) {
  return access == Access::kUpdate ? FILE_SHARE_READ : kShareAll;
}

class Win32Folder final : public Folder {
 public:
  Win32Folder(std::string path, std::string full, std::wstring drive_root,
              const VolumeKind& volume, Handle handle)
      : path_(std::move(path)),
        full_(std::move(full)),
        drive_root_(std::move(drive_root)),
        volume_(volume),
        handle_(std::move(handle)) {}
  const std::string& path() const override { return path_; }
  Storage storage() const override { return volume_.storage; }
  // The folder's whole path, which names that leave it are joined to.
  const std::string& full() const { return full_; }
  const VolumeKind& volume() const { return volume_; }
  // The root of the drive it is on (DriveRootOf), whose every file is on
  // its volume; empty on a share.
  const std::wstring& drive_root() const { return drive_root_; }
  // The folder itself, held open (invalid where it could not be): names in
  // it are opened relative to it, so that they reach the folder the run
  // began in whatever has its name now.
  HANDLE handle() const { return handle_.get(); }

 private:
  std::string path_;
  std::string full_;
  std::wstring drive_root_;
  VolumeKind volume_;
  Handle handle_;
};

// Where a name in a folder is: within the folder held, by a name relative
// to it, or by a whole path.
struct Place {
  HANDLE folder = INVALID_HANDLE_VALUE;  // with `name`; else `path` alone
  std::wstring name;
  std::wstring path;
  VolumeKind volume;
};

// The place of `name` in `folder`; `problem` where the name is refused.
Place PlaceOf(const Win32Folder& folder, const std::string& name,
              NameProblem& problem) {
  Place place;
  bool relative = false;
  place.name = RelativeSystemName(name, problem, relative);
  if (problem != NameProblem::kNone) return place;
  place.path = SystemPathOf(folder.full(), name, problem);
  if (problem != NameProblem::kNone) return place;
  if (relative && folder.handle() != INVALID_HANDLE_VALUE) {
    place.folder = folder.handle();
    place.volume = folder.volume();
  } else if (!folder.drive_root().empty() &&
             DriveRootOf(place.path) == folder.drive_root()) {
    // A path on the folder's own drive (a command line's "E:\night\m51.fit")
    // is on the folder's volume: its drive is not asked again for each file.
    place.volume = folder.volume();
  } else {
    place.volume = KindOfRoot(place.path);
  }
  return place;
}

// NT's own statuses that the open below tells apart.
constexpr NTSTATUS kStatusFileIsADirectory = static_cast<NTSTATUS>(0xC00000BA);

// Opens what is at `place` with `access`; a regular file only where
// `file_only`. On failure the handle is invalid and `error` says why
// (ERROR_DIRECTORY for a folder where a file was wanted).
Handle OpenOnce(const Place& place, Access access, bool file_only,
                DWORD& error) {
  error = ERROR_SUCCESS;
  if (place.folder == INVALID_HANDLE_VALUE) {
    Handle opened(::CreateFileW(place.path.c_str(), WantedFor(access),
                                ShareFor(access), nullptr, OPEN_EXISTING,
                                access == Access::kLook
                                    ? FILE_FLAG_BACKUP_SEMANTICS
                                    : FILE_ATTRIBUTE_NORMAL,
                                nullptr));
    if (!opened.valid()) error = ::GetLastError();
    return opened;
  }
  // Relative to the folder held, as NT's own open takes a name (Win32 has
  // none that does).
  UNICODE_STRING name{};
  name.Buffer = const_cast<wchar_t*>(place.name.c_str());
  name.Length = name.MaximumLength =
      static_cast<USHORT>(place.name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes{};
  attributes.Length = sizeof attributes;
  attributes.RootDirectory = place.folder;
  attributes.ObjectName = &name;
  attributes.Attributes = OBJ_CASE_INSENSITIVE;
  IO_STATUS_BLOCK done{};
  HANDLE opened = INVALID_HANDLE_VALUE;
  const NTSTATUS status = ::NtCreateFile(
      &opened, WantedFor(access), &attributes, &done, nullptr, 0,
      ShareFor(access), FILE_OPEN,
      FILE_SYNCHRONOUS_IO_NONALERT | (file_only ? FILE_NON_DIRECTORY_FILE : 0),
      nullptr, 0);
  if (status < 0) {
    error = status == kStatusFileIsADirectory ? ERROR_DIRECTORY
                                              : ::RtlNtStatusToDosError(status);
    return Handle();
  }
  return Handle(opened);
}

// As OpenOnce; a file to read that this user may not set the attributes of
// (on a read-only medium or share) is opened to read alone.
Handle OpenAt(const Place& place, Access access, bool file_only, DWORD& error) {
  Handle opened = OpenOnce(place, access, file_only, error);
  if (!opened.valid() && access == Access::kRead &&
      (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT)) {
    opened = OpenOnce(place, Access::kReadOnly, file_only, error);
  }
  return opened;
}

// No read through `handle` moves the file's access time: on a FAT or exFAT
// card a moved access time rewrites the file's entry. SetFileTime takes
// 0xFFFFFFFF for the access time as that ask, for the handle's life, where
// the handle may set attributes; a handle that may not is left as it is.
void KeepAccessTime(HANDLE handle) {
  constexpr DWORD kKeep = 0xFFFFFFFF;
  FILETIME keep{kKeep, kKeep};
  static_cast<void>(::SetFileTime(handle, nullptr, &keep, nullptr));
}

// A file marked read-only, which this tool leaves as it is.
Status ReadOnlyAttribute(const std::string& name) {
  return Status::Failure(Subject(name), FileCode::kNotWritable,
                         WriteRightFacts{.read_only_attribute = true});
}

class Win32File final : public File {
 public:
  ~Win32File() override { Win32File::Close(); }

  std::int64_t size() const override { return size_; }
  const FileTime& modified() const override { return modified_; }
  const FileIdentity& identity() const override { return identity_; }
  const std::string& path() const override { return path_; }
  const VolumeKind& volume() const override { return volume_; }

  Status Current(std::int64_t& size, FileTime& modified) const override {
    Looked looked;
    if (!LookAt(handle_.get(), looked)) return Failed(::GetLastError());
    size = looked.size;
    modified = looked.modified;
    return Status::Ok();
  }

  Status CurrentAtName(AtName& at_name, std::int64_t& size,
                       FileTime& modified) const override {
    DWORD error = ERROR_SUCCESS;
    const Handle named = OpenAt(place_, Access::kLook, false, error);
    if (!named.valid()) {
      if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        return Failed(error);
      }
      at_name = AtName::kNothing;
      return Status::Ok();
    }
    FileIdentity identity;
    Looked looked;
    if (!IdentityOf(named.get(), identity) || !LookAt(named.get(), looked)) {
      return Failed(::GetLastError());
    }
    at_name = identity == identity_ ? AtName::kThisFile : AtName::kOtherFile;
    size = looked.size;
    modified = looked.modified;
    return Status::Ok();
  }

  Status ReadAt(std::int64_t offset, char* out,
                std::size_t length) const override {
    while (length > 0) {
      OVERLAPPED at = At(static_cast<std::uint64_t>(offset));
      const auto asked = static_cast<DWORD>(std::min(length, kMostAtOnce));
      DWORD got = 0;
      if (::ReadFile(handle_.get(), out, asked, &got, &at) == FALSE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_HANDLE_EOF) return EndedEarly(path_);
        return Failed(error);
      }
      if (got == 0) return EndedEarly(path_);
      out += got;
      offset += got;
      length -= got;
    }
    return Status::Ok();
  }

  // Windows' client of a share keeps a file's bytes in its cache only while
  // the server grants it a lease, which the server breaks before another
  // client may write: a read through the cache is the server's bytes
  // (File's ReadStoredAt). What Windows' cache holds of a file is not told
  // to a program: every file counts as cached, and is written through the
  // cache.

  std::size_t cache_page() const override {
    static const std::size_t page = [] {
      SYSTEM_INFO info{};
      ::GetSystemInfo(&info);
      return static_cast<std::size_t>(info.dwPageSize);
    }();
    return page;
  }

  // Unbuffered writes (FILE_FLAG_NO_BUFFERING) are decided as a file is
  // opened, and a second handle would meet this run's own lock: no direct
  // write here (File's ReplaceDirect). No volume of Windows' is said to make
  // a write durable on its own (volume().durable_write is 0).
  Status WriteAt(std::int64_t offset, const char* data,
                 std::size_t length) override {
    while (length > 0) {
      OVERLAPPED at = At(static_cast<std::uint64_t>(offset));
      const auto asked = static_cast<DWORD>(std::min(length, kMostAtOnce));
      DWORD put = 0;
      if (::WriteFile(handle_.get(), data, asked, &put, &at) == FALSE) {
        return Failed(::GetLastError());
      }
      data += put;
      offset += put;
      length -= put;
    }
    return Status::Ok();
  }

  // The plan takes no lock, and Windows shows another program's share mode
  // or lock only to an open or a lock that meets it: the run's hold tells
  // (File's CheckHold).

  // The read-only attribute, as the file was opened; the rights of a share
  // or of the file's security the run's open meets (File's CheckWritable).
  Status CheckWritable() const override {
    if (!read_only_) return Status::Ok();
    return ReadOnlyAttribute(path_);
  }

  // Whoever may open a file for update may set its times on a drive of this
  // machine; a server decides for itself, so there the time it already has
  // is set again to find out.
  Status EnsureTimeSettable() override {
    if (storage() == Storage::kLocal) return Status::Ok();
    return SetModifiedTime(modified_);
  }

  Status SetModifiedTime(const FileTime& time) override {
    FILETIME written{};
    FILETIME accessed{};
    if (!TicksOf(time, written) || !TicksOf(accessed_, accessed)) {
      return Failed(ERROR_INVALID_PARAMETER);
    }
    if (::SetFileTime(handle_.get(), nullptr, &accessed, &written) == FALSE) {
      return Failed(::GetLastError());
    }
    return Status::Ok();
  }

  Status SetModifiedTimeToNow() override {
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    FILETIME accessed{};
    if (!TicksOf(accessed_, accessed)) return Failed(ERROR_INVALID_PARAMETER);
    if (::SetFileTime(handle_.get(), nullptr, &accessed, &now) == FALSE) {
      return Failed(::GetLastError());
    }
    return Status::Ok();
  }

  // FlushFileBuffers writes the file's bytes and its metadata (its times
  // among them) and asks the disk to flush its cache; on a share it asks the
  // server to do the same. A flush of the whole volume asks for an
  // administrator's rights, so every flush here is one file's.
  Status Flush() override { return FlushWithTime(); }
  Status FlushWithTime() override {
    if (::FlushFileBuffers(handle_.get()) == FALSE) {
      return Failed(::GetLastError());
    }
    return Status::Ok();
  }
  Status FlushVolume() override { return FlushWithTime(); }

  Status Close() override {
    if (!handle_.valid()) return Status::Ok();
    if (locked_) Unlock(handle_.get(), 0, kRunLock);
    locked_ = false;
    if (::CloseHandle(handle_.Release()) == FALSE) {
      return Failed(::GetLastError());
    }
    return Status::Ok();
  }

  // Opens `name` in `folder`, once; `held`, where given, is the run's hold
  // for an update.
  Status Open(const Win32Folder& folder, const std::string& name, Access access,
              Status* held);

 private:
  Status Failed(DWORD error) const {
    const Status failure = Failure(path_, error);
    return storage() == Storage::kServed ? Served(failure) : failure;
  }
  void OpenBesideWriter(const std::string& name, DWORD& error, Status* held);
  // The offset the volume's wall-clock times are read at, for a file of a
  // volume that keeps no zone.
  void TellClockOffset();
  Status Hold();

  Handle handle_;
  Place place_;  // where it was opened, looked up again by CurrentAtName
  std::string path_;
  VolumeKind volume_;
  std::int64_t size_ = 0;
  FileTime modified_;
  FileTime accessed_;  // as opened, set with every new modification time
  FileIdentity identity_;
  bool locked_ = false;
  bool read_only_ = false;  // its read-only attribute, as opened
};

// The times a handle gives of a FAT volume come from a cache Windows
// filled when it first read the entry, turned into UTC with that day's
// offset: after a change of the clocks since, an hour off. The folder's
// entry, read now, is turned with today's offset, asked now too (a
// folder may be held across a change of the clocks); the difference is
// the cache's, which the stamp's reading of the handle's time then
// allows for, while the run's checks go on comparing the handle's times
// with each other.
void Win32File::TellClockOffset() {
  volume_.clock_offset = OffsetToday();
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW(place_.path.c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    ::FindClose(search);
    volume_.clock_offset +=
        TimeOfTicks(found.ftLastWriteTime).seconds - modified_.seconds;
  }
}

Status Win32File::Open(const Win32Folder& folder, const std::string& name,
                       Access access, Status* held) {
  path_ = name;
  NameProblem problem = NameProblem::kNone;
  place_ = PlaceOf(folder, name, problem);
  if (problem != NameProblem::kNone) return Refused(name, problem);
  volume_ = place_.volume;
  DWORD error = ERROR_SUCCESS;
  handle_ = OpenAt(place_, access, true, error);
  if (!handle_.valid() && access == Access::kUpdate &&
      error == ERROR_SHARING_VIOLATION) {
    OpenBesideWriter(name, error, held);
  }
  if (!handle_.valid()) {
    const DWORD attributes = ::GetFileAttributesW(place_.path.c_str());
    if (error == ERROR_DIRECTORY ||
        (attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
      return Status::Failure(Subject(name), FileCode::kNotRegularFile,
                             KindFacts{.kind = FileKind::kFolder});
    }
    return Failed(error);
  }
  if (::GetFileType(handle_.get()) != FILE_TYPE_DISK) {
    handle_ = Handle();
    return Status::Failure(Subject(name), FileCode::kNotRegularFile,
                           KindFacts{.kind = FileKind::kDevice});
  }
  Looked looked;
  if (!IdentityOf(handle_.get(), identity_) || !LookAt(handle_.get(), looked)) {
    const DWORD failed = ::GetLastError();
    handle_ = Handle();
    return Failed(failed);
  }
  if ((looked.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    handle_ = Handle();
    return Status::Failure(Subject(name), FileCode::kNotRegularFile,
                           KindFacts{.kind = FileKind::kFolder});
  }
  // The read-only attribute is Windows' word that a file is not to be
  // changed, which an administrator's open (or Wine's, as root) would not
  // hold to by itself.
  read_only_ = (looked.attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (access == Access::kUpdate && read_only_) {
    handle_ = Handle();
    return ReadOnlyAttribute(name);
  }
  size_ = looked.size;
  modified_ = looked.modified;
  accessed_ = looked.accessed;
  KeepAccessTime(handle_.get());
  if (volume_.clock != VolumeClock::kUtc) TellClockOffset();
  if (held != nullptr && held->ok()) *held = Hold();
  return Status::Ok();
}

void Win32File::OpenBesideWriter(const std::string& name, DWORD& error,
                                 Status* held) {
  // Another program, or another run, has the file open to write: opened to
  // read, so that the caller may first tell which file it is, and the hold
  // tells who has it. A run that has only just opened it takes its lock a
  // moment later, and one that is done with it lets it go: both are waited
  // for.
  const ULONGLONG deadline = ::GetTickCount64() + kRunLockWait;
  while (!handle_.valid() && error == ERROR_SHARING_VIOLATION) {
    DWORD ignored = ERROR_SUCCESS;
    Handle reading = OpenAt(place_, Access::kRead, true, ignored);
    const bool run = reading.valid() && HeldByRun(reading.get());
    if (run || ::GetTickCount64() >= deadline) {
      handle_ = std::move(reading);
      if (handle_.valid()) {
        *held = run ? Status::Failure(Subject(name), FileCode::kLockedByRun)
                    : Failure(name, ERROR_SHARING_VIOLATION);
      }
      return;
    }
    ::Sleep(1);
    handle_ = OpenAt(place_, Access::kUpdate, true, error);
  }
}

Status Win32File::Hold() {
  // No other program may write the file while this handle is open (its
  // share mode); the lock over the run's range is what another run of this
  // tool tells apart, and what another program's lock meets.
  // Another run's glance at the lock (HeldByRun) holds one byte of it for a
  // moment, and is waited out.
  const ULONGLONG deadline = ::GetTickCount64() + kRunLockWait;
  while (!Lock(handle_.get(), 0, kRunLock, true)) {
    const DWORD error = ::GetLastError();
    if (NoLocksHere(error)) return Status::Ok();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
      return Failed(error);
    }
    if (::GetTickCount64() >= deadline) {
      return Status::Failure(Subject(path_), FileCode::kLockedByOther);
    }
    ::Sleep(1);
  }
  locked_ = true;
  return Status::Ok();
}

const Win32Folder& Win32(const Folder& folder) {
  return static_cast<const Win32Folder&>(folder);
}

Status OpenFile(const Folder& folder, const std::string& name, Access access,
                std::unique_ptr<File>& file, Status* held) {
  file.reset();
  auto opened = std::make_unique<Win32File>();
  if (Status status = opened->Open(Win32(folder), name, access, held);
      !status.ok()) {
    return folder.storage() == Storage::kServed ? Served(status) : status;
  }
  file = std::move(opened);
  return Status::Ok();
}

// Lists the folder held: names of `wanted` kind, hidden and system files
// left out as Explorer leaves them out. Through a handle of its own to the
// same folder, so that listings on several threads do not share a place in
// it, and so that it is the folder held, whatever has its name now.
enum class Kind { kRegular, kFolder };

// Each entry of a listing's buffer, until `visit` returns false.
template <typename Visit>
void EachEntry(const char* buffer, const Visit& visit) {
  for (const char* at = buffer;;) {
    const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(at);
    if (!visit(*entry) || entry->NextEntryOffset == 0) return;
    at += entry->NextEntryOffset;
  }
}

Status ListOfKind(const Win32Folder& folder, Kind kind,
                  const std::function<bool(std::string_view)>* wanted,
                  std::vector<std::string>& names) {
  names.clear();
  const auto failed = [&folder](DWORD error) {
    const Status failure = Failure(folder.path(), error);
    return folder.storage() == Storage::kServed ? Served(failure) : failure;
  };
  Handle listed;
  if (folder.handle() != INVALID_HANDLE_VALUE) {
    listed =
        Handle(::ReOpenFile(folder.handle(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                            kShareAll, FILE_FLAG_BACKUP_SEMANTICS));
  }
  if (!listed.valid()) {
    return failed(folder.handle() == INVALID_HANDLE_VALUE ? ERROR_ACCESS_DENIED
                                                          : ::GetLastError());
  }
  constexpr std::size_t kListingBytes = std::size_t{64} << 10;
  std::vector<char> buffer(kListingBytes);
  FILE_INFO_BY_HANDLE_CLASS next = FileFullDirectoryRestartInfo;
  while (::GetFileInformationByHandleEx(listed.get(), next, buffer.data(),
                                        static_cast<DWORD>(buffer.size())) !=
         FALSE) {
    next = FileFullDirectoryInfo;
    EachEntry(buffer.data(), [&](const FILE_FULL_DIR_INFO& entry) {
      const std::wstring_view wide(entry.FileName,
                                   entry.FileNameLength / sizeof(wchar_t));
      const DWORD attributes = entry.FileAttributes;
      const bool is_folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      if (wide == L"." || wide == L".." ||
          (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0 ||
          is_folder != (kind == Kind::kFolder)) {
        return true;
      }
      std::string name = Utf8Of(wide);
      if (wanted == nullptr || (*wanted)(name))
        names.push_back(std::move(name));
      return true;
    });
  }
  const DWORD error = ::GetLastError();
  if (error != ERROR_NO_MORE_FILES && error != ERROR_FILE_NOT_FOUND) {
    return failed(error);
  }
  return Status::Ok();
}

}  // namespace

Status ProcessWorkingFolder(std::string& path) {
  DWORD length = ::GetCurrentDirectoryW(0, nullptr);
  std::wstring working(length, L'\0');
  length = ::GetCurrentDirectoryW(length, working.data());
  if (length == 0) {
    return Status::SystemFailure(Subject("the working folder"),
                                 WindowsCause(::GetLastError()));
  }
  working.resize(length);
  constexpr std::wstring_view kLong = L"\\\\?\\";
  constexpr std::wstring_view kLongShare = L"\\\\?\\UNC\\";
  if (working.starts_with(kLongShare)) {
    working = L"\\\\" + working.substr(kLongShare.size());
  } else if (working.starts_with(kLong)) {
    working = working.substr(kLong.size());
  }
  path = Utf8Of(working);
  return Status::Ok();
}

// This machine's files and its shares' through the Win32 calls.
class Win32FileSystem final : public FileSystem {
 public:
  Status OpenFolder(const std::string& path,
                    std::unique_ptr<Folder>& folder) override;

  Status OpenForReading(const Folder& folder, const std::string& name,
                        std::unique_ptr<File>& file) override {
    return OpenFile(folder, name, Access::kRead, file, nullptr);
  }
  Status OpenForUpdate(const Folder& folder, const std::string& name,
                       std::unique_ptr<File>& file, Status& held) override {
    held = Status::Ok();
    return OpenFile(folder, name, Access::kUpdate, file, &held);
  }

  // Each file flushed itself: a flush of a whole volume asks for an
  // administrator's rights on Windows.
  std::vector<Status> Flush(std::span<File* const> files) override {
    std::vector<Status> flushed;
    flushed.reserve(files.size());
    for (File* file : files) flushed.push_back(file->FlushWithTime());
    return flushed;
  }

  Status ListRegularFiles(const Folder& folder,
                          const std::function<bool(std::string_view)>& wanted,
                          std::vector<std::string>& names) override {
    return ListOfKind(Win32(folder), Kind::kRegular, &wanted, names);
  }
  Status ListSubfolders(const Folder& folder,
                        std::vector<std::string>& names) override {
    return ListOfKind(Win32(folder), Kind::kFolder, nullptr, names);
  }
  // The plan takes no lock, and Windows shows other programs' locks to no
  // look: FileSystem's LookAtLocks, which sees none.
};

Status Win32FileSystem::OpenFolder(const std::string& path,
                                   std::unique_ptr<Folder>& folder) {
  folder.reset();
  std::string full = path;
  if (!WindowsPaths().IsAbsolute(path)) {
    std::string working;
    if (Status found = ProcessWorkingFolder(working); !found.ok()) {
      return found;
    }
    full = WindowsPaths().FolderPathOf(working, path);
  }
  NameProblem problem = NameProblem::kNone;
  const std::wstring system_path = SystemPathOf(full, ".", problem);
  if (problem != NameProblem::kNone || path.empty()) {
    return Refused(
        path, problem == NameProblem::kNone ? NameProblem::kEmpty : problem);
  }
  const DWORD attributes = ::GetFileAttributesW(system_path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return Failure(path, ::GetLastError());
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return Failure(path, ERROR_DIRECTORY);
  }
  // Held to list and to open names in; one that may not be listed is held
  // to open names in only, and one that may not be held at all is reached
  // by its path.
  Handle held(::CreateFileW(
      system_path.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
      kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!held.valid()) {
    held = Handle(::CreateFileW(
        system_path.c_str(), FILE_TRAVERSE | SYNCHRONIZE, kShareAll, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  }
  folder =
      std::make_unique<Win32Folder>(path, full, DriveRootOf(system_path),
                                    KindOfRoot(system_path), std::move(held));
  return Status::Ok();
}

FileSystem& DefaultFileSystem() {
  // A drive with no medium (a card reader with no card) answers an open with
  // an error, not with the system's dialog asking for a disk.
  static auto& files = *[] {
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    return new Win32FileSystem;
  }();
  return files;
}

}  // namespace quorbel::platform
