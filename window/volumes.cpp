#include "window/volumes.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <map>
#include <string>

namespace quorbel {

std::vector<Volume> OfferedVolumes() {
  std::string root_label;
  std::map<std::string, Volume> others;  // by path, so a remount replaces
  for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
    const std::string path =
        QFile::encodeName(storage.rootPath()).toStdString();
    const std::string label = storage.name().toStdString();
    if (path == "/") {
      root_label = label;
      continue;
    }
    // Single files bound into place (as containers do) are no volumes.
    if (!IsOfferedVolume(path, storage.fileSystemType().toStdString()) ||
        !QFileInfo(storage.rootPath()).isDir()) {
      continue;
    }
    others[path] = Volume{path, label};
  }
  std::vector<Volume> volumes = {{"/", root_label}};
  for (auto& [path, volume] : others) volumes.push_back(std::move(volume));
  return volumes;
}

}  // namespace quorbel
