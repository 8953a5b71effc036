#include "TessoryAppStorageRuntime/switcher/DesktopCurrentAccessHost.hpp"

namespace tessory::storage {

platform::Task<std::string> DesktopCurrentAccessHost::revalidateCurrentAccessDescriptorAsync() {
    co_return revalidateCurrentAccessDescriptor();
}

} // namespace tessory::storage
