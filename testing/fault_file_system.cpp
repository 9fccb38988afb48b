#include "testing/fault_file_system.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/errors.h"

namespace quorbel::testing {
namespace {

using platform::AtName;
using platform::Direct;
using platform::File;
using platform::FileTime;
using platform::Storage;

// A failure of the system with `error`, as the machine's file system gives
// one: marked as met on a served volume where `served`.
Status Struck(const std::string& path, int error, bool served) {
  Cause cause = platform::ErrnoCause(error);
  cause.served = served;
  return Status::SystemFailure(Subject(path), std::move(cause));
}

// A file of the wrapped file system, each of whose operations asks the
// hook first, as a real fault would strike before the system call.
class FaultyFile final : public File {
 public:
  FaultyFile(const FaultyFileSystem& files, std::unique_ptr<File> file)
      : files_(files), file_(std::move(file)) {}
  ~FaultyFile() override { FaultyFile::Close(); }

  std::int64_t size() const override { return file_->size(); }
  const FileTime& modified() const override { return file_->modified(); }
  const platform::FileIdentity& identity() const override {
    return file_->identity();
  }
  const std::string& path() const override { return file_->path(); }
  const platform::VolumeKind& volume() const override {
    return file_->volume();
  }
  Status Current(std::int64_t& size, FileTime& modified) const override {
    if (Status struck = Strike(Operation::kSize); !struck.ok()) return struck;
    return file_->Current(size, modified);
  }
  Status CurrentAtName(AtName& at_name, std::int64_t& size,
                       FileTime& modified) const override {
    if (Status struck = Strike(Operation::kSize); !struck.ok()) return struck;
    return file_->CurrentAtName(at_name, size, modified);
  }

  Status ReadAt(std::int64_t offset, char* out,
                std::size_t length) const override {
    return Moving(Operation::kRead, length, [&](std::size_t done) {
      return file_->ReadAt(offset, out, done);
    });
  }
  Status ReadStoredAt(std::int64_t offset, char* out,
                      std::size_t length) const override {
    return Moving(Operation::kReadAgain, length, [&](std::size_t done) {
      return file_->ReadStoredAt(offset, out, done);
    });
  }
  Status ReadLeanAt(std::int64_t offset, char* out,
                    std::size_t length) const override {
    return Moving(Operation::kRead, length, [&](std::size_t done) {
      return file_->ReadLeanAt(offset, out, done);
    });
  }
  bool cached() const override { return file_->cached(); }
  void ExpectUncached() override { file_->ExpectUncached(); }
  void LeaveUncached() const override { file_->LeaveUncached(); }

  std::size_t cache_page() const override { return file_->cache_page(); }
  bool OffersDirect() const override { return file_->OffersDirect(); }
  Status ReplaceDirect(std::int64_t offset, const char* before,
                       const char* after, std::size_t length,
                       Direct& outcome) override;
  Status WriteDurablyAt(std::int64_t offset, const char* data,
                        std::size_t length,
                        std::optional<FileTime>& moved_to) override {
    moved_to.reset();
    return Moving(Operation::kWrite, length, [&](std::size_t done) {
      return file_->WriteDurablyAt(offset, data, done, moved_to);
    });
  }
  Status WriteAt(std::int64_t offset, const char* data,
                 std::size_t length) override {
    return Moving(Operation::kWrite, length, [&](std::size_t done) {
      return file_->WriteAt(offset, data, done);
    });
  }
  Status CheckHold(const platform::LocksSeen& seen) const override {
    // A pause of the plan's look, not a failure of it: the hook may do
    // there what another run would.
    static_cast<void>(files_.Consult(Operation::kCheckLocks, path()));
    return file_->CheckHold(seen);
  }
  Status CheckWritable() const override { return file_->CheckWritable(); }

  Status EnsureTimeSettable() override {
    if (Status struck = Strike(Operation::kSetTime); !struck.ok()) {
      return struck;
    }
    return file_->EnsureTimeSettable();
  }
  Status SetModifiedTime(const FileTime& time) override {
    if (Status struck = Strike(Operation::kSetTime); !struck.ok()) {
      return struck;
    }
    return file_->SetModifiedTime(time);
  }
  Status SetModifiedTimeToNow() override {
    if (Status struck = Strike(Operation::kMoveTime); !struck.ok()) {
      return struck;
    }
    return file_->SetModifiedTimeToNow();
  }
  Status Flush() override {
    if (Status struck = Strike(Operation::kFlush); !struck.ok()) return struck;
    return file_->Flush();
  }
  Status FlushWithTime() override {
    if (Status struck = Strike(Operation::kFlush); !struck.ok()) return struck;
    return file_->FlushWithTime();
  }
  Status FlushVolume() override {
    // A volume's flush names no file of its own: its failure is not marked.
    const Fault fault = files_.Consult(Operation::kFlushVolume, path());
    if (fault.error != 0) return Struck(path(), fault.error, false);
    return file_->FlushVolume();
  }
  Status Close() override {
    if (closed_) return Status::Ok();
    closed_ = true;
    // The descriptor goes whatever close answers; a fault shows after it.
    const Fault fault = files_.Consult(Operation::kClose, path());
    Status closed = file_->Close();
    if (closed.ok() && fault.error != 0) return Failed(fault.error);
    return closed;
  }

 private:
  Status Failed(int error) const {
    return Struck(path(), error, file_->storage() == Storage::kServed);
  }
  Status Strike(Operation operation) const {
    const Fault fault = files_.Consult(operation, path());
    return fault.error != 0 ? Failed(fault.error) : Status::Ok();
  }
  // A read or a write of `length` bytes by `move(n)`: where the hook strikes
  // it, only the bytes it lets go are moved, and then it fails.
  template <typename Move>
  Status Moving(Operation operation, std::size_t length, Move move) const {
    const Fault fault = files_.Consult(operation, path());
    if (fault.error == 0) return move(length);
    const std::size_t done = std::min(length, fault.bytes_done);
    if (done > 0) {
      if (Status moved = move(done); !moved.ok()) return moved;
    }
    return Failed(fault.error);
  }

  const FaultyFileSystem& files_;
  std::unique_ptr<File> file_;
  bool closed_ = false;
};

Status FaultyFile::ReplaceDirect(std::int64_t offset, const char* before,
                                 const char* after, std::size_t length,
                                 Direct& outcome) {
  outcome = Direct::kNotOffered;
  // Any error: refused, as a volume without direct I/O refuses it.
  if (files_.Consult(Operation::kDirect, path()).error != 0) {
    return Status::Ok();
  }
  if (!file_->OffersDirect()) {
    return file_->ReplaceDirect(offset, before, after, length, outcome);
  }
  // The direct read of the blocks, which checks them, and then their write.
  if (Status struck = Strike(Operation::kReadAgain); !struck.ok()) {
    outcome = Direct::kReadFailed;
    return struck;
  }
  const Fault fault = files_.Consult(Operation::kWrite, path());
  if (fault.error == 0) {
    return file_->ReplaceDirect(offset, before, after, length, outcome);
  }
  // The blocks written with only the first bytes new, as a write that
  // fails part of the way leaves them, or not written at all.
  const std::size_t done = std::min(length, fault.bytes_done);
  if (done > 0) {
    std::string part(before, length);
    std::copy(after, after + done, part.begin());
    if (Status wrote =
            file_->ReplaceDirect(offset, before, part.data(), length, outcome);
        !wrote.ok() || outcome != Direct::kReplaced) {
      return wrote;
    }
  }
  outcome = Direct::kWriteFailed;
  return Failed(fault.error);
}

}  // namespace

void FaultyFileSystem::SetHook(FaultHook hook) {
  const std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

Fault FaultyFileSystem::Consult(Operation operation,
                                const std::string& path) const {
  FaultHook hook;
  {
    const std::lock_guard lock(mutex_);
    hook = hook_;
  }
  if (!hook) return Fault{};
  // A run on a share opens the next files on a thread of its own: a test's
  // hook hears one call at a time.
  Fault fault;
  {
    const std::lock_guard consulting(consulting_);
    fault = hook(operation, path);
  }
  if (fault.first) fault.first();
  return fault;
}

Status FaultyFileSystem::OpenFolder(const std::string& path,
                                    std::unique_ptr<platform::Folder>& folder) {
  folder.reset();
  if (const Fault fault = Consult(Operation::kOpenFolder, path);
      fault.error != 0) {
    return Struck(path, fault.error, false);
  }
  return wrapped_.OpenFolder(path, folder);
}

Status FaultyFileSystem::Open(const platform::Folder& folder,
                              const std::string& name, Status* held,
                              std::unique_ptr<File>& file) {
  file.reset();
  if (const Fault fault = Consult(Operation::kOpen, name); fault.error != 0) {
    // As the machine's open fails: met on a served folder's volume unless
    // the name is a path of its own.
    return Struck(
        name, fault.error,
        folder.storage() == Storage::kServed && !name.starts_with('/'));
  }
  std::unique_ptr<File> opened;
  Status status = held != nullptr
                      ? wrapped_.OpenForUpdate(folder, name, opened, *held)
                      : wrapped_.OpenForReading(folder, name, opened);
  if (status.ok())
    file = std::make_unique<FaultyFile>(*this, std::move(opened));
  return status;
}

Status FaultyFileSystem::OpenForReading(const platform::Folder& folder,
                                        const std::string& name,
                                        std::unique_ptr<File>& file) {
  return Open(folder, name, nullptr, file);
}

Status FaultyFileSystem::OpenForUpdate(const platform::Folder& folder,
                                       const std::string& name,
                                       std::unique_ptr<File>& file,
                                       Status& held) {
  return Open(folder, name, &held, file);
}

Status FaultyFileSystem::Listed(const platform::Folder& folder) const {
  const Fault fault = Consult(Operation::kList, folder.path());
  return fault.error != 0 ? Struck(folder.path(), fault.error, false)
                          : Status::Ok();
}

Status FaultyFileSystem::ListRegularFiles(
    const platform::Folder& folder,
    const std::function<bool(std::string_view)>& wanted,
    std::vector<std::string>& names) {
  if (Status struck = Listed(folder); !struck.ok()) return struck;
  return wrapped_.ListRegularFiles(folder, wanted, names);
}

Status FaultyFileSystem::ListSubfolders(const platform::Folder& folder,
                                        std::vector<std::string>& names) {
  if (Status struck = Listed(folder); !struck.ok()) return struck;
  return wrapped_.ListSubfolders(folder, names);
}

std::unique_ptr<platform::LocksSeen> FaultyFileSystem::LookAtLocks() {
  // Told to the hook (with no path), which cannot make it fail.
  static_cast<void>(Consult(Operation::kLookAtLocks, ""));
  return wrapped_.LookAtLocks();
}

}  // namespace quorbel::testing
