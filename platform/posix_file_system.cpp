// The POSIX (Linux) side of the platform layer.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <mntent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "platform/fault_injection.h"
#include "platform/file_system.h"

namespace quorbel::platform {
namespace {

FaultHook& Hook() {
  static FaultHook hook;
  return hook;
}

Fault Consult(Operation operation, const std::string& path) {
  return Hook() ? Hook()(operation, path) : Fault{};
}

// For a read or a write: the errno a test wants it to fail with after
// moving at most `length` bytes (0 when no fault is wanted).
int InjectedFault(Operation operation, const std::string& path,
                  std::size_t& length) {
  const Fault fault = Consult(operation, path);
  if (fault.error != 0) length = std::min(length, fault.bytes_done);
  return fault.error;
}

Status SystemFailure(int error) {
  std::array<char, 256> buffer{};
  // The GNU strerror_r returns the text, which need not be in `buffer`.
  return Status::Failure(strerror_r(error, buffer.data(), buffer.size()));
}

Status CheckName(const std::string& path) {
  // The system would read the name only up to a NUL byte and so reach a
  // different file than the one the list names.
  if (path.find('\0') != std::string::npos) {
    return Status::Failure("the name holds a NUL character");
  }
  if (path.empty()) return SystemFailure(ENOENT);
  return Status::Ok();
}

Status NotRegular(mode_t mode) {
  if (S_ISDIR(mode)) return Status::Failure("not a regular file (a folder)");
  if (S_ISFIFO(mode)) return Status::Failure("not a regular file (a FIFO)");
  if (S_ISCHR(mode) || S_ISBLK(mode)) {
    return Status::Failure("not a regular file (a device)");
  }
  if (S_ISSOCK(mode)) return Status::Failure("not a regular file (a socket)");
  return Status::Failure("not a regular file");
}

Status Open(const std::string& path, int access, int& fd, struct stat& info) {
  if (Status name = CheckName(path); !name.ok()) return name;
  if (const Fault fault = Consult(Operation::kOpen, path); fault.error != 0) {
    return SystemFailure(fault.error);
  }
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and
  // O_NOCTTY a terminal from becoming ours; the check after opening then
  // refuses everything that is not a regular file.
  int opened;
  do {
    opened = ::open(path.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) return SystemFailure(errno);
  if (::fstat(opened, &info) != 0) {
    const int error = errno;
    ::close(opened);
    return SystemFailure(error);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(opened);
    return NotRegular(info.st_mode);
  }
  fd = opened;
  return Status::Ok();
}

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' &&
         (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Lists the entries of a folder of one kind, following symbolic links.
enum class Kind { kRegular, kFolder };

Status ListOfKind(const std::string& folder, Kind kind,
                  const std::function<bool(std::string_view)>* wanted,
                  std::vector<std::string>& names) {
  names.clear();
  if (Status name = CheckName(folder); !name.ok()) return name;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()),
                                          &::closedir);
  if (!dir) return SystemFailure(errno);
  const int dir_fd = ::dirfd(dir.get());
  const unsigned char direct = kind == Kind::kRegular ? DT_REG : DT_DIR;
  for (;;) {
    errno = 0;
    // readdir is safe on a stream of our own; readdir_r is deprecated.
    // cppcheck-suppress readdirCalled
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return SystemFailure(errno);
      break;
    }
    if (IsDotOrDotDot(entry->d_name)) continue;
    const std::string_view name(entry->d_name);
    if (wanted != nullptr && !(*wanted)(name)) continue;
    bool matches = entry->d_type == direct;
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      // Follow the link; a broken link is neither a file nor a folder.
      struct stat info {};
      if (::fstatat(dir_fd, entry->d_name, &info, 0) == 0) {
        matches = kind == Kind::kRegular ? S_ISREG(info.st_mode)
                                         : S_ISDIR(info.st_mode);
      }
    }
    if (matches) names.emplace_back(name);
  }
  return Status::Ok();
}

bool IsPseudoFileSystem(const std::string& type) {
  static const std::set<std::string> kPseudo = {
      "autofs",    "binfmt_misc", "bpf",    "cgroup",     "cgroup2",
      "configfs",  "debugfs",     "devpts", "devtmpfs",   "efivarfs",
      "fusectl",   "hugetlbfs",   "mqueue", "nsfs",       "overlay",
      "proc",      "pstore",      "ramfs",  "rpc_pipefs", "securityfs",
      "selinuxfs", "squashfs",    "sysfs",  "tmpfs",      "tracefs"};
  return kPseudo.count(type) != 0;
}

bool IsSystemMountPoint(const std::string& path) {
  for (const char* prefix : {"/proc", "/sys", "/dev", "/run"}) {
    const std::size_t length = std::strlen(prefix);
    if (path.compare(0, length, prefix) == 0 &&
        (path.size() == length || path[length] == '/')) {
      // Removable media appear under /run/media on many desktops.
      return path.compare(0, 11, "/run/media/") != 0;
    }
  }
  return false;
}

std::string RealPath(const std::string& path) {
  std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr),
                                              &::free);
  return real ? std::string(real.get()) : path;
}

// Device path to label, from the links in /dev/disk/by-label, whose names
// write a blank and other awkward bytes as \xHH.
std::map<std::string, std::string> DeviceLabels() {
  std::map<std::string, std::string> labels;
  const std::string folder = "/dev/disk/by-label";
  std::vector<std::string> links;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()),
                                          &::closedir);
  if (!dir) return labels;
  // readdir is safe on a stream of our own; readdir_r is deprecated.
  // cppcheck-suppress readdirCalled
  while (const dirent* entry = ::readdir(dir.get())) {
    if (IsDotOrDotDot(entry->d_name)) continue;
    std::string label;
    const std::string raw = entry->d_name;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
        label +=
            static_cast<char>(std::stoi(raw.substr(i + 2, 2), nullptr, 16));
        i += 3;
      } else {
        label += raw[i];
      }
    }
    std::string link = folder;
    link += '/';
    link += raw;
    labels[RealPath(link)] = label;
  }
  return labels;
}

}  // namespace

File::File(File&& other) noexcept
    : fd_(other.fd_),
      path_(std::move(other.path_)),
      size_(other.size_),
      modified_(other.modified_),
      identity_(other.identity_) {
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    size_ = other.size_;
    modified_ = other.modified_;
    identity_ = other.identity_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() { Close(); }

Status LocalTimeOf(std::int64_t seconds, LocalTime& time) {
  static_assert(sizeof(time_t) >= sizeof(std::int64_t),
                "file times need a 64-bit time_t");
  const auto system_seconds = static_cast<time_t>(seconds);
  struct tm fields {};
  // Fails with EOVERFLOW for a year that an int cannot hold.
  if (::localtime_r(&system_seconds, &fields) == nullptr) {
    return Status::Failure("its modification time lies beyond any year");
  }
  // tm_year may be as large as an int holds; adding 1900 in 64 bits cannot
  // overflow.
  time.year = std::int64_t{fields.tm_year} + 1900;
  time.month = fields.tm_mon + 1;
  time.day = fields.tm_mday;
  time.hour = fields.tm_hour;
  time.minute = fields.tm_min;
  time.second = fields.tm_sec;
  return Status::Ok();
}

Status File::CurrentSize(std::int64_t& size) const {
  if (const Fault fault = Consult(Operation::kSize, path_); fault.error != 0) {
    return SystemFailure(fault.error);
  }
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return SystemFailure(errno);
  size = info.st_size;
  return Status::Ok();
}

Status File::ReadAt(std::int64_t offset, char* out, std::size_t length) const {
  const int injected = InjectedFault(Operation::kRead, path_, length);
  while (length > 0) {
    const ssize_t got = ::pread(fd_, out, length, offset);
    if (got < 0) {
      if (errno == EINTR) continue;
      return SystemFailure(errno);
    }
    if (got == 0) return Status::Failure("the file ended early");
    out += got;
    offset += got;
    length -= static_cast<std::size_t>(got);
  }
  return injected != 0 ? SystemFailure(injected) : Status::Ok();
}

Status File::WriteAt(std::int64_t offset, const char* data,
                     std::size_t length) {
  const int injected = InjectedFault(Operation::kWrite, path_, length);
  while (length > 0) {
    const ssize_t put = ::pwrite(fd_, data, length, offset);
    if (put < 0) {
      if (errno == EINTR) continue;
      return SystemFailure(errno);
    }
    data += put;
    offset += put;
    length -= static_cast<std::size_t>(put);
  }
  return injected != 0 ? SystemFailure(injected) : Status::Ok();
}

Status File::SetModifiedTime(const FileTime& time) {
  if (const Fault fault = Consult(Operation::kSetTime, path_);
      fault.error != 0) {
    return SystemFailure(fault.error);
  }
  // UTIME_OMIT leaves the access time as it is.
  const struct timespec times[2] = {
      {0, UTIME_OMIT}, {static_cast<time_t>(time.seconds), time.nanoseconds}};
  if (::futimens(fd_, times) != 0) {
    if (errno == EPERM) {
      return Status::Failure(
          "Operation not permitted: only the file's owner may set its time");
    }
    return SystemFailure(errno);
  }
  return Status::Ok();
}

Status File::SetModifiedTimeToNow() {
  if (const Fault fault = Consult(Operation::kSetTime, path_);
      fault.error != 0) {
    return SystemFailure(fault.error);
  }
  const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  if (::futimens(fd_, times) != 0) return SystemFailure(errno);
  return Status::Ok();
}

Status File::Flush() {
  if (const Fault fault = Consult(Operation::kFlush, path_); fault.error != 0) {
    return SystemFailure(fault.error);
  }
  // fdatasync writes the bytes and what is needed to find them again, not the
  // times: those go with the volume's flush.
  int result;
  do {
    result = ::fdatasync(fd_);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return SystemFailure(errno);
  return Status::Ok();
}

Status File::FlushVolume() {
  if (const Fault fault = Consult(Operation::kFlushVolume, path_);
      fault.error != 0) {
    return SystemFailure(fault.error);
  }
  // syncfs reports write-back errors on the volume since this file was
  // opened.
  if (::syncfs(fd_) != 0) return SystemFailure(errno);
  return Status::Ok();
}

Status File::Close() {
  if (fd_ < 0) return Status::Ok();
  const int fd = fd_;
  fd_ = -1;
  const Fault fault = Consult(Operation::kClose, path_);
  // A write-back failure may first show at close; it is never retried, since
  // the descriptor is gone whatever close answers.
  if (::close(fd) != 0 && errno != EINTR) return SystemFailure(errno);
  return fault.error != 0 ? SystemFailure(fault.error) : Status::Ok();
}

Status File::OpenWith(const std::string& path, int access, File& file) {
  file.Close();
  struct stat info {};
  if (Status status = Open(path, access, file.fd_, info); !status.ok()) {
    return status;
  }
  file.path_ = path;
  file.size_ = info.st_size;
  file.modified_ = FileTime{info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
  file.identity_ = FileIdentity{info.st_dev, info.st_ino};
  return Status::Ok();
}

void SetFaultHook(FaultHook hook) { Hook() = std::move(hook); }

Status OpenForReading(const std::string& path, File& file) {
  return File::OpenWith(path, O_RDONLY, file);
}

Status OpenForUpdate(const std::string& path, File& file) {
  return File::OpenWith(path, O_RDWR, file);
}

Status ListRegularFiles(const std::string& folder,
                        const std::function<bool(std::string_view)>& wanted,
                        std::vector<std::string>& names) {
  return ListOfKind(folder, Kind::kRegular, &wanted, names);
}

Status ListSubfolders(const std::string& folder,
                      std::vector<std::string>& names) {
  return ListOfKind(folder, Kind::kFolder, nullptr, names);
}

Status WorkingFolder(std::string& path) {
  std::unique_ptr<char, void (*)(void*)> current(::getcwd(nullptr, 0), &::free);
  if (!current) return SystemFailure(errno);
  path = current.get();
  return Status::Ok();
}

Status SetWorkingFolder(const std::string& path) {
  if (Status name = CheckName(path); !name.ok()) return name;
  if (::chdir(path.c_str()) != 0) return SystemFailure(errno);
  return Status::Ok();
}

std::vector<Volume> MountedVolumes() {
  std::vector<Volume> volumes;
  const std::map<std::string, std::string> labels = DeviceLabels();
  std::map<std::string, Volume> others;  // by path, so a remount replaces
  std::string root_label;
  if (FILE* table = ::setmntent("/proc/self/mounts", "r")) {
    mntent entry{};
    std::array<char, 4096> buffer{};
    while (::getmntent_r(table, &entry, buffer.data(),
                         static_cast<int>(buffer.size())) != nullptr) {
      const std::string path = entry.mnt_dir;
      const std::string source = entry.mnt_fsname;
      std::string label;
      if (auto found = labels.find(RealPath(source)); found != labels.end()) {
        label = found->second;
      }
      if (path == "/") {
        root_label = label;
        continue;
      }
      if (IsPseudoFileSystem(entry.mnt_type) || IsSystemMountPoint(path)) {
        continue;
      }
      // Single files bound into place (as containers do) are no volumes.
      struct stat info {};
      if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
      others[path] = Volume{path, label};
    }
    ::endmntent(table);
  }
  volumes.push_back(Volume{"/", root_label});
  for (auto& [path, volume] : others) volumes.push_back(std::move(volume));
  return volumes;
}

}  // namespace quorbel::platform
