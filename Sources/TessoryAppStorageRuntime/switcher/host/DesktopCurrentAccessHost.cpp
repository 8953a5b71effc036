#include "TessoryAppStorageRuntime/switcher/host/DesktopCurrentAccessHost.hpp"

namespace tessory::storage {

platform::Task<std::string> DesktopCurrentAccessHost::revalidateCurrentAccessDescriptorAsync() {
    co_return revalidateCurrentAccessDescriptor();
}

} // namespace tessory::storage
