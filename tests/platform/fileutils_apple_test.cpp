// The platform file utilities: lookups confined to the bundle, the documents folder as the writable
// path, and property lists read and written (broken, deep or oddly encoded ones included).
#include "kiln/platform/ios/FileUtilsApple.h"

#include "host/Folders.h"
#include "tests/support/core/PropertyListFixtures.h"
#include "tests/support/platform/HostBundle.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace kiln;
using kiln::test::binaryArrays;
using kiln::test::BinaryList;
using kiln::test::nestedBinaryArrays;
using kiln::test::nestedXmlArrays;
namespace fs = std::filesystem;

namespace {

class FileUtilsAppleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folders = std::make_unique<test::HostBundle>("kiln-apple");
        root = folders->root();
        bundle = folders->bundle();
        documents = folders->documents();
        files = FileUtils::getInstance();
        ASSERT_NE(dynamic_cast<FileUtilsApple*>(files), nullptr);
    }

    void TearDown() override { folders.reset(); }

    std::unique_ptr<test::HostBundle> folders;
    std::string put(const std::string& path, const std::string& content)
    {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    static std::string slurp(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    std::string root, bundle, documents;
    FileUtils* files = nullptr;
};

TEST_F(FileUtilsAppleTest, LookupsStayInsideTheBundle)
{
    put(bundle + "/ipad/splash.png", "x");
    put(bundle + "/splash.png", "x");
    put(root + "/outside.txt", "secret");
    fs::create_directories(bundle + "/ipad/folder");
    struct Case {
        std::string name;
        std::string found; // "": not found, returned unchanged
    };
    const Case cases[] = {
        {"ipad/splash.png", bundle + "/ipad/splash.png"},
        {"splash.png", bundle + "/splash.png"},
        {"ipad/../splash.png", bundle + "/splash.png"},
        {"./ipad//splash.png", bundle + "/ipad/splash.png"},
        {"../outside.txt", ""},
        {"ipad/../../outside.txt", ""},
        {"ipad/folder", ""},
        {"ipad/", ""},
        {"ipad/missing.png", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(files->fileExists(c.name), !c.found.empty());
        EXPECT_EQ(files->fullPathForFilename(c.name), c.found.empty() ? c.name : c.found);
        EXPECT_EQ(files->getStringFromFile(c.name).empty(), c.found.empty());
    }
    // Absolute paths: the file system's answer, regular files only.
    EXPECT_TRUE(files->fileExists(root + "/outside.txt"));
    EXPECT_FALSE(files->fileExists(root + "/none.txt"));
    EXPECT_FALSE(files->fileExists(bundle + "/ipad/folder"));
    // An absolute search path joins as it is.
    files->setSearchPaths({root});
    EXPECT_EQ(files->fullPathForFilename("outside.txt"), root + "/outside.txt");
}

TEST_F(FileUtilsAppleTest, WritablePathIsTheDocumentsFolderAndExists)
{
    EXPECT_EQ(files->getWritablePath(), documents + "/");
    EXPECT_TRUE(fs::is_directory(documents));
    fs::remove_all(documents);
    EXPECT_EQ(files->getWritablePath(), documents + "/");
    EXPECT_TRUE(fs::is_directory(documents));
}

const char* kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n";

const std::string kSheet = std::string(kHeader) +
                           "<dict>"
                           "<key>offset</key><string>{0,0}</string>"
                           "<key>yes</key><true/><key>no</key><false/>"
                           "<key>answer</key><integer>42</integer>"
                           "<key>negative</key><integer>-32</integer>"
                           "<key>wide</key><integer>1099511627781</integer>"
                           "<key>real</key><real>1.5</real>"
                           "<key>when</key><date>2020-01-01T00:00:00Z</date>"
                           "<key>blob</key><data>AAEC</data>"
                           "<key>frames</key><dict><key>a.png</key><dict><key>rotated</key><true/></dict></dict>"
                           "<key>list</key><array><integer>1</integer><date>2020-01-01T00:00:00Z</date>"
                           "<string>x</string><array/></array>"
                           "</dict></plist>\n";

std::string toBinary(const std::string& xml)
{
    plist_t root = nullptr;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bin, &length);
    std::string out(bin, length);
    plist_to_bin_free(bin);
    plist_free(root);
    return out;
}

TEST_F(FileUtilsAppleTest, PropertyListsReadAsValueTrees)
{
    put(bundle + "/sheet.plist", kSheet);
    put(bundle + "/sheet.bplist", toBinary(kSheet));
    ASSERT_NE(slurp(bundle + "/sheet.bplist").rfind("bplist", 0), std::string::npos);
    for (const char* name : {"sheet.plist", "sheet.bplist"}) {
        SCOPED_TRACE(name);
        ValueMap map = files->getValueMapFromFile(name);
        EXPECT_EQ(map.size(), 9u); // date and data are left out
        EXPECT_EQ(map.count("when") + map.count("blob"), 0u);
        EXPECT_EQ(map["offset"].getType(), Value::Type::STRING);
        EXPECT_EQ(map["offset"].asString(), "{0,0}");
        EXPECT_EQ(map["yes"].getType(), Value::Type::BOOLEAN);
        EXPECT_TRUE(map["yes"].asBool());
        EXPECT_FALSE(map["no"].asBool());
        EXPECT_EQ(map["answer"].getType(), Value::Type::INTEGER);
        EXPECT_EQ(map["answer"].asInt(), 42);
        EXPECT_EQ(map["negative"].asInt(), -32);
        EXPECT_EQ(map["wide"].asInt(), 5); // 2^40 + 5 cut to 32 bits
        EXPECT_EQ(map["real"].getType(), Value::Type::DOUBLE);
        EXPECT_EQ(map["real"].asDouble(), 1.5);
        ASSERT_EQ(map["frames"].getType(), Value::Type::MAP);
        const Value& frame = map["frames"].asValueMap().at("a.png");
        ASSERT_EQ(frame.getType(), Value::Type::MAP);
        EXPECT_TRUE(frame.asValueMap().at("rotated").asBool());
        ASSERT_EQ(map["list"].getType(), Value::Type::VECTOR);
        const ValueVector& list = map["list"].asValueVector();
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(list[0].asInt(), 1);
        EXPECT_EQ(list[1].asString(), "x");
        EXPECT_EQ(list[2].getType(), Value::Type::VECTOR);
    }
}

TEST_F(FileUtilsAppleTest, WrongOrBrokenPropertyListsGiveEmptyContainers)
{
    put(bundle + "/array.plist",
        std::string(kHeader) + "<array><integer>1</integer><string>b</string></array></plist>");
    put(bundle + "/dict.plist", std::string(kHeader) + "<dict><key>k</key><integer>1</integer></dict></plist>");
    put(bundle + "/broken.plist", std::string(kHeader) + "<dict><key>k</key><integer>1</inte");
    put(bundle + "/text.plist", "just text");
    put(bundle + "/truncated.bplist", toBinary(kSheet).substr(0, 40));
    put(bundle + "/dup.plist",
        std::string(kHeader) + "<dict><key>k</key><integer>1</integer><key>k</key><integer>2</integer></dict></plist>");

    EXPECT_TRUE(files->getValueMapFromFile("array.plist").empty());
    EXPECT_EQ(files->getValueVectorFromFile("array.plist").size(), 2u);
    EXPECT_TRUE(files->getValueVectorFromFile("dict.plist").empty());
    EXPECT_EQ(files->getValueMapFromFile("dict.plist").size(), 1u);
    for (const char* name : {"broken.plist", "text.plist", "truncated.bplist", "missing.plist"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(files->getValueMapFromFile(name).empty());
        EXPECT_TRUE(files->getValueVectorFromFile(name).empty());
    }
    ValueMap dup = files->getValueMapFromFile("dup.plist");
    ASSERT_EQ(dup.size(), 1u);
    EXPECT_EQ(dup["k"].asInt(), 2);
}

// A binary property list of one dictionary entry, written by hand: key and value are UTF-16
// strings (big-endian code units), so either may hold a U+0000.
std::string binaryEntry(const std::u16string& key, const std::u16string& value)
{
    std::string out = "bplist00";
    std::vector<size_t> offsets;
    offsets.push_back(out.size());
    out += {'\xD1', '\x01', '\x02'}; // dictionary of one pair: key object 1, value object 2
    for (const std::u16string& text : {key, value}) {
        offsets.push_back(out.size());
        out += static_cast<char>(0x60 | text.size()); // UTF-16 string of fewer than 15 units
        for (char16_t unit : text) {
            out += static_cast<char>(unit >> 8);
            out += static_cast<char>(unit & 0xFF);
        }
    }
    const size_t table = out.size();
    for (size_t offset : offsets)
        out += static_cast<char>(offset);
    std::string trailer(32, '\0');
    trailer[6] = 1;  // offsets of one byte
    trailer[7] = 1;  // object references of one byte
    trailer[15] = 3; // objects
    trailer[31] = static_cast<char>(table);
    return out + trailer;
}

// libplist asserts (and so ends the process) on a key or string whose UTF-16 holds U+0000: such a
// list is refused whole before it reaches the library.
TEST_F(FileUtilsAppleTest, BinaryListsWithANulInAUtf16StringAreRefused)
{
    put(bundle + "/fine.bplist", binaryEntry(u"caf\u00E9", u"\u00E9t\u00E9"));
    put(bundle + "/key.bplist", binaryEntry(std::u16string(u"a\0b", 3), u"x"));
    put(bundle + "/value.bplist", binaryEntry(u"k", std::u16string(u"x\0", 2)));

    ValueMap fine = files->getValueMapFromFile("fine.bplist");
    ASSERT_EQ(fine.size(), 1u);
    EXPECT_EQ(fine["caf\xC3\xA9"].asString(), "\xC3\xA9t\xC3\xA9");
    for (const char* name : {"key.bplist", "value.bplist"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(files->getValueMapFromFile(name).empty());
    }
}

// Arrays in a row from the root, through each one's first element.
int nesting(const ValueVector& root)
{
    int depth = 1;
    for (const ValueVector* v = &root; !v->empty() && v->front().getType() == Value::Type::VECTOR;
         v = &v->front().asValueVector())
        ++depth;
    return depth;
}

// libplist frees a tree (and parses a binary list) by recursion, so a list nested deep enough
// overflows the stack: nesting beyond the bound is refused before libplist sees the bytes. Within
// it, text that only looks like tags (in comments, CDATA, an instruction, the document type) does not
// count, and a shared container counts as deep as it lies where it is referenced.
TEST_F(FileUtilsAppleTest, NestingBeyondTheBoundIsRefusedBeforeParsing)
{
    const int bound = FileUtilsApple::kMaxPlistDepth;
    ASSERT_EQ(bound, 256);
    const std::string deeper = "nested deeper than 256";
    std::string alternating = kHeader;
    for (int i = 0; i <= bound; ++i)
        alternating += i % 2 ? "<array>" : "<dict><key>k</key>";
    for (int i = bound; i >= 0; --i)
        alternating += i % 2 ? "</array>" : "</dict>";
    alternating += "</plist>";
    std::string quotedSlash = kHeader;
    for (int i = 0; i <= bound; ++i)
        quotedSlash += "<array note=\"/>\">";
    for (int i = 0; i <= bound; ++i)
        quotedSlash += "</array>";
    quotedSlash += "</plist>";
    // Looks like tags, is not: a document type whose internal subset quotes "]>", an instruction
    // that quotes "?>", and in the deepest array allowed a comment, a CDATA string and an instruction.
    std::string lookalikes = "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [ <!ENTITY e \"]>\"> <array> ]>\n"
                             "<?note \"?>\" <array> ?>\n<plist version=\"1.0\">";
    for (int i = 0; i < bound; ++i)
        lookalikes += "<array>";
    lookalikes += "<!-- <array><dict> --><string><![CDATA[<array><dict>]]></string><?note <array> ?>";
    for (int i = 0; i < bound; ++i)
        lookalikes += "</array>";
    lookalikes += "</plist>";
    // A chain of 100 arrays met first just under the top, and again under 200 more.
    const std::string sharedDeepLater = binaryArrays(301, [](size_t i) {
        if (i == 0)
            return std::vector<uint64_t>{1, 101};
        if (i == 100 || i == 300)
            return i == 300 ? std::vector<uint64_t>{1} : std::vector<uint64_t>{};
        return std::vector<uint64_t>{i + 1};
    });
    struct Case {
        const char* name;
        std::string bytes;
        int depth;           // arrays read back in a row; 0: refused
        std::string refusal; // the cause given when refused
    };
    const Case cases[] = {
        {"XML at the bound", nestedXmlArrays(bound, "<integer>7</integer>"), bound, ""},
        {"XML one over", nestedXmlArrays(bound + 1), 0, deeper},
        {"XML dictionaries and arrays in turn, one over", alternating, 0, deeper},
        {"XML one over, each tag's quoted \"/>\" not its end", quotedSlash, 0, deeper},
        {"XML 200,000 deep", nestedXmlArrays(200000), 0, deeper},
        {"XML 200,000 opened, never closed",
         std::string(kHeader) +
             [] {
                 std::string open;
                 for (int i = 0; i < 200000; ++i)
                     open += "<array>";
                 return open;
             }(),
         0, deeper},
        {"XML at the bound, tag-like text in comments, CDATA, instructions and the document type", lookalikes, bound,
         ""},
        {"binary at the bound", nestedBinaryArrays(size_t(bound)), bound, ""},
        {"binary one over", nestedBinaryArrays(size_t(bound) + 1), 0, deeper},
        {"binary 1,000,000 deep", nestedBinaryArrays(1000000), 0, deeper},
        {"binary reference cycle", binaryArrays(2, [](size_t i) { return std::vector<uint64_t>{1 - i}; }), 0, deeper},
        {"binary array holding itself", binaryArrays(1, [](size_t) { return std::vector<uint64_t>{0}; }), 0, deeper},
        {"binary shared chain, deeper where met again", sharedDeepLater, 0, deeper},
        {"binary shared container, once more",
         binaryArrays(3,
                      [](size_t i) {
                          return i == 0   ? std::vector<uint64_t>{1, 1}
                                 : i == 1 ? std::vector<uint64_t>{2}
                                          : std::vector<uint64_t>{};
                      }),
         3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Data data;
        data.copy(reinterpret_cast<const unsigned char*>(c.bytes.data()), static_cast<std::int64_t>(c.bytes.size()));
        const char* fault = nullptr;
        const ValueVector vector = valueVectorFromPropertyList(data, &fault);
        put(bundle + "/deep.plist", c.bytes);
        const ValueVector throughFile = files->getValueVectorFromFile("deep.plist");
        if (c.depth == 0) {
            EXPECT_EQ(fault ? fault : "(accepted)", c.refusal);
            EXPECT_TRUE(vector.empty());
            EXPECT_TRUE(throughFile.empty());
            continue;
        }
        EXPECT_EQ(fault, nullptr) << fault;
        EXPECT_EQ(nesting(vector), c.depth);
        EXPECT_EQ(nesting(throughFile), c.depth);
    }
}

// A value tree as text, the keys of each map in order, so that two trees compare whole.
std::string treeText(const Value& value)
{
    switch (value.getType()) {
    case Value::Type::VECTOR: {
        std::string out = "[";
        for (const Value& item : value.asValueVector())
            out += treeText(item) + ",";
        return out + "]";
    }
    case Value::Type::MAP: {
        std::map<std::string, const Value*> sorted;
        for (const auto& [key, item] : value.asValueMap())
            sorted.emplace(key, &item);
        std::string out = "{";
        for (const auto& [key, item] : sorted)
            out += key + "=" + treeText(*item) + ",";
        return out + "}";
    }
    default:
        return std::to_string(int(value.getType())) + ":" + value.asString();
    }
}

// The root of property-list bytes, an array or a dictionary, and the reader's fault.
Value readRoot(const std::string& bytes, const char** fault)
{
    Data data;
    data.copy(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<std::int64_t>(bytes.size()));
    ValueVector vector = valueVectorFromPropertyList(data, fault);
    if (*fault && std::string(*fault) == "a property list whose root is not an array")
        return Value(valueMapFromPropertyList(data, fault));
    return Value(std::move(vector));
}

// libplist builds an object again at every reference to it, and standard writers refer to one
// object wherever equal values stand. A binary list reads as its XML twin, every reference written
// out, while what it builds stays within the bounds on values and on bytes of strings and data; past
// either it is refused before parsing. Only objects reached from the top are looked at.
TEST_F(FileUtilsAppleTest, BinaryListsReadAsTheirReferencesWrittenOutWithinTheBounds)
{
    // A record of ten keys, its keys and values shared too, referenced times over from an array,
    // alone or under a dictionary's key.
    auto sharedRecord = [](size_t times, bool underKey) {
        BinaryList list;
        std::vector<uint64_t> keys, values;
        for (int k = 0; k < 10; ++k) {
            keys.push_back(list.string("key" + std::to_string(k)));
            values.push_back(list.integer(k % 3 * 1000));
        }
        const size_t record = list.dictionary(keys, values);
        size_t top = list.array(std::vector<uint64_t>(times, record));
        if (underKey)
            top = list.dictionary({list.string("r")}, {top});
        return std::make_pair(list.bytes(top), list.xml(top));
    };
    // levels arrays, each holding the next twice: 2^(levels+1) - 1 arrays once written out (the
    // twin only when asked).
    auto doubling = [](size_t levels, bool twin) {
        BinaryList list;
        size_t next = list.array({});
        for (size_t i = 0; i < levels; ++i)
            next = list.array({next, next});
        return std::make_pair(list.bytes(next), twin ? list.xml(next) : std::string());
    };
    // One array holding references to a single object.
    auto referencesTo = [](size_t times, auto&& object) {
        BinaryList list;
        const size_t shared = object(list);
        return list.bytes(list.array(std::vector<uint64_t>(times, shared)));
    };
    auto five = [](BinaryList& list) { return list.integer(5); };
    auto mebibyte = [](BinaryList& list) { return list.string(std::string(size_t(1) << 20, 'm')); };
    // [5], with one more object that nothing references.
    auto withUnreachable = [](auto&& object) {
        BinaryList list;
        const size_t top = list.array({list.integer(5)});
        object(list);
        return list.bytes(top);
    };
    const std::string values = "a property list of more than 2097152 values";
    const std::string bytes = "a property list whose strings and data come to more than 64 MiB";
    ASSERT_EQ(kMaxPropertyListValues, 2097152u);
    ASSERT_EQ(kMaxPropertyListBytes, 64u << 20);

    struct Case {
        const char* name;
        std::string bytes;
        std::string twin;      // XML that reads the same; "" when compared by the fields below
        size_t elements = 0;   // of the root array, when no twin is given
        size_t firstSize = 0;  // of its first element's text, when it is a string
        std::string refusal{}; // the cause given when refused
    };
    const auto [twice, twiceXml] = sharedRecord(2, false);
    const auto [twenty, twentyXml] = sharedRecord(20, true);
    const auto [hundred, hundredXml] = sharedRecord(100, false);
    const auto [thousand, thousandXml] = sharedRecord(1000, false);
    const auto [tenLevels, tenLevelsXml] = doubling(10, true);
    const Case cases[] = {
        {"a record referenced twice", twice, twiceXml},
        {"a record referenced 20 times, under a key", twenty, twentyXml},
        {"a record referenced 100 times", hundred, hundredXml},
        {"a record referenced 1,000 times", thousand, thousandXml},
        {"arrays holding the next twice, 10 levels", tenLevels, tenLevelsXml},
        {"an integer referenced up to the value bound", referencesTo(kMaxPropertyListValues - 1, five), "",
         kMaxPropertyListValues - 1},
        {"an integer referenced one past the value bound", referencesTo(kMaxPropertyListValues, five), "", 0, 0,
         values},
        {"arrays holding the next twice, 40 levels", doubling(40, false).first, "", 0, 0, values},
        {"a 1 MiB string referenced up to the byte bound", referencesTo(64, mebibyte), "", 64, size_t(1) << 20},
        {"a 1 MiB string referenced one past the byte bound", referencesTo(65, mebibyte), "", 0, 0, bytes},
        {"a 1 MiB string referenced 2,000 times", referencesTo(2000, mebibyte), "", 0, 0, bytes},
        {"an unreachable object whose offset lies past the end",
         withUnreachable([](BinaryList& list) { list.misplaced(uint64_t(1) << 40); }), "", 1},
        {"an unreachable UTF-16 string holding U+0000",
         withUnreachable([](BinaryList& list) { list.utf16(std::u16string(u"a\0b", 3)); }), "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* fault = nullptr;
        const Value root = readRoot(c.bytes, &fault);
        if (!c.refusal.empty()) {
            EXPECT_EQ(fault ? fault : "(accepted)", c.refusal);
            continue;
        }
        ASSERT_EQ(fault, nullptr) << fault;
        if (!c.twin.empty()) {
            const char* twinFault = nullptr;
            const Value twin = readRoot(c.twin, &twinFault);
            ASSERT_EQ(twinFault, nullptr) << twinFault;
            EXPECT_EQ(treeText(root), treeText(twin));
            continue;
        }
        ASSERT_EQ(root.getType(), Value::Type::VECTOR);
        const ValueVector& elements = root.asValueVector();
        ASSERT_EQ(elements.size(), c.elements);
        if (c.firstSize)
            EXPECT_EQ(elements.front().asString().size(), c.firstSize);
        else
            EXPECT_EQ(elements.front().asInt(), 5);
    }
}

// Values in a tree read, itself and each map's keys included.
size_t valuesIn(const Value& value)
{
    size_t count = 1;
    if (value.getType() == Value::Type::VECTOR)
        for (const Value& item : value.asValueVector())
            count += valuesIn(item);
    if (value.getType() == Value::Type::MAP)
        for (const auto& entry : value.asValueMap())
            count += 1 + valuesIn(entry.second);
    return count;
}

// An XML list is bounded by the values libplist builds from it, counted as a binary list's are: the
// top and every element under it, each key of a dictionary too, but no <plist>, which builds nothing,
// and nothing past the top's end tag, which libplist never reads. Past the bound the list is refused
// before parsing (the cause is the pre-scan's alone), as soon as the count passes the bound.
TEST_F(FileUtilsAppleTest, XmlListsReadWithinTheValueBoundCountedAsLibplistBuildsThem)
{
    const size_t bound = kMaxPropertyListValues;
    auto times = [](size_t count, const std::string& element) {
        std::string out;
        out.reserve(count * element.size());
        for (size_t i = 0; i < count; ++i)
            out += element;
        return out;
    };
    // Arrays of true making count values, each array of 1,024 values at most (itself included).
    // libplist grows an array a step at a time, and under the address sanitizer each step copies it
    // whole: an array of two million elements would take minutes to read.
    auto arraysOfTrue = [&](size_t count) {
        std::string out;
        for (size_t left = count; left > 0;) {
            const size_t n = std::min<size_t>(left, 1024);
            out += "<array>" + times(n - 1, "<true/>") + "</array>";
            left -= n;
        }
        return out;
    };
    // A dictionary of count keys, each to <true/>.
    auto keys = [](size_t count) {
        std::string out = "<dict>";
        for (size_t i = 0; i < count; ++i)
            out += "<key>" + std::to_string(i) + "</key><true/>";
        return out + "</dict>";
    };
    auto list = [](const std::string& body) { return kHeader + body + "</plist>"; };
    const std::string values = "a property list of more than 2097152 values";

    struct Case {
        const char* name;
        std::string bytes;
        size_t read = 0;       // values in the tree read, when read
        std::string refusal{}; // the cause given when refused
    };
    const Case cases[] = {
        {"arrays of true up to the bound", list("<array>" + arraysOfTrue(bound - 1) + "</array>"), bound},
        {"arrays of true one past the bound", list("<array>" + arraysOfTrue(bound) + "</array>"), 0, values},
        // The top, a dictionary of two keys to true, and arrays of true: the bound exactly.
        {"a dictionary of keys up to the bound", list("<array>" + keys(2) + arraysOfTrue(bound - 6) + "</array>"),
         bound},
        // Under the bound but for the keys.
        {"a dictionary of keys one key past the bound",
         list("<array>" + keys(3) + arraysOfTrue(bound - 6) + "</array>"), 0, values},
        // libplist reads a name up to a NUL in it.
        {"a top array whose name holds a NUL, one past the bound",
         list(std::string("<array\0x>", 9) + arraysOfTrue(bound) + "</array>"), 0, values},
        {"values past the top array's end tag", list("<array><true/></array>" + times(bound, "<true/>")), 2},
        // Written empty, the top stays open: libplist adds what follows to it.
        {"values after a top array written empty", list("<array/>" + times(bound, "<true/>")), 0, values},
        // libplist would refuse it for the arrays never closed, the depth scan for their nesting.
        {"one value past the bound, then 300 arrays opened",
         list("<array>" + times(bound, "<true/>") + times(300, "<array>")), 0, values},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* fault = nullptr;
        const Value root = readRoot(c.bytes, &fault);
        if (!c.refusal.empty()) {
            EXPECT_EQ(fault ? fault : "(accepted)", c.refusal);
            continue;
        }
        ASSERT_EQ(fault, nullptr) << fault;
        EXPECT_EQ(valuesIn(root), c.read);
    }
}

// The deepest array of the list at the bound keeps what it holds.
TEST_F(FileUtilsAppleTest, ValuesInsideTheDeepestArrayAllowedAreRead)
{
    const std::string inner = "<integer>7</integer><!-- <array> --><string><![CDATA[<array><dict>]]></string>";
    put(bundle + "/deep.plist", nestedXmlArrays(FileUtilsApple::kMaxPlistDepth, inner));
    const ValueVector root = files->getValueVectorFromFile("deep.plist");
    const ValueVector* deepest = &root;
    while (!deepest->empty() && deepest->front().getType() == Value::Type::VECTOR)
        deepest = &deepest->front().asValueVector();
    ASSERT_EQ(deepest->size(), 2u);
    EXPECT_EQ((*deepest)[0].asInt(), 7);
    EXPECT_EQ((*deepest)[1].asString(), "<array><dict>");
}

TEST_F(FileUtilsAppleTest, WrittenMapsReadBack)
{
    ValueMap inner{{"x", Value(1)}};
    ValueMap map{
        {"s", Value("text")},
        {"b", Value(true)},
        {"i", Value(-7)},
        {"f", Value(0.25f)},
        {"d", Value(2.5)},
        {"nested", Value(inner)},
        {"list", Value(ValueVector{Value(1), Value("two")})},
        {"none", Value()},
        {"intkeys", Value()},
    };
    map["byte"].reset(Value::Type::BYTE);
    map["intkeys"].reset(Value::Type::INT_KEY_MAP);
    const std::string path = files->getWritablePath() + "out.plist";
    ASSERT_TRUE(files->writeValueMapToFile(map, path));
    EXPECT_EQ(slurp(path).rfind("<?xml", 0), 0u);

    ValueMap back = files->getValueMapFromFile(path);
    EXPECT_EQ(back.size(), 7u);
    EXPECT_EQ(back.count("byte") + back.count("none") + back.count("intkeys"), 0u);
    EXPECT_EQ(back["s"].asString(), "text");
    EXPECT_TRUE(back["b"].asBool());
    EXPECT_EQ(back["i"].asInt(), -7);
    EXPECT_EQ(back["f"].getType(), Value::Type::DOUBLE);
    EXPECT_EQ(back["f"].asDouble(), 0.25);
    EXPECT_EQ(back["d"].asDouble(), 2.5);
    EXPECT_EQ(back["nested"].asValueMap().at("x").asInt(), 1);
    ASSERT_EQ(back["list"].asValueVector().size(), 2u);
    EXPECT_EQ(back["list"].asValueVector()[1].asString(), "two");

    // A second write replaces the file whole and leaves no temporary file behind.
    ASSERT_TRUE(files->writeValueMapToFile(ValueMap{{"only", Value(1)}}, path));
    EXPECT_EQ(files->getValueMapFromFile(path).size(), 1u);
    EXPECT_EQ(std::distance(fs::directory_iterator(documents), fs::directory_iterator()), 1);
}

TEST_F(FileUtilsAppleTest, WritesThatCannotHappenReportFailure)
{
    ValueMap map{{"k", Value(1)}};
    EXPECT_FALSE(files->writeValueMapToFile(map, root + "/no/such/folder/out.plist"));
    EXPECT_FALSE(files->writeValueMapToFile(map, ""));
    fs::create_directories(root + "/occupied");
    put(root + "/occupied/inside", "x");
    EXPECT_FALSE(files->writeValueMapToFile(map, root + "/occupied"));
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 3); // bundle documents occupied
}

} // namespace
