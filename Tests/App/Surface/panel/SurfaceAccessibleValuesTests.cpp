#include "Surface/panel/SurfaceAccessibleValues.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

// The description a screen reader hears for an item with a text value: the
// desktop's accessibility bus carries the description but no text value.
TEST(SurfaceAccessibleValuesTests, TheDescriptionCarriesTheValueBeforeTheHelp) {
    struct Case {
        const char* value;
        const char* description;
        const char* heard;
    };
    const Case cases[] = {
        {"", "", ""},
        {"", "复制完整原文", "复制完整原文"},
        {"已选", "", "已选"},
        {"需要处理", "", "需要处理"},
        {"保存于 2026-05-01 09:30:00", "复制完整原文", "保存于 2026-05-01 09:30:00\n复制完整原文"},
        // A view whose description already says the value (a pop-up's selected title).
        {"English", "English", "English"},
        {"运行中", "Safari · 运行中", "Safari · 运行中"},
    };
    for (const auto& [value, description, heard] : cases)
        EXPECT_EQ(SurfaceAccessibleValues::describedWithValue(QString::fromUtf8(value), QString::fromUtf8(description)),
                  QString::fromUtf8(heard))
            << value << " / " << description;
}

} // namespace
} // namespace tessory::app
