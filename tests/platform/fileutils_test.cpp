// The file utilities' lookup: search paths then resolution directories, the hit cache and aliases,
// whole-file reads, non-regular files, and members of zip files.
#include "kiln/core/FileUtils.h"

#include "host/Folders.h"
#include "tests/support/platform/HostBundle.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace kiln;
namespace fs = std::filesystem;

namespace {

// A temporary bundle (and documents folder) for the program's file utilities, with search paths
// as the game sets them: ipad/ then the bundle root.
class FileUtilsTest : public ::testing::Test {
protected:
    // Each case gets a fresh bundle, then sets the search paths to {"ipad"}, which the class
    // stores as {"ipad/", ""}. So ipad/ is tried before the bundle root. The FileUtils singleton
    // is shared across cases, and this call also empties its hit cache, as
    // ChangingTheListsOrAliasesEmptiesTheCache shows.
    void SetUp() override
    {
        folders = std::make_unique<test::HostBundle>("kiln-files");
        root = folders->root();
        bundle = folders->bundle();
        files = FileUtils::getInstance();
        // ASSERT stops the case here, before any test body can use a null pointer.
        ASSERT_NE(files, nullptr);
        files->setSearchPaths({"ipad"});
    }

    // Only the bundle helper is released. The singleton outlives the case, so its lists and
    // aliases stay until a later case sets them again.
    void TearDown() override { folders.reset(); }

    std::unique_ptr<test::HostBundle> folders;
    // Writes a file under the bundle (or at an absolute path), creating its folders.
    std::string put(const std::string& name, const std::string& content)
    {
        // A leading '/' means an absolute path, used as is. Any other name goes under the bundle,
        // so put("ipad/a.png", ...) writes bundle + "/ipad/a.png".
        std::string path = name[0] == '/' ? name : bundle + "/" + name;
        // Creates the parent folders so that nested names such as "ipad/audio/hd/tap.mp3" can be
        // written in one call.
        fs::create_directories(fs::path(path).parent_path());
        // Binary mode writes embedded NULs and all 256 byte values unchanged. The temporary stream
        // closes at the end of this statement, so the file is complete before the caller reads it.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    std::string root;
    std::string bundle;
    // Not owned by the fixture: it is the process-wide instance from getInstance.
    FileUtils* files = nullptr;
};

TEST_F(FileUtilsTest, SearchPathsThenResolutionDirectoriesInOrder)
{
    // Each case lists the files that exist, the name asked for, and where the lookup should land.
    struct Case {
        std::vector<std::string> present;
        const char* name;
        const char* found; // relative to the bundle; null: returned unchanged
    };
    // Order is search path first, then resolution directory inside the name's own folder. The
    // third case finds ipad/splash.png over the root copy. The last builds "ipad/" + "audio/" +
    // "hd/" + "tap.mp3" before trying "ipad/audio/tap.mp3".
    const Case cases[] = {
        {{"splash.png"}, "splash.png", "splash.png"},
        {{"ipad/splash.png"}, "splash.png", "ipad/splash.png"},
        {{"splash.png", "ipad/splash.png"}, "splash.png", "ipad/splash.png"},
        {{}, "splash.png", nullptr},
        {{"ipad/audio/tap.mp3"}, "audio/tap.mp3", "ipad/audio/tap.mp3"},
        {{"ipad/audio/hd/tap.mp3", "ipad/audio/tap.mp3"}, "audio/tap.mp3", "ipad/audio/hd/tap.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears every file from the previous case; put recreates the folders it needs.
        fs::remove_all(bundle);
        for (const std::string& name : c.present)
            put(name, "x");
        // Set on every pass because this call also empties the cache. Without it, a hit from an
        // earlier case, whose file was just removed, would be returned again.
        files->setResolutionDirectories({"hd"});
        // A miss returns the name exactly as given, not a path under the bundle.
        std::string expected = c.found ? bundle + "/" + c.found : c.name;
        EXPECT_EQ(files->fullPathForFilename(c.name), expected);
        EXPECT_EQ(files->fileExists(c.name), c.found != nullptr);
        if (!c.found) {
            // A miss is not cached: the file is found once it appears.
            put(c.name, "x");
            EXPECT_EQ(files->fullPathForFilename(c.name), bundle + "/" + c.name);
        }
    }
}

TEST_F(FileUtilsTest, HitsAreCachedUntilPurged)
{
    std::string path = put("ipad/a.png", "x");
    ASSERT_EQ(files->fullPathForFilename("a.png"), path);
    // The file is deleted after the hit, so only the cache can still produce the path.
    fs::remove(path);
    EXPECT_EQ(files->fullPathForFilename("a.png"), path);
    // fileExists answers from the cached hit, even though the file is gone from disk.
    EXPECT_TRUE(files->fileExists("a.png"));
    files->purgeCachedEntries();
    // With the cache emptied, the lookup misses and falls back to the bare name.
    EXPECT_EQ(files->fullPathForFilename("a.png"), "a.png");
    EXPECT_FALSE(files->fileExists("a.png"));

    // Absolute names pass unchanged and unchecked.
    EXPECT_EQ(files->fullPathForFilename("/tmp/no/such/a.png"), "/tmp/no/such/a.png");
    // An empty name comes back empty.
    EXPECT_EQ(files->fullPathForFilename(""), "");
}

TEST_F(FileUtilsTest, AliasesApplyButHitsAreCachedUnderTheNameAskedFor)
{
    std::string path = put("ipad/new.png", "x");
    // Maps the name "old.png" to "new.png" before any lookup.
    ValueMap aliases{{"old.png", Value("new.png")}};
    files->setFilenameLookup(aliases);
    EXPECT_EQ(files->fullPathForFilename("old.png"), path);
    // After removal, the cached result under "old.png" survives. "new.png" was never asked for
    // directly, so it misses, which shows the hit was stored under the alias's key.
    fs::remove(path);
    EXPECT_EQ(files->fullPathForFilename("old.png"), path);
    EXPECT_EQ(files->fullPathForFilename("new.png"), "new.png");
    // The alias is applied, then the relative file's last component is replaced: "sheets/x.plist"
    // with "new.png" gives "sheets/new.png".
    EXPECT_EQ(files->fullPathFromRelativeFile("old.png", "sheets/x.plist"), "sheets/new.png");
    EXPECT_EQ(files->fullPathFromRelativeFile("a.png", "sheets/x.plist"), "sheets/a.png");
    // A relative file with no folder leaves just the name.
    EXPECT_EQ(files->fullPathFromRelativeFile("a.png", "x.plist"), "a.png");
}

TEST_F(FileUtilsTest, PathListsAreNormalised)
{
    // A trailing slash is added to "a". Because "" is already present, no second root entry is
    // appended.
    files->setSearchPaths({"", "a"});
    EXPECT_EQ(files->getSearchPaths(), (std::vector<std::string>{"", "a/"}));
    files->setSearchPaths({"ipad"});
    // When the root is absent it is appended last, giving {"ipad/", ""}.
    EXPECT_EQ(files->getSearchPaths(), (std::vector<std::string>{"ipad/", ""}));
    files->setSearchPaths({"/abs", "b/"});
    // Absolute entries keep their leading slash, and "b/" is not given a second slash.
    EXPECT_EQ(files->getSearchPaths(), (std::vector<std::string>{"/abs/", "b/", ""}));

    files->setResolutionDirectories({"hd"});
    EXPECT_EQ(files->getResolutionDirectories(), (std::vector<std::string>{"hd/", ""}));
    files->setResolutionDirectories({"", "hd/"});
    // An existing "" stays where the caller put it, here first.
    EXPECT_EQ(files->getResolutionDirectories(), (std::vector<std::string>{"", "hd/"}));
    // true puts "sd/" at the front; the default adds "xl/" at the end.
    files->addResolutionDirectory("sd", true);
    files->addResolutionDirectory("xl");
    EXPECT_EQ(files->getResolutionDirectories(), (std::vector<std::string>{"sd/", "", "hd/", "xl/"}));
}

TEST_F(FileUtilsTest, ChangingTheListsOrAliasesEmptiesTheCache)
{
    // The file sits at the bundle root and is found through the "" search path.
    std::string path = put("a.png", "x");
    using Change = void (*)(FileUtils*);
    // Even setting the same search list as SetUp, or an empty resolution list, must empty the
    // cache.
    const Change changes[] = {
        [](FileUtils* f) { f->setSearchPaths({"ipad"}); },
        [](FileUtils* f) { f->setResolutionDirectories({}); },
        [](FileUtils* f) { f->setFilenameLookup(ValueMap()); },
        [](FileUtils* f) { f->purgeCachedEntries(); },
    };
    for (Change change : changes) {
        // Rewrites the file that the previous pass removed, so the next lookup is a fresh hit.
        put("a.png", "x");
        ASSERT_EQ(files->fullPathForFilename("a.png"), path);
        fs::remove(path);
        change(files);
        // If the change left the cache alone, the deleted file's path would come back instead of
        // the bare name.
        EXPECT_EQ(files->fullPathForFilename("a.png"), "a.png");
    }
}

TEST_F(FileUtilsTest, WholeFileReads)
{
    put("ipad/empty.txt", "");
    // Five bytes with a NUL in the middle. The string read stops at the NUL ("ab"); the data read
    // keeps all 5.
    put("ipad/text.txt", std::string("ab\0cd", 5));
    std::string binary;
    // Every byte value 0 to 255, so any text-mode translation or sign problem would change the
    // data.
    for (int i = 0; i < 256; ++i)
        binary += static_cast<char>(i);
    put("ipad/binary.bin", binary);

    // An empty file yields null Data and an empty string, the same results as a missing file.
    EXPECT_TRUE(files->getDataFromFile("empty.txt").isNull());
    EXPECT_EQ(files->getStringFromFile("empty.txt"), "");

    EXPECT_EQ(files->getStringFromFile("text.txt"), "ab");
    Data text = files->getDataFromFile("text.txt");
    ASSERT_EQ(text.getSize(), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text.getBytes()), 5), std::string("ab\0cd", 5));

    Data data = files->getDataFromFile("binary.bin");
    ASSERT_EQ(data.getSize(), 256);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data.getBytes()), 256), binary);

    EXPECT_TRUE(files->getDataFromFile("missing.bin").isNull());
    EXPECT_EQ(files->getStringFromFile("missing.bin"), "");
    EXPECT_TRUE(files->getDataFromFile("").isNull());
}

TEST_F(FileUtilsTest, NonRegularFilesFailCleanly)
{
    fs::create_directories(bundle + "/ipad/folder");
    std::string fifo = bundle + "/ipad/pipe";
    // A FIFO with no writer: opening it for reading the usual way would wait for a writer that
    // never comes.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    // Neither an empty name, a directory nor a FIFO counts as an existing file.
    EXPECT_FALSE(files->fileExists(""));
    EXPECT_FALSE(files->fileExists("folder"));
    EXPECT_FALSE(files->fileExists("pipe"));
    // A directory is not a hit, so the name comes back unchanged.
    EXPECT_EQ(files->fullPathForFilename("folder"), "folder");
    // A read is handed what stands in the file's place by its full path, so that it names it.
    EXPECT_EQ(files->fullPathForReading("folder"), bundle + "/ipad/folder");
    EXPECT_EQ(files->fullPathForReading("pipe"), fifo);
    // When nothing at all stands at the name, the bare name is returned.
    EXPECT_EQ(files->fullPathForReading("absent"), "absent");
    // Absolute paths reach the reads unchecked: the reads refuse them without blocking.
    for (const std::string& path : {bundle + "/ipad/folder", fifo}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(files->getDataFromFile(path).isNull());
        EXPECT_EQ(files->getStringFromFile(path), "");
        // Preset to -1 so the expectation proves that a failed read writes 0.
        std::int64_t size = -1;
        EXPECT_EQ(files->getFileBytes(path, "rb", &size), nullptr);
        EXPECT_EQ(size, 0);
        EXPECT_FALSE(files->fileExists(path));
    }
}

TEST_F(FileUtilsTest, AMissIsNotReadFromTheWorkingDirectory)
{
    // Written at the temporary root, outside the bundle and its search paths.
    put(root + "/stray.txt", "not a resource");
    // The working directory is the process's: it goes back before the folder is removed, so the
    // cases run after this one in the same process keep theirs.
    const fs::path previous = fs::current_path();
    // From inside root, a plain relative open of "stray.txt" would find the stray file.
    ASSERT_EQ(chdir(root.c_str()), 0);
    const std::string text = files->getStringFromFile("stray.txt");
    const bool isNull = files->getDataFromFile("stray.txt").isNull();
    // Both results were saved before this point, so they are checked only after the directory is
    // back.
    ASSERT_EQ(chdir(previous.c_str()), 0);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(isNull);
}

TEST_F(FileUtilsTest, GetFileBytesOnlyReads)
{
    std::string path = put("ipad/keep.txt", "keep");
    std::int64_t size = -1;
    // Mode "rb" reads. The caller owns the returned buffer and releases it with free.
    unsigned char* bytes = files->getFileBytes("keep.txt", "rb", &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(size)), "keep");
    free(bytes);
    // Every writing or updating mode is refused with null and size 0. Modes such as "w" would
    // truncate the file, which the read on the next lines rules out.
    for (const char* mode : {"w", "wb", "a", "r+", "w+"}) {
        SCOPED_TRACE(mode);
        size = -1;
        EXPECT_EQ(files->getFileBytes("keep.txt", mode, &size), nullptr);
        EXPECT_EQ(size, 0);
    }
    EXPECT_EQ(files->getStringFromFile(path), "keep");
    // A null mode is refused as well.
    EXPECT_EQ(files->getFileBytes("keep.txt", nullptr, &size), nullptr);
}

// --- Zip members ---

struct ZipMember {
    std::string name;
    std::string data;
    // When set, the member is stored as raw deflate data (method 8); otherwise its bytes are
    // stored as is (method 0).
    bool deflate = false;
    uint32_t claimExtra = 0; // added to the uncompressed size the headers claim
    // Flips the checksum's low bit, so the stored CRC no longer matches the data.
    bool breakCrc = false;
    int method = -1; // the compression method the headers name, when not the one used
};

void put16(std::string& out, uint32_t v)
{
    // Little-endian: put16(s, 0x0403) appends 0x03 then 0x04.
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, uint32_t v)
{
    // Low half first, so the signature 0x04034b50 is written as bytes 50 4b 03 04.
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

std::string rawDeflate(const std::string& data)
{
    z_stream z{};
    // Negative window bits give raw deflate with no zlib header or trailer, which is the form zip
    // method 8 stores.
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound sizes the buffer so that one Z_FINISH call completes; the buffer is then cut to
    // total_out.
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A zip archive written by hand, so that headers can lie about sizes and checksums.
std::string makeZip(const std::vector<ZipMember>& members)
{
    // out collects local headers and data; central collects the directory entries that are
    // appended after all the data.
    std::string out, central;
    for (const ZipMember& m : members) {
        const std::string stored = m.deflate ? rawDeflate(m.data) : m.data;
        // The CRC is computed over the uncompressed bytes, as the zip format requires.
        uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), static_cast<uInt>(m.data.size())));
        if (m.breakCrc)
            crc ^= 1;
        // Where this member's local header begins; the central entry records it.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        // The claimed uncompressed size. For "12345" with claimExtra 10, the headers claim 15
        // bytes where only 5 exist.
        const uint32_t size = static_cast<uint32_t>(m.data.size()) + m.claimExtra;
        // These fields are shared by the local and central headers: version 20, flags 0, method,
        // zero time and date, CRC, real stored size, claimed size, name length and no extra field.
        auto common = [&](std::string& s) {
            put16(s, 20);
            put16(s, 0);
            // An explicit method overrides the one used, so stored bytes can be labelled bzip2
            // (12) or LZMA (14).
            put16(s, m.method >= 0 ? m.method : m.deflate ? 8 : 0);
            put32(s, 0);
            put32(s, crc);
            put32(s, static_cast<uint32_t>(stored.size()));
            put32(s, size);
            put16(s, static_cast<uint16_t>(m.name.size()));
            put16(s, 0);
        };
        put32(out, 0x04034b50);
        common(out);
        // With flags 0 there is no data descriptor: the name and then the stored bytes follow the
        // 30-byte local header directly.
        out += m.name + stored;
        // The central entry adds "version made by" before the shared fields. After them come
        // comment length, disk number, internal and external attributes, and the local header's
        // offset.
        put32(central, 0x02014b50);
        put16(central, 20);
        common(central);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central += m.name;
    }
    // End-of-directory record: signature, two 16-bit disk numbers written as one zero 32-bit
    // value, entry counts for this disk and in total, directory size and offset, and no comment.
    const uint32_t centralOffset = static_cast<uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put32(out, 0);
    put16(out, static_cast<uint16_t>(members.size()));
    put16(out, static_cast<uint16_t>(members.size()));
    put32(out, static_cast<uint32_t>(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

TEST_F(FileUtilsTest, ZipMembers)
{
    const std::string text = "The quick brown fox jumps over the lazy dog. The quick brown fox again.";
    // The archive lies outside the bundle and is opened by absolute path. The positional fields
    // after the data are deflate, claimExtra, breakCrc and method.
    std::string zip = put(root + "/pack.zip", makeZip({
                                                  {"good.txt", "hello zip"},
                                                  {"dir/deflated.txt", text, true},
                                                  {"empty.txt", ""},
                                                  {"short.bin", "12345", false, 10},
                                                  {"short_deflated.bin", text, true, 100},
                                                  {"crc.bin", "checksum me", false, 0, true},
                                                  {"crc_deflated.bin", text, true, 0, true},
                                                  // bzip2 (12) and LZMA (14), which are not read:
                                                  // their bytes must not pass for the content.
                                                  {"bzip2.bin", "BZh9 stored as is", false, 0, true, 12},
                                                  {"bzip2_crc_good.bin", "BZh9 stored as is", false, 0, false, 12},
                                                  {"lzma.bin", "LZMA stored as is", false, 0, false, 14},
                                              }));
    struct Case {
        const char* member;
        const char* expected; // null: the read fails
    };
    // Member names match case-sensitively. An empty member reads as a failure, like an empty file.
    // The size, checksum and method cases must all fail, including bzip2_crc_good.bin, whose
    // checksum is right.
    const Case cases[] = {
        {"good.txt", "hello zip"},
        {"dir/deflated.txt", text.c_str()},
        {"GOOD.txt", nullptr},
        {"missing.txt", nullptr},
        {"", nullptr},
        {"empty.txt", nullptr},
        {"short.bin", nullptr},
        {"short_deflated.bin", nullptr},
        {"crc.bin", nullptr},
        {"crc_deflated.bin", nullptr},
        {"bzip2.bin", nullptr},
        {"bzip2_crc_good.bin", nullptr},
        {"lzma.bin", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        std::int64_t size = -1;
        // size starts at -1, so a failure must write 0 to it.
        unsigned char* bytes = files->getFileDataFromZip(zip, c.member, &size);
        if (!c.expected) {
            EXPECT_EQ(bytes, nullptr);
            EXPECT_EQ(size, 0);
            // free(nullptr) does nothing. It also releases the buffer if a failing case returned
            // one anyway, so a failed expectation does not leak.
            free(bytes);
            continue;
        }
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(size)), c.expected);
        free(bytes);
    }

    // Archives that are not there, not files, or cut short. The FIFO has no writer: an archive opened
    // as stdio opens it would never return.
    std::string cut = put(root + "/cut.zip", makeZip({{"good.txt", "hello zip"}}).substr(0, 40));
    fs::create_directories(root + "/folder.zip");
    ASSERT_EQ(mkfifo((root + "/pipe.zip").c_str(), 0600), 0);
    // The cut archive keeps 40 bytes: the 30-byte header, the 8-byte name and "he". It has no
    // central directory or end record. The empty path, the missing file, the directory and the
    // FIFO must all fail without blocking.
    for (const std::string& archive :
         {std::string(), root + "/none.zip", root + "/folder.zip", root + "/pipe.zip", cut}) {
        SCOPED_TRACE(archive);
        std::int64_t size = -1;
        EXPECT_EQ(files->getFileDataFromZip(archive, "good.txt", &size), nullptr);
        EXPECT_EQ(size, 0);
    }
}

// --- Alias files ---

std::string aliasPlist(const std::string& metadata, const std::string& filenames)
{
    // Puts the metadata and filenames entries side by side in one top-level dictionary.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + metadata + filenames +
           "</dict></plist>\n";
}

TEST_F(FileUtilsTest, AliasFilesOfVersionOneOnly)
{
    const std::string names = "<key>filenames</key><dict><key>a.png</key><string>b.png</string></dict>";
    const std::string version1 = "<key>metadata</key><dict><key>version</key><integer>1</integer></dict>";
    struct Case {
        const char* label;
        std::string content;
        bool applied;
    };
    // Only version 1 applies, whether it is written as an integer or as the string "1". Any other
    // version, a missing version, or entries of the wrong type leave the lookup empty.
    const Case cases[] = {
        {"version 1", aliasPlist(version1, names), true},
        {"version as text", aliasPlist("<key>metadata</key><dict><key>version</key><string>1</string></dict>", names),
         true},
        {"version 2", aliasPlist("<key>metadata</key><dict><key>version</key><integer>2</integer></dict>", names),
         false},
        {"no metadata", aliasPlist("", names), false},
        {"no version", aliasPlist("<key>metadata</key><dict/>", names), false},
        {"metadata not a dictionary", aliasPlist("<key>metadata</key><integer>1</integer>", names), false},
        {"filenames not a dictionary", aliasPlist(version1, "<key>filenames</key><array/>"), false},
        {"not a property list", "garbage", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears the aliases left by the previous case, so a case that should not apply cannot
        // pass on an earlier case's mapping.
        files->setFilenameLookup(ValueMap());
        // Each case overwrites the same file, which the load finds through the ipad/ search path.
        put("ipad/aliases.plist", c.content);
        files->loadFilenameLookupFromFile("aliases.plist");
        // With an empty relative file, the result is the aliased name alone, which shows whether
        // the mapping took effect.
        EXPECT_EQ(files->fullPathFromRelativeFile("a.png", ""), c.applied ? "b.png" : "a.png");
    }
    files->setFilenameLookup(ValueMap());
    // A missing alias file leaves the lookup empty.
    files->loadFilenameLookupFromFile("missing.plist");
    EXPECT_EQ(files->fullPathFromRelativeFile("a.png", ""), "a.png");
}

} // namespace
