// The workspace planner with arbitrary sizes, counts, flags, orders and
// selections read from the input bytes (doubles include NaN and infinities).
// Every plan must give each visible module one finite frame and presentation
// and nothing else, keep cards apart, expand at most one, and be the same for
// the same input.

#include "TessoryFoundation/workspace/WorkspaceViewportPlan.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Takes values from the front of the input without copying it. Once the bytes run out each further
// one reads as 0, so a short input still yields a full set of arguments.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    double number() {
        const auto kind = byte();
        // One kind in eight takes eight raw bytes as the double, which is how NaN, infinities and
        // huge values arise. The others give sixteenths from -64 to 4031.9375. With the input used
        // up, kind is 0 and the result is 0.0.
        if (kind % 8 == 0) {
            double value = 0;
            std::uint8_t raw[8];
            for (auto& b : raw) b = byte();
            std::memcpy(&value, raw, sizeof value);
            return value;
        }
        return static_cast<double>((byte() << 8) | byte()) / 16.0 - 64;
    }
    std::optional<int> count() {
        const auto value = byte();
        // Multiples of 3 mean no count. The rest run from -39 (byte 1) to 214 (byte 254), so
        // negative counts reach the layout too.
        if (value % 3 == 0) return std::nullopt;
        return static_cast<int>(value) - 40;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory::foundation;
    Reader in{data, size};
    const double width = in.number();
    const double preferred = in.number();
    const double height = in.number();
    // Braces evaluate their elements left to right, so the three counts are read in a fixed order.
    const WorkspaceLayoutCounts counts{in.count(), in.count(), in.count()};
    const auto flags = in.byte();
    std::optional<bool> inlinePlugins;
    // Bit 0x10 decides whether there is a value and 0x20 which one: 0x10 gives false, 0x30 gives
    // true, and 0x20 alone leaves it unset.
    if (flags & 0x10) inlinePlugins = (flags & 0x20) != 0;
    const WorkspaceLayout layout =
        (flags & 1) ? WorkspaceLayout::dashboard(width, counts, {(flags & 2) != 0, (flags & 4) != 0, inlinePlugins, (flags & 8) != 0})
                    : WorkspaceLayout(width, preferred, (flags & 2) != 0, counts, (flags & 4) != 0);
    std::vector<std::string> identifiers;
    // Picks may repeat, so the list can name one module twice and leave out another.
    for (int index = 0; index < 9; ++index) identifiers.emplace_back(workspaceModuleRaw(allWorkspaceModules()[in.byte() % 9]));
    const WorkspaceModuleOrder order(identifiers);
    const auto enabled = WorkspaceModuleSet::fromBits(static_cast<std::uint16_t>((in.byte() << 8) | in.byte()));
    std::optional<WorkspaceModule> expanded;
    // A remainder of 9 means no selection: 13 picks index 3, 19 picks nothing. The module picked
    // need not be among the enabled ones.
    if (const auto pick = in.byte(); pick % 10 < 9) expanded = allWorkspaceModules()[pick % 10];

    const WorkspaceViewportPlan plan(layout, height, order, enabled, expanded);
    // Besides ruling out missing and surplus modules, this makes the unchecked dereferences of
    // find() in the loop below valid.
    if (plan.frames.keys() != enabled || plan.presentations.keys() != enabled) std::abort();
    if (plan.visualOrder.size() != enabled.size() || plan.regions.size() != enabled.size()) std::abort();
    if (!std::isfinite(plan.requiredHeight)) std::abort();
    int expandedCount = 0;
    std::vector<WorkspaceRect> frames;
    for (auto module : enabled.members()) {
        const auto frame = *plan.frames.find(module);
        if (!std::isfinite(frame.x) || !std::isfinite(frame.y) || !std::isfinite(frame.width) || !std::isfinite(frame.height) ||
            frame.width < 0 || frame.height < 0)
            std::abort();
        expandedCount += *plan.presentations.find(module) == WorkspaceViewportPlan::Presentation::expanded;
        frames.push_back(frame);
    }
    if (expandedCount > 1) std::abort();
    for (std::size_t i = 0; i < frames.size(); ++i)
        for (std::size_t j = i + 1; j < frames.size(); ++j) {
            // Width and height of the shared area, negative where there is a gap. Spans 0 to 100
            // and 90 to 190 give w = 10; if the vertical spans are 0 to 50 and 60 to 110, h is -10
            // and the frames are apart. Only a pair with both above the tolerance overlaps.
            const double w = std::min(frames[i].maxX(), frames[j].maxX()) - std::max(frames[i].minX(), frames[j].minX());
            const double h = std::min(frames[i].maxY(), frames[j].maxY()) - std::max(frames[i].minY(), frames[j].minY());
            // Neighbours' edges are sums of the same sizes; far from the
            // origin they differ by rounding, which is no overlap.
            const double scale = std::max({std::fabs(frames[i].maxX()), std::fabs(frames[j].maxX()),
                                           std::fabs(frames[i].maxY()), std::fabs(frames[j].maxY())});
            // The fixed part rules near the origin and the relative part far away: edges around
            // 1000 allow about 0.001, edges around 1e12 allow 1.001.
            const double tolerance = 0.001 + scale * 1e-12;
            if (w > tolerance && h > tolerance) std::abort();
        }
    // Checked in one direction only: a plan in another mode may still require more than its
    // height. The negated comparison also fails when the height is NaN.
    if (plan.mode == WorkspaceViewportPlan::Mode::insufficientSpace && !(plan.requiredHeight > plan.height())) std::abort();
    // The same layout and order objects are reused, so this repeats the planning alone and not the
    // building of its inputs.
    if (!(WorkspaceViewportPlan(layout, height, order, enabled, expanded) == plan)) std::abort();
    return 0;
}
