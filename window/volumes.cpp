#include "window/volumes.h"

#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <map>
#include <thread>
#include <utility>

#include "platform/system.h"

namespace quorbel {

std::vector<Volume> OfferedVolumes() {
  std::string root_label;
  std::map<std::string, Volume> others;  // by path, so a remount replaces
  for (platform::MountedVolume& mounted : platform::MountTable()) {
    if (mounted.point == "/") {
      root_label = std::move(mounted.label);
    } else if (IsOfferedVolume(mounted.point, mounted.type)) {
      others[mounted.point] = Volume{mounted.point, std::move(mounted.label)};
    }
  }
  std::vector<Volume> volumes = {{"/", root_label}};
  for (auto& [path, volume] : others) volumes.push_back(std::move(volume));
  return volumes;
}

QFuture<bool> AskIsFolder(const std::string& path) {
  QPromise<bool> promise;
  QFuture<bool> answer = promise.future();
  promise.start();
  // Not a thread of Qt's pool, which the program waits for as it ends: a
  // volume that never answers must not keep the program from ending.
  std::thread([promise = std::move(promise), path]() mutable {
    promise.addResult(QFileInfo(QFile::decodeName(path.c_str())).isDir());
    promise.finish();
  }).detach();
  return answer;
}

}  // namespace quorbel
