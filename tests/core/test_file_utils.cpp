#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "OWFileUtils.h"
#include "owTypes.h"

namespace fs = std::filesystem;

namespace {

// A private bundle folder under $OW_TEST_TMP, and the content scale restored after each test.
struct FileUtilsTest : ::testing::Test {
    fs::path root;
    float savedScale = owContentScaleFactor;

    void SetUp() override {
        const char* tmp = std::getenv("OW_TEST_TMP");
        root = fs::path(tmp && *tmp ? tmp : "/tmp") / ("file-utils-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "sheets");
        for (const char* f : {"sheet.png", "sheet-hd.png", "solo.png", "tex.pvr.owz", "tex-hd.pvr.owz", "a-hd.png",
                              "raw.gz", "raw-hd.gz", "sheets/ui.plist", "sheets/ui-hd.plist", "empty.bin"})
            write(f, f == std::string("empty.bin") ? "" : "x");
        OWFileUtils::setResourceRoot(root.string());
    }
    void TearDown() override {
        owContentScaleFactor = savedScale;
        OWFileUtils::setResourceRoot("");
        fs::remove_all(root);
    }
    void write(const std::string& name, const std::string& content) {
        std::ofstream(root / name, std::ios::binary) << content;
    }
    std::string full(const std::string& name) const { return (root / name).string(); }
};

TEST_F(FileUtilsTest, HDLookupOnlyOnDoubleDensityScreens) {
    struct Case { float scale; std::string in, want; } cases[] = {
        {1, "sheet.png", full("sheet.png")},
        {2, "sheet.png", full("sheet-hd.png")},
        {2, "solo.png", full("solo.png")},              // no -hd variant: the plain file
        {2, "a-hd.png", full("a-hd.png")},              // already -hd
        {2, "tex.pvr.owz", full("tex-hd.pvr.owz")},     // the inner extension moves too
        {2, "raw.gz", full("raw-hd.gz")},               // no inner extension: not "raw-hd..gz"
        {2, "sheets/ui.plist", full("sheets/ui-hd.plist")},
        {2, "missing.png", "missing.png"},              // not in the bundle: kept as given
        {2, full("sheet.png"), full("sheet-hd.png")},   // absolute paths are kept, then looked up
        {1, "", ""},
    };
    for (const auto& c : cases) {
        owContentScaleFactor = c.scale;
        EXPECT_EQ(OWFileUtils::fullPathFromRelativePath(c.in), c.want) << c.in << " at scale " << c.scale;
    }
}

TEST_F(FileUtilsTest, HDSuffixRemovalIsTheInverseAtScale2) {
    owContentScaleFactor = 2;
    std::string hd = OWFileUtils::fullPathFromRelativePath("sheet.png");
    EXPECT_EQ(owPathWithoutHDSuffix(hd), full("sheet.png"));
    struct Case { std::string in, want; } cases[] = {
        {"dir-hd/x-hd-hd.png", "dir-hd/x.png"},  // only the last component changes, every -hd goes
        {"dir-hd/plain.png", "dir-hd/plain.png"},
        {"top-hd.png", "top.png"},
    };
    for (const auto& c : cases) EXPECT_EQ(owPathWithoutHDSuffix(c.in), c.want);
    owContentScaleFactor = 1;
    EXPECT_EQ(owPathWithoutHDSuffix(hd), hd);
}

TEST_F(FileUtilsTest, DefaultRootComesFromTheEnvironment) {
    OWFileUtils::setResourceRoot("");
    const char* env = std::getenv("OW_RESOURCE_ROOT");
    ASSERT_TRUE(env);
    EXPECT_EQ(OWFileUtils::resourceRoot(), env);
    OWFileUtils::setResourceRoot(root.string() + "/");
    EXPECT_EQ(OWFileUtils::resourceRoot(), root.string());
}

TEST_F(FileUtilsTest, ReadWholeFile) {
    write("data.bin", std::string("\x01\x02\x00\x03", 4));
    unsigned char* buf = reinterpret_cast<unsigned char*>(1);
    ASSERT_EQ(owReadWholeFile(full("data.bin").c_str(), &buf), 4);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(buf[2], 0);
    EXPECT_EQ(buf[3], 3);
    std::free(buf);

    buf = nullptr;
    EXPECT_EQ(owReadWholeFile(full("empty.bin").c_str(), &buf), 0);
    EXPECT_NE(buf, nullptr);  // a buffer the caller can free like any other
    std::free(buf);
}

TEST_F(FileUtilsTest, ReadWholeFileFailuresAnswerMinusOneAndNull) {
    // Larger than the limit: a sparse file costs no disk.
    fs::path big = root / "big.bin";
    { std::ofstream(big).put('x'); }
    fs::resize_file(big, static_cast<uintmax_t>(kOWMaxWholeFileSize) + 1);
    fs::path fifo = root / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::path locked = root / "locked.bin";
    write("locked.bin", "secret");
    fs::permissions(locked, fs::perms::none);
    bool canStillRead = ::access(locked.c_str(), R_OK) == 0;  // e.g. running as root

    std::vector<std::string> paths = {full("nope.bin"), big.string(), root.string(), "/sys/devices/system/cpu/online"};
    if (!canStillRead) paths.push_back(locked.string());
    // A FIFO cannot be sized. Opening it for reading waits for a writer, so the
    // test holds a writer end open meanwhile.
    int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    paths.push_back(fifo.string());
    for (const auto& p : paths) {
        unsigned char* buf = reinterpret_cast<unsigned char*>(1);
        if (p.rfind("/sys/", 0) == 0 && ::access(p.c_str(), R_OK) != 0) continue;
        EXPECT_EQ(owReadWholeFile(p.c_str(), &buf), -1) << p;
        EXPECT_EQ(buf, nullptr) << p;
    }
    ::close(writer);
    unsigned char* buf = nullptr;
    EXPECT_EQ(owReadWholeFile(nullptr, &buf), -1);
    EXPECT_EQ(owReadWholeFile(full("data.bin").c_str(), nullptr), -1);
}

}  // namespace
