// The host companion's synthetic installer: an upgrade applied over an
// installed target. After a power loss at any moment, a new process (which
// replaces the lock of the one that ended) rolls back the install the backup
// manifest on disk records, and finds the previous install, the whole new
// one, or nothing installed, which only when the manifest it undid was the
// first install's (the upgrade had not recorded its own yet); never a mix,
// and nothing left behind blocks the next apply.

#include "PowerLossScenario.hpp"

#include "CollaborationHostCompanion/installer/HostCompanionSyntheticInstaller.hpp"

#include <stdexcept>

namespace tessory::testing {

namespace {

namespace fs = std::filesystem;
using hostcompanion::HostCompanionSyntheticInstaller;
using hostcompanion::HostCompanionSyntheticInstallError;
using hostcompanion::HostCompanionSyntheticInstallStatus;
using hostcompanion::HostCompanionSyntheticSourceManifest;
using hostcompanion::HostCompanionSyntheticTarget;

struct ScenarioFolderFiles : hostcompanion::HostCompanionFileManager {
    fs::path folder;
    fs::path temporaryDirectory() const override { return folder; }
};

struct CompanionInstall {
    ScenarioFolderFiles files;
    HostCompanionSyntheticTarget target;
    HostCompanionSyntheticInstaller installer{files};
    HostCompanionSyntheticSourceManifest previous =
        HostCompanionSyntheticSourceManifest::fixture("1.0.0", {"a.md", "dir/b.md", "old/c.md"});
    HostCompanionSyntheticSourceManifest next =
        HostCompanionSyntheticSourceManifest::fixture("1.1.0", {"a.md", "dir/b.md", "new/d.md"});

    explicit CompanionInstall(const fs::path& root) {
        files.folder = fs::canonical(root);
        const auto folder = files.folder / "tessory-1d-c-a-00000000-0000-0000-0000-000000000001";
        fs::create_directories(folder);
        target = {folder, hostcompanion::HostCompanionSyntheticCoding::syntheticFingerprint(folder)};
    }
    void apply(const HostCompanionSyntheticSourceManifest& source) const {
        installer.apply(source, target, std::string(hostcompanion::HostCompanionSyntheticConfirmation::exactPhrase),
                        "power-loss", {});
    }
    // "" when the target holds exactly the files of `source` and a healthy marker of it.
    std::string holds(const HostCompanionSyntheticSourceManifest& source) const {
        const auto report = installer.doctor(target);
        if (report.status != HostCompanionSyntheticInstallStatus::healthy) return "the install is not healthy";
        const auto marker = installer.decodeMarkerForTests(
            *installer.readTargetFile(target, std::string(HostCompanionSyntheticInstaller::markerFileName), 65537));
        if (marker.sourceDigest != source.sourceDigest) return "the marker records another source";
        for (const auto& file : previous.resources) {
            bool listed = false;
            for (const auto& resource : source.resources) listed = listed || resource.relativePath == file.relativePath;
            if (!listed && fs::exists(target.rootURL / file.relativePath)) return "a file of the old install is left";
        }
        for (const auto& file : next.resources) {
            bool listed = false;
            for (const auto& resource : source.resources) listed = listed || resource.relativePath == file.relativePath;
            if (!listed && fs::exists(target.rootURL / file.relativePath)) return "a file of the new install is left";
        }
        return {};
    }
    // No marker and none of either source's files.
    bool holdsNothing() const {
        if (fs::exists(target.rootURL / HostCompanionSyntheticInstaller::markerFileName)) return false;
        for (const auto* source : {&previous, &next})
            for (const auto& file : source->resources)
                if (fs::exists(target.rootURL / file.relativePath)) return false;
        return true;
    }
};

void setupCompanion(const fs::path& root) { CompanionInstall(root).apply(CompanionInstall(root).previous); }

void actCompanion(const fs::path& root) {
    const CompanionInstall install(root);
    install.apply(install.next);
    markPowerLossStep();
}

std::string checkCompanion(const fs::path& root, const PowerLossMoment& moment) {
    const CompanionInstall install(root);
    try {
        bool undidTheFirstInstall = false;
        if (fs::exists(install.target.rootURL / HostCompanionSyntheticInstaller::lockFileName)) {
            const auto backup = install.installer.readTargetFile(
                install.target, std::string(HostCompanionSyntheticInstaller::backupFileName), 65537);
            undidTheFirstInstall =
                backup && !hostcompanion::HostCompanionBackupManifest::fromJson(nlohmann::json::parse(*backup))
                               .previousMarkerData.has_value();
            install.installer.rollback(install.target);
        }
        const auto asBefore = install.holds(install.previous);
        const auto asAfter = install.holds(install.next);
        if (!asBefore.empty() && !asAfter.empty()) {
            if (!install.holdsNothing()) return "neither install is whole: " + asAfter;
            if (!undidTheFirstInstall) return "the previous install was undone: " + asBefore;
        }
        if (moment.stepsReturned >= 1 && !asAfter.empty()) return "a finished upgrade went back: " + asAfter;
        install.apply(install.next);
        return install.holds(install.next);
    } catch (const HostCompanionSyntheticInstallError& error) {
        return std::string("the target is refused: ") + error.what();
    } catch (const std::exception& error) {
        return std::string("recovery failed: ") + error.what();
    }
}

} // namespace

std::vector<PowerLossScenario> hostCompanionScenarios() {
    return {
        {
            .name = "hostCompanionUpgradeOverAnInstall",
            .backing = Backing::temporary,
            .setup = setupCompanion,
            .act = actCompanion,
            .check = checkCompanion,
        },
    };
}

} // namespace tessory::testing
