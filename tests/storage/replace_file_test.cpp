// The crash-safe "replace the file" writer behind every save (settings, export, Qi log, chart
// image, firmware file): what it refuses to replace, and the reason it gives when the disk fails.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "storage/replace_file.h"
#include "support/file_contents.h"
#include "support/file_size_limit.h"

namespace fs = std::filesystem;

namespace {

class ReplaceFile : public ::testing::Test {
protected:
    fs::path path(const char* name) const { return fs::path(_dir.path().toStdString()) / name; }

    // The message of the refusal to write `file`; empty when the write went through.
    static std::string refusal(const fs::path& file, std::string_view content) {
        try {
            replace_file_contents(file, content);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return {};
    }

    QTemporaryDir _dir;
};

}  // namespace

TEST_F(ReplaceFile, ReplacesOnlyARegularFileOrNothing) {
    // Each stand-in is made at `target`; the path written is `target` or a link to it.
    const struct {
        const char* what;
        std::function<bool(const fs::path&)> make;  // false: cannot be made here
        fs::file_type type;
    } cases[] = {
        {"pipe", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, fs::file_type::fifo},
        // The device of /dev/null under another name: what a save over it would destroy is a node.
        {"device node", [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
         fs::file_type::character},
        {"folder", [](const fs::path& p) { return fs::create_directory(p); }, fs::file_type::directory},
    };
    for (const auto& c : cases) {
        for (const bool through_link : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (through_link ? " behind a link" : ""));
            QTemporaryDir dir;
            const fs::path target = fs::path(dir.path().toStdString()) / "target";
            if (!c.make(target)) {
                std::cout << "skipped, cannot make a " << c.what << ": " << std::strerror(errno) << '\n';
                continue;
            }
            fs::path written = target;
            if (through_link) {
                written = target.parent_path() / "settings.json";
                fs::create_symlink(target, written);
            }
            const std::string message = refusal(written, "new contents");
            EXPECT_EQ(message.rfind("Cannot write " + written.string() + ": ", 0), 0u) << message;
            EXPECT_NE(message.find(c.type == fs::file_type::directory ? "folder" : "not a regular file"),
                      std::string::npos)
                << message;
            EXPECT_EQ(fs::symlink_status(target).type(), c.type);
            EXPECT_EQ(fs::symlink_status(written).type(), through_link ? fs::file_type::symlink : c.type);
            EXPECT_EQ(std::distance(fs::directory_iterator(dir.path().toStdString()), {}), through_link ? 2 : 1)
                << "no temporary file left behind";
        }
    }
}

TEST_F(ReplaceFile, WritesAMissingFileAndARegularOneThroughItsLink) {
    EXPECT_EQ(refusal(path("new.csv"), "a,b\n"), "");
    EXPECT_EQ(read_file(path("new.csv")), "a,b\n");

    // A link to a regular file (settings kept elsewhere) is followed: the link stays, the file changes.
    fs::create_symlink(path("new.csv"), path("link.csv"));
    EXPECT_EQ(refusal(path("link.csv"), "c,d\n"), "");
    EXPECT_EQ(read_file(path("new.csv")), "c,d\n");
    EXPECT_TRUE(fs::is_symlink(path("link.csv")));
}

TEST_F(ReplaceFile, AFullDiskNamesItsReasonAndKeepsTheOldFile) {
    ASSERT_EQ(refusal(path("export.csv"), "old rows\n"), "");
    std::string message;
    {
        // Room for part of the new contents: the disk takes a first write and refuses the rest.
        FileSizeLimit full_disk(20000);
        message = refusal(path("export.csv"), std::string(100000, 'x'));
    }
    EXPECT_EQ(message, "Cannot write " + path("export.csv").string() + ": " + std::strerror(EFBIG));
    EXPECT_EQ(read_file(path("export.csv")), "old rows\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(_dir.path().toStdString()), {}), 1) << "no temporary file left";
}
