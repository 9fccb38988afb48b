#include "window/volumes.h"

#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <thread>
#include <utility>

#include "platform/system.h"

namespace quorbel {

std::vector<Volume> OfferedVolumes(const platform::System& system) {
  std::vector<Volume> volumes;
  for (platform::MountedVolume& mounted : system.UserVolumes()) {
    volumes.push_back(
        {std::move(mounted.point), std::move(mounted.label), mounted.kind});
  }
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
