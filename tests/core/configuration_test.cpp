// The configuration store: the keys a fresh instance holds, defaults that are not stored, a clean
// start after destroyInstance, and the GL capabilities read from the driver's extension string.
#include "kiln/core/Configuration.h"

#include "tests/support/core/GLTestContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>

using namespace kiln;

namespace {

// The keys of a getInfo dump: one "\t<key>: <value>" line per entry.
std::set<std::string> infoKeys(const std::string& info)
{
    std::set<std::string> keys;
    std::istringstream lines(info);
    // Each line that starts with a tab gives the text between the tab and the first ": ". For
    // example, "\tkiln.version: kiln 3.2" gives "kiln.version". A tabbed line with no ": " keeps
    // everything after the tab, because npos - 1 takes the rest of the line. Untabbed lines are
    // skipped, and the set drops repeated keys.
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 1 && line[0] == '\t')
            keys.insert(line.substr(1, line.find(": ") - 1));
    return keys;
}

// Each test destroys the singleton, so the next getInstance builds a fresh store with no flags or
// keys left from earlier.
class ConfigurationTest : public ::testing::Test {
protected:
    void TearDown() override { Configuration::destroyInstance(); }
};

TEST_F(ConfigurationTest, FreshInstanceHoldsOnlyTheBuildKeys)
{
    Configuration* config = Configuration::getInstance();
    // The dump is compared as a set, so the order in which getInfo prints the keys does not
    // matter. Any extra stored key makes this fail.
    EXPECT_EQ(infoKeys(config->getInfo()),
              (std::set<std::string>{"kiln.version", "kiln.compiled_with_profiler", "kiln.compiled_with_gl_state_cache",
                                     "kiln.build_type"}));
    EXPECT_EQ(config->getValue("kiln.version").asString(), "kiln 3.2");
    EXPECT_EQ(config->getValue("kiln.build_type").asString(), "RELEASE");
    EXPECT_FALSE(config->getValue("kiln.compiled_with_profiler").asBool());
    EXPECT_TRUE(config->getValue("kiln.compiled_with_gl_state_cache").asBool());

    // Before any GL query the texture limit is 0 and every support flag is false.
    EXPECT_EQ(config->getMaxTextureSize(), 0);
    EXPECT_FALSE(config->supportsNPOT() || config->supportsPVRTC() || config->supportsS3TC() ||
                 config->supportsATITC() || config->supportsBGRA8888() || config->supportsVAO() ||
                 config->supportsDiscardFramebuffer() || config->supportsETC());
}

TEST_F(ConfigurationTest, GetValueFallsBackToTheDefaultWithoutStoringIt)
{
    Configuration* config = Configuration::getInstance();
    // Bound to a reference: the result must outlive the temporary default (ASan sees a dangling one).
    const Value& fps = config->getValue("kiln.fps", Value(60));
    EXPECT_EQ(fps.getType(), Value::Type::INTEGER);
    EXPECT_EQ(fps.asInt(), 60);
    // Without a default, the same key reads as null. The fallback is returned but never written
    // into the store, and getInfo does not list it.
    EXPECT_TRUE(config->getValue("kiln.fps").isNull());
    EXPECT_EQ(infoKeys(config->getInfo()).count("kiln.fps"), 0u);
}

TEST_F(ConfigurationTest, DestroyInstanceStartsClean)
{
    // The S3TC flag is set through parsing alone. The fresh instance after destroyInstance must
    // have neither the flag nor any key beyond the four build keys.
    Configuration::getInstance()->parseGLExtensions("GL_EXT_texture_compression_s3tc");
    ASSERT_TRUE(Configuration::getInstance()->supportsS3TC());
    Configuration::destroyInstance();
    Configuration* fresh = Configuration::getInstance();
    EXPECT_FALSE(fresh->supportsS3TC());
    EXPECT_EQ(infoKeys(fresh->getInfo()).size(), 4u);
}

TEST_F(ConfigurationTest, ExtensionFlagsComeFromSubstrings)
{
    struct Case {
        const char* extensions;
        bool etc1, s3tc, atitc, pvrtc, bgra, discard, vao;
    };
    // Each row holds the extension string and the flags expected from it. Extensions are found by
    // substring, so GL_ARB_ and GL_OES_ vertex array names both turn on VAO.
    const Case cases[] = {
        {nullptr, false, false, false, false, false, false, false},
        {"", false, false, false, false, false, false, false},
        {"GL_OES_vertex_array_object", false, false, false, false, false, false, true},
        {"GL_ARB_vertex_array_object GL_EXT_discard_framebuffer", false, false, false, false, false, true, true},
        {"GL_OES_compressed_ETC1_RGB8_texture", true, false, false, false, false, false, false},
        {"GL_EXT_texture_compression_s3tc GL_AMD_compressed_ATC_texture", false, true, true, false, false, false,
         false},
        {"GL_IMG_texture_compression_pvrtc", false, false, false, true, false, false, false},
        // The search text has three 8s, so the IMG name matches and Mesa's EXT name does not.
        {"GL_IMG_texture_format_BGRA8888", false, false, false, false, true, false, false},
        {"GL_EXT_texture_format_BGRA8888", false, false, false, false, false, false, false},
    };
    // One instance serves every row, so each parse must reset the flags the previous row set. For
    // example, the ETC1 row comes right after the VAO and discard row and still expects both of
    // those false.
    Configuration* config = Configuration::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extensions ? c.extensions : "(null)");
        // A null string is accepted and reads the same as an empty one.
        config->parseGLExtensions(c.extensions);
        EXPECT_EQ(config->getValue("gl.supports_ETC1").asBool(), c.etc1);
        // supportsETC stays false even when the gl.supports_ETC1 key is stored true.
        EXPECT_FALSE(config->supportsETC());
        EXPECT_EQ(config->supportsS3TC(), c.s3tc);
        EXPECT_EQ(config->getValue("gl.supports_S3TC").asBool(), c.s3tc);
        EXPECT_EQ(config->supportsATITC(), c.atitc);
        EXPECT_EQ(config->supportsPVRTC(), c.pvrtc);
        EXPECT_EQ(config->getValue("gl.supports_PVRTC").asBool(), c.pvrtc);
        EXPECT_EQ(config->supportsBGRA8888(), c.bgra);
        EXPECT_EQ(config->supportsDiscardFramebuffer(), c.discard);
        EXPECT_EQ(config->supportsVAO(), c.vao);
        EXPECT_EQ(config->getValue("gl.supports_vertex_array_object").asBool(), c.vao);
        // NPOT is reported whatever the extension string holds, including null.
        EXPECT_TRUE(config->supportsNPOT());
        EXPECT_TRUE(config->getValue("gl.supports_NPOT").asBool());
    }
}

class ConfigurationGLTest : public test::GLTest {
protected:
    // The configuration is destroyed before the GL context is torn down by the base class.
    void TearDown() override
    {
        Configuration::destroyInstance();
        test::GLTest::TearDown();
    }
};

TEST_F(ConfigurationGLTest, GatherGLInfoReadsTheDriver)
{
    Configuration* config = Configuration::getInstance();
    config->gatherGLInfo();
    // Gathering must leave no pending GL error behind.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    EXPECT_GT(config->getMaxTextureSize(), 0);
    EXPECT_EQ(config->getValue("gl.max_texture_size").asInt(), config->getMaxTextureSize());
    EXPECT_GT(config->getMaxTextureUnits(), 0);
    EXPECT_EQ(config->getValue("gl.max_texture_units").asInt(), config->getMaxTextureUnits());
    EXPECT_EQ(config->getValue("gl.max_samples_allowed").asInt(), config->getMaxSamplesAllowed());
    EXPECT_EQ(config->getValue("gl.version").asString(), reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    EXPECT_FALSE(config->getValue("gl.renderer").asString().empty());
    EXPECT_EQ(config->getValue("gl.vendor").getType(), Value::Type::STRING);

    // The flags agree with the driver's own extension list, which the copy still holds.
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    ASSERT_NE(extensions, nullptr);
    // The stored copy must equal the driver's string byte for byte, so the substring checks below
    // test the same text that was parsed.
    EXPECT_EQ(config->getGLExtensions(), extensions);
    EXPECT_EQ(config->supportsS3TC(), strstr(extensions, "GL_EXT_texture_compression_s3tc") != nullptr);
    EXPECT_EQ(config->supportsVAO(), strstr(extensions, "vertex_array_object") != nullptr);
    EXPECT_TRUE(config->supportsNPOT());
    EXPECT_FALSE(config->supportsETC());
    // The expected count is the four build keys plus fourteen keys gathered from the driver, 18 in
    // all.
    EXPECT_EQ(infoKeys(config->getInfo()).size(), 4u + 3u + 3u + 8u);
}

} // namespace
