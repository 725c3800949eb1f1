// Names read from data files may only reach below the folder they are joined to.
#include "kiln/core/FileUtils.h"

#include <gtest/gtest.h>

using kiln::FileUtils;

TEST(ConfinedNames, OnlyRelativeNamesWithoutParentStepsPass)
{
    const struct {
        const char* name;
        bool confined;
    } cases[] = {
        {"sheet.png", true},    {"sub/sheet.png", true}, {"./sheet.png", true},
        {"..sheet.png", true},  {"a/..b/c.png", true},   {"", false},
        {"/etc/passwd", false}, {"../sheet.png", false}, {"sub/../../x.png", false},
        {"sub/..", false},      {"..", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileUtils::isConfinedRelativeName(c.name), c.confined) << '"' << c.name << '"';
}
