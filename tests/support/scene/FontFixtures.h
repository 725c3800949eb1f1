// Shared set-up of the font tests: a GL context with its capabilities gathered, the director (content
// scale, texture cache), a temporary folder for fixture files, and a PNG writer for page images.
#pragma once

#include "kiln/core/Configuration.h"
#include "kiln/core/FileUtils.h"
#include "kiln/scene/main/Director.h"
#include "tests/support/core/GLTestContext.h"
#include "tests/support/core/TempFolder.h"

#include <png.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace kiln::test {

// A font file every test machine has (fonts-dejavu-core): metrics cannot drift between runs.
inline const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class FontTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        Configuration::getInstance()->gatherGLInfo();
        director = Director::getInstance();
        temp = std::make_unique<TempFolder>("kiln-fonts");
        folder = temp->root();
    }
    void TearDown() override
    {
        director->setContentScaleFactor(1.0f);
        temp.reset();
        GLTest::TearDown();
    }

    std::string write(const std::string& name, const std::string& bytes)
    {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // An opaque white RGBA image of width x height.
    std::string writePNG(const std::string& name, int width, int height)
    {
        const std::string path = folder + "/" + name;
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 255);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = unsigned(width);
        image.height = unsigned(height);
        image.format = PNG_FORMAT_RGBA;
        EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr));
        return path;
    }

    Director* director = nullptr;
    std::unique_ptr<TempFolder> temp;
    std::string folder;
};

} // namespace kiln::test
