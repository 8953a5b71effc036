/*
 * Sets up a provider over a temporary notes folder and changes that folder's files directly,
 * behind the provider's back. Providers made here share the fixture's folder, clock and platform,
 * and differ only in the deletion store passed in and in the qualifiesOwnFolder flag at that
 * moment. Files are written and read without going through a provider, so a test can compare what
 * a provider reports with what is on disk.
 */
#include "NotesFolderFixture.hpp"

#include <chrono>
#include <sys/stat.h>

namespace tessory::notes::testing {

NotesFolderFixture::NotesFolderFixture(bool withDeletionStore, std::optional<storage::NotesDeletionPlatform> platform)
    : folder(temporary / "Notes"), platform(std::move(platform)) {
    if (withDeletionStore) deletionStore = std::make_shared<storage::NotesDeletionStore>(temporary / "NotesDeletion-v1");
    // Comes last because makeProvider() reads the members set before it. Without a deletion store
    // the pointer passed on is null.
    provider = makeProvider(deletionStore);
}

std::shared_ptr<NotesFolderProvider> NotesFolderFixture::makeProvider(
    std::shared_ptr<storage::NotesDeletionBlocking> store) const {
    NotesFolderProvider::Configuration configuration;
    configuration.folder = folder;
    // The provider gets the address of the fixture's clock, so it sees every move a test makes,
    // and it must not be used after the fixture is gone.
    configuration.clock = &clock;
    configuration.deletionStore = std::move(store);
    configuration.deletionPlatform = platform;
    configuration.qualifiesOwnFolder = qualifiesOwnFolder;
    return std::make_shared<NotesFolderProvider>(std::move(configuration));
}

void NotesFolderFixture::writeNote(const std::string& id, const std::string& text, int secondsAgo, unsigned mode) const {
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    const auto path = notePath(id);
    tessory::testing::writeFixtureFile(path, text);
    ::chmod(path.c_str(), mode);
    // Set after the text is written, since writing would move the time back to now.
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

std::string NotesFolderFixture::fileText(const std::string& id) const {
    return tessory::testing::readFixtureFile(notePath(id));
}

} // namespace tessory::notes::testing
