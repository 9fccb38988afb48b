#include "window/dropped.h"

#include <gtest/gtest.h>

#include <QList>
#include <QUrl>
#include <vector>

namespace quorbel {
namespace {

// A file manager's URLs, as the list shows their paths: on Windows as
// Windows writes a path (a drive's, a share's), on Linux as the bytes of the
// path.
TEST(LocalPathsTest, ADropNamesEachFileAsTheSystemWritesItsPath){
    const struct {const char * what;
std::vector<const char*> urls;
QStringList paths;
}  // namespace
kCases[] = {
#ifdef _WIN32
    {"a drive's file", {"file:///C:/frames/m51.fit"}, {"C:\\frames\\m51.fit"}},
    {"a share's file, by its host",
     {"file://nas/frames/m51.fit"},
     {"\\\\nas\\frames\\m51.fit"}},
    {"a Japanese name, in UTF-8",
     {"file:///D:/%E6%98%9F/a%20b.fit"},
     {QString::fromUtf8("D:\\\xe6\x98\x9f\\a b.fit")}},
    {"a folder", {"file:///E:/night"}, {"E:\\night"}},
#else
    {"a file", {"file:///data/m51.fit"}, {"/data/m51.fit"}},
    {"a Japanese name, in UTF-8",
     {"file:///data/%E6%98%9F/a%20b.fit"},
     {QString::fromUtf8("/data/\xe6\x98\x9f/a b.fit")}},
#endif
    {"two files, in order",
#ifdef _WIN32
     {"file:///C:/a.fit", "file:///C:/b.fit"},
     {"C:\\a.fit", "C:\\b.fit"}},
#else
     {"file:///a.fit", "file:///b.fit"},
     {"/a.fit", "/b.fit"}},
#endif
    {"anything but local files", {"https://example.org/a.fit"}, {}},
};
for (const auto& c : kCases) {
  SCOPED_TRACE(c.what);
  QList<QUrl> urls;
  for (const char* url : c.urls) urls << QUrl::fromEncoded(url);
  QMimeData data;
  data.setUrls(urls);
  EXPECT_EQ(LocalPaths(&data), c.paths);
}
EXPECT_TRUE(LocalPaths(nullptr).isEmpty());
}  // namespace quorbel

}  // namespace
}  // namespace quorbel
