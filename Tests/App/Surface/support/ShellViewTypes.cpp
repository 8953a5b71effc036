// The surface's views import "Tessory.Shell": every view this test program
// shows through showPage finds its types, as in the application, and any
// warning they give fails the test (a view that warns does not draw as the
// application draws it).
#include "App/Surface/support/XvfbChild.hpp"
#include "Surface/panel/SurfaceShellShapeItem.hpp"

namespace {
[[maybe_unused]] const bool kRegistered =
    (tessory::testing::viewTypesRegistration() = &tessory::app::SurfaceShellShapeItem::registerType,
     tessory::testing::qmlWarningsFail() = true, true);
} // namespace
