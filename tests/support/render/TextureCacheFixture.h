// A bundle folder with image files for the texture cache tests, and the cache under test.
#pragma once

#include "kiln/core/FileUtils.h"
#include "kiln/render/TextureCache.h"
#include "tests/support/core/TempBundle.h"
#include "tests/support/render/ImageFixtures.h"
#include "tests/support/render/RenderFixture.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace kiln::test {

class TextureCacheTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        folders = std::make_unique<TempBundle>("kiln-textures");
        root = folders->root();
        cache = new TextureCache();
    }
    void TearDown() override
    {
        if (cache)
            cache->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
        folders.reset();
        RenderTest::TearDown();
    }

    // A width x height RGBA PNG of one colour in the bundle; returns its full path.
    std::string putPng(const std::string& name, int width, int height, RGBA color = {10, 20, 30, 255})
    {
        Bytes rows;
        for (int i = 0; i < width * height; ++i)
            rows.insert(rows.end(), color.begin(), color.end());
        return put(name, encodePng(width, height, PNG_COLOR_TYPE_RGBA, 8, rows));
    }
    std::string put(const std::string& name, const Bytes& content)
    {
        const std::string path = root + "/bundle/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
        return path;
    }

    std::unique_ptr<TempBundle> folders;
    std::string root;
    TextureCache* cache = nullptr;
};

} // namespace kiln::test
