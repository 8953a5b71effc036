#pragma once
// The sizes of a dialog the panel model was given, each with what the dialog
// showed when it was given: a dialog is measured only where it is laid out at
// its ideal width capped, its height there rounded up, and one dialog has one
// size (a second would be a height taken at another width).

#include <gtest/gtest.h>

#include <QSizeF>

#include <map>
#include <string>
#include <vector>

namespace tessory::testing {

struct ModalMeasurement {
    QSizeF size;
    double laidOutWidth = 0;
    double widthWanted = 0;
    double heightThere = 0;
    std::string identity;
};

inline void expectMeasuredOnlyAtTheCappedWidth(const std::vector<ModalMeasurement>& measurements) {
    std::map<std::string, int> sizesOf;
    for (const auto& measurement : measurements) {
        EXPECT_DOUBLE_EQ(measurement.size.width(), measurement.widthWanted) << "its ideal width capped";
        EXPECT_DOUBLE_EQ(measurement.laidOutWidth, measurement.size.width())
            << "measured only where it is laid out at that width";
        EXPECT_DOUBLE_EQ(measurement.size.height(), measurement.heightThere) << "its height there, rounded up";
        ++sizesOf[measurement.identity];
    }
    for (const auto& [identity, count] : sizesOf) EXPECT_EQ(count, 1) << "one size for " << identity;
}

} // namespace tessory::testing
