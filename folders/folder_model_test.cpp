#include "folders/folder_model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/system.h"
#include "testing/fault_file_system.h"
#include "testing/memory_file_system.h"
#include "testing/temp_folder.h"
#include "testing/words.h"

namespace quorbel {
namespace {

using testing::InFolder;
using testing::TempFolder;

// The system's root, where a model starts that has nowhere else to start.
std::string Root() { return platform::DefaultSystem().paths().Root(); }

std::vector<std::string> Names(const std::vector<platform::FolderLink>& links) {
  std::vector<std::string> names;
  names.reserve(links.size());
  for (const platform::FolderLink& link : links) names.push_back(link.name);
  return names;
}

// The list and the run read one folder: another folder put at the name of
// the one entered, while it is listed, is neither listed nor run.
TEST(FolderModelTest, ListsTheFolderItHoldsForTheRun) {
  TempFolder folder;
  const std::string night = folder.Path("night");
  ASSERT_TRUE(std::filesystem::create_directory(night));
  folder.Write("night/a.fit", "");
  int listings = 0;
  testing::FaultyFileSystem files(
      [&](testing::Operation op, const std::string&) {
        // Between the listing of its files and that of its subfolders.
        if (op == testing::Operation::kList && ++listings == 2) {
          std::filesystem::rename(night, night + ".moved");
          EXPECT_TRUE(std::filesystem::create_directory(night));
          folder.Write("night/b.fit", "");
        }
        return testing::Fault{};
      });
  FolderModel model(files, platform::DefaultSystem(),
                    {{Root(), ""}, {folder.path(), "DATA"}});
  const Status entered = model.Enter(night);

  ASSERT_TRUE(entered.ok());
  EXPECT_EQ(listings, 2);
  EXPECT_EQ(model.list_text(), "a.fit\r\n");
  std::unique_ptr<platform::File> listed;
  ASSERT_NE(model.opened(), nullptr);
  EXPECT_TRUE(files.OpenForReading(*model.opened(), "a.fit", listed).ok());
}

TEST(FolderModelTest, StartsInTheWorkingFolderWithItsFilesAndSubfolders) {
  TempFolder folder;
  folder.Write("b.fit", "");
  folder.Write("a.FTS", "");
  folder.Write("notes.txt", "");
  for (const char* name : {"night2", "Night1", ".hidden", "_darks"}) {
    ASSERT_TRUE(std::filesystem::create_directory(folder.Path(name)));
  }
  InFolder in(folder.path());
  FolderModel model(testing::MachineFiles(), platform::DefaultSystem(),
                    {{Root(), ""}, {folder.path(), "DATA"}});

  ASSERT_TRUE(model.Start().ok());
  EXPECT_EQ(model.folder(), folder.path());
  EXPECT_EQ(model.list_text(), "a.FTS\r\nb.fit\r\n");
  EXPECT_EQ(Names(model.subfolders()),
            (std::vector<std::string>{"Night1", "night2", "_darks"}));
  EXPECT_EQ(model.subfolders()[0].path, folder.Path("Night1"));
  EXPECT_EQ(model.chain().back().path, folder.path());
  EXPECT_EQ(model.chain().front().path, Root());
  EXPECT_EQ(model.volume_index(), 1);
  // The volume in use is no change; the other is entered by its path.
  EXPECT_EQ(model.VolumeToEnter(1), std::nullopt);
  EXPECT_EQ(model.VolumeToEnter(0), std::optional<std::string>(Root()));
  EXPECT_EQ(model.VolumeToEnter(2), std::nullopt);
  EXPECT_EQ(model.VolumeToEnter(-1), std::nullopt);

  // Entered and held open for a run, with the process's working folder left
  // as it was.
  ASSERT_TRUE(model.Enter(folder.Path("Night1")).ok());
  EXPECT_EQ(model.opened()->path(), folder.Path("Night1"));
  EXPECT_EQ(std::filesystem::current_path(), folder.path());
  EXPECT_EQ(model.list_text(), "");
  EXPECT_TRUE(model.subfolders().empty());
}

// A folder that cannot be listed changes nothing: not the folder, not its
// list, not the folder held open for a run.
TEST(FolderModelTest, AFolderThatCannotBeListedLeavesEverythingAsItWas) {
  TempFolder folder;
  folder.Write("a.fit", "");
  ASSERT_TRUE(std::filesystem::create_directory(folder.Path("night")));
  FolderModel model(testing::MachineFiles(), platform::DefaultSystem(),
                    std::vector<Volume>{{Root(), ""}});
  ASSERT_TRUE(model.Start(folder.path()).ok());

  const Status entered = model.Enter(folder.Path("gone"));
  EXPECT_EQ(entered.subject(), folder.Path("gone"));
  EXPECT_EQ(testing::ErrorOf(entered).first, SystemError::kNotFound);
  EXPECT_EQ(model.folder(), folder.path());
  EXPECT_EQ(model.list_text(), "a.fit\r\n");
  EXPECT_EQ(Names(model.subfolders()), std::vector<std::string>{"night"});
  EXPECT_EQ(model.opened()->path(), folder.path());
}

// The working folder removed before the start: the model starts at the root.
TEST(FolderModelTest, StartsAtTheRootWhenTheWorkingFolderIsGone) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows lets no process's working folder be removed";
#endif
  TempFolder folder;
  ASSERT_TRUE(std::filesystem::create_directory(folder.Path("gone")));
  InFolder in(folder.Path("gone"));
  ASSERT_TRUE(std::filesystem::remove(folder.Path("gone")));
  FolderModel model(testing::MachineFiles(), platform::DefaultSystem(),
                    std::vector<Volume>{{Root(), ""}});
  ASSERT_TRUE(model.Start().ok());
  EXPECT_EQ(model.folder(), Root());
  EXPECT_EQ(model.volume_index(), 0);
}

// A run asks for the folder shown where none could be held before (not even
// the working folder opened): its volume, stopped meanwhile, is said not to
// answer within the wait of a listing, and the window is not held up.
TEST(FolderModelTest, TheFolderOpenedForARunIsNeverWaitedOnForLong) {
  // The waiting open ends after the test, once answered, perhaps while the
  // process exits: what it reaches is never destroyed.
  static testing::MemoryFileSystem& memory =
      []() -> testing::MemoryFileSystem& {
    testing::MemoryFileSystem* made = testing::NewMemoryFileSystem().release();
    made->MakeFolder("/night");
    return *made;
  }();
  // Its folders are refused, or wait until answered, as a volume that has
  // stopped answering.
  enum class Folders { kRefused, kStalled };
  static std::atomic<Folders> folders = Folders::kRefused;
  static auto& answer = *new std::promise<void>;
  static const auto& answered =
      *new std::shared_future<void>(answer.get_future().share());
  static auto& files = *new testing::FaultyFileSystem(
      [](testing::Operation op, const std::string& /*path*/) {
        if (op != testing::Operation::kOpenFolder) return testing::Fault{};
        if (folders == Folders::kRefused)
          return testing::Fault{.error = ENOENT};
        answered.wait();
        return testing::Fault{};
      },
      memory);
  static const std::unique_ptr<platform::System> system =
      testing::NewMemorySystem(std::chrono::sys_seconds{}, {}, "UTC");
  FolderModel model(files, *system, std::vector<Volume>{{Root(), ""}});
  EXPECT_FALSE(model.Start("/night").ok());
  ASSERT_EQ(model.opened(), nullptr);

  folders = Folders::kStalled;
  std::shared_ptr<const platform::Folder> held;
  const Status status = model.FolderForRun(held);
  answer.set_value();
  EXPECT_EQ(status.code(), FolderCode::kVolumeNotAnswering);
  EXPECT_EQ(held, nullptr);
}

}  // namespace
}  // namespace quorbel
