#include "Surface/base/QtCompactTextMeasure.hpp"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tessory::app {
namespace {

using Weight = boundary::CompactTextMeasure::Weight;

// Font metrics need a GUI application's font database; the offscreen platform
// gives one without a display. It runs in a child, so that the test process
// never holds an application object (other tests make their own).
int measureInApplication() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "measure";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    const QtCompactTextMeasure measure;
    int failures = 0;
    const auto expect = [&failures](bool holds, const char* what) {
        if (!holds) {
            std::fprintf(stderr, "failed: %s\n", what);
            ++failures;
        }
    };
    const double one = measure.width("Plus 5h", 12, Weight::regular);
    expect(measure.width("", 12, Weight::regular) == 0.0, "empty text has no width");
    expect(one > 0.0, "text has a width");
    expect(one == std::ceil(one), "whole points");
    expect(std::abs(measure.width("Plus 5hPlus 5h", 12, Weight::regular) - 2 * one) <= 1.0, "twice the text");
    expect(measure.width("Plus 5h", 24, Weight::regular) > one * 1.5, "a larger size is wider");
    expect(measure.width("Plus 5h", 12, Weight::medium) >= one * 0.9, "medium weight");
    // Multi-byte text is measured as its characters, not as its bytes.
    const double accented = measure.width("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 12, Weight::regular);
    const double plain = measure.width("eeee", 12, Weight::regular);
    expect(std::abs(accented - plain) <= plain * 0.5, "UTF-8 read as text");
    return failures == 0 ? 0 : 1;
}

TEST(QtCompactTextMeasureTests, WidthsGrowWithTextAndSizeAndReadUtf8) {
    EXPECT_EXIT(std::exit(measureInApplication()), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace tessory::app
