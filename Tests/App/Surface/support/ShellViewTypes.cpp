// The surface's views import "Tessory.Shell": every view this test program
// shows through showPage finds its types, as in the application.
#include "App/Surface/support/XvfbChild.hpp"
#include "Surface/panel/SurfaceShellShapeItem.hpp"

namespace {
[[maybe_unused]] const bool kRegistered =
    (tessory::testing::viewTypesRegistration() = &tessory::app::SurfaceShellShapeItem::registerType, true);
} // namespace
