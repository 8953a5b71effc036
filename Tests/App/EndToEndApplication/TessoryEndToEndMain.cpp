// The entry point of the end-to-end build: the application's own start-up
// with the account services its environment names, and the probe that logs
// what the account views show.

#include "AccountViewProbe.hpp"
#include "EndToEndSettings.hpp"
#include "Surface/application/TessoryPreviewApplication.hpp"
#include "TessoryAppBoundary/identity/TessoryIdentityDescriptor.hpp"
#include "TessoryPlatform/crypto/CryptoLibrary.hpp"
#include "TessoryPlatform/process/ProcessHardening.hpp"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace {

void installProbe() { new tessory::app::endtoend::AccountViewProbe(QCoreApplication::instance()); }

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)

int main(int argc, char** argv) {
    tessory::platform::hardenProcess();
    tessory::platform::prepareCryptoLibrary();
    auto settings = tessory::app::endtoend::readEndToEndSettings([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') return std::nullopt;
        return std::string(value);
    });
    if (!settings.endpoints) {
        std::fprintf(stderr, "tessory-e2e: %s\n", settings.refusal.c_str());
        return 2;
    }
    // The flows talk to the local issuer only; nothing fetches on its own.
    settings.endpoints->productWebServices = false;
    // A channel of its own: it runs beside an installed Tessory, one copy a session.
    return tessory::app::TessoryPreviewApplication::main(
        argc, argv, std::move(*settings.endpoints),
        tessory::boundary::TessoryIdentityDescriptor::stable().bundleIdentifier + ".e2e");
}
