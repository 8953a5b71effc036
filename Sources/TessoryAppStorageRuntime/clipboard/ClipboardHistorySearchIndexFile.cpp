/*
 * Stores a search index and a list of changes to it as two sealed files in one folder, and reads
 * them back. SealingWriter gathers plain bytes into chunks of up to 4 MiB and seals each with
 * AES-256-GCM; OpeningReader undoes this in the same order, giving out a chunk's bytes only once
 * its tag has matched. Both derive the same key from the history key and number their chunks from
 * zero, so a file can only be read from start to end. A binding (store id and change counter)
 * precedes the entries, letting a caller refuse a copy before reading them. Saving throws on
 * failure, while loading mostly reports any failure as nothing found.
 */
#include "TessoryAppStorageRuntime/clipboard/ClipboardHistorySearchIndexFile.hpp"

#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::storage {

namespace {

// Stands in clear at the head of the file and again inside each chunk's associated data, so
// changing it makes existing files fail at the header.
constexpr std::array<std::uint8_t, 8> kIndexFileMagic = {'T', 'S', 'C', 'L', 'I', 'D', 'X', '1'};
// The most plain text one chunk holds, 4,194,304 bytes. The reader sizes its buffer by it and
// refuses a longer chunk, so lowering it makes files with larger chunks unreadable.
constexpr std::size_t kIndexChunkBytes = std::size_t{4} << 20;
constexpr std::size_t kIndexTagBytes = 16;
// The random part of a nonce: these 8 bytes and a 4-byte chunk number make up the 12 bytes GCM is
// set to take.
constexpr std::size_t kIndexPrefixBytes = 8;
// Input to the key derivation: another label gives another key, and files sealed under the old one
// no longer open.
constexpr std::string_view kIndexKeyLabel = "Tessory.ClipboardHistory.search-index.v1";

[[noreturn]] void failIndexFile(const char* what) { throw std::runtime_error(what); }

// The index's own key, drawn from the history's: a key used for nothing else.
struct IndexFileKey {
    // HMAC-SHA256 of the label under the history key gives exactly the 32 bytes AES-256 needs. The
    // same history key gives the same key each time, which is how a later run can open the file.
    explicit IndexFileKey(platform::ByteView historyKey) {
        std::size_t length = 0;
        if (EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, historyKey.data(), historyKey.size(),
                      reinterpret_cast<const unsigned char*>(kIndexKeyLabel.data()), kIndexKeyLabel.size(),
                      bytes.data(), bytes.size(), &length) == nullptr ||
            length != bytes.size()) {
            failIndexFile("clipboard search index key");
        }
    }
    // OPENSSL_cleanse is used because a plain memset of memory about to die may be optimised away.
    // Copying is deleted so that no second copy of the key is left unwiped.
    ~IndexFileKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    IndexFileKey(const IndexFileKey&) = delete;
    IndexFileKey& operator=(const IndexFileKey&) = delete;
    std::array<std::uint8_t, 32> bytes{};
};

struct IndexCipherFree {
    void operator()(EVP_CIPHER_CTX* context) const noexcept { EVP_CIPHER_CTX_free(context); }
};
using IndexCipher = std::unique_ptr<EVP_CIPHER_CTX, IndexCipherFree>;

// What a chunk is sealed with besides the key: the nonce, and 8 + 8 + 8 + 1 + 4 = 29 bytes that
// are authenticated but not encrypted.
struct ChunkFrame {
    std::array<std::uint8_t, 12> nonce{};
    std::array<std::uint8_t, kIndexFileMagic.size() + kIndexPrefixBytes + 8 + 1 + 4> associated{};
};

// Writer and reader must build identical frames, since a difference in one byte makes the tag
// fail. The frame ties a chunk to its file (prefix), its place (number), its length and whether it
// ends the file. Numbers go most significant byte first: chunk 258 ends its nonce with 0, 0, 1, 2.
ChunkFrame indexChunkFrame(const std::array<std::uint8_t, kIndexPrefixBytes>& prefix, std::uint64_t number, bool last,
                   std::uint32_t length) {
    // The nonce has only four bytes for the number. A larger one would wrap and repeat a nonce
    // under the same key, which GCM does not tolerate.
    if (number > UINT32_MAX) failIndexFile("clipboard search index too large");
    ChunkFrame frame;
    std::memcpy(frame.nonce.data(), prefix.data(), prefix.size());
    for (std::size_t index = 0; index < 4; ++index) {
        frame.nonce[prefix.size() + index] = static_cast<std::uint8_t>(number >> (8 * (3 - index)));
    }
    auto* out = frame.associated.data();
    std::memcpy(out, kIndexFileMagic.data(), kIndexFileMagic.size());
    out += kIndexFileMagic.size();
    std::memcpy(out, prefix.data(), prefix.size());
    out += prefix.size();
    // The number takes eight bytes here, though the check above keeps the upper four zero.
    for (std::size_t index = 0; index < 8; ++index) *out++ = static_cast<std::uint8_t>(number >> (8 * (7 - index)));
    *out++ = last ? 1 : 0;
    for (std::size_t index = 0; index < 4; ++index) *out++ = static_cast<std::uint8_t>(length >> (8 * (3 - index)));
    return frame;
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped. A signal is
// retried, and a result of zero counts as failure, since retrying it could loop forever.
void indexFileWriteAll(int descriptor, const void* bytes, std::size_t size) {
    const auto* at = static_cast<const std::uint8_t*>(bytes);
    while (size > 0) {
        const auto written = ::write(descriptor, at, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) failIndexFile("clipboard search index write");
        at += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Whether all `size` bytes were read; false at the end of the file before any.
bool indexFileReadAll(int descriptor, void* bytes, std::size_t size) {
    // read may return less than asked, so the loop gathers pieces until `size` is reached. A
    // request for zero bytes returns true without touching the file.
    auto* at = static_cast<std::uint8_t*>(bytes);
    std::size_t done = 0;
    while (done < size) {
        const auto got = ::read(descriptor, at + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failIndexFile("clipboard search index read");
        if (got == 0) {
            // An end before the first byte is left to the caller to judge, as finish expects it;
            // an end partway through throws.
            if (done == 0) return false;
            failIndexFile("clipboard search index cut short");
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Construct it, call write any number of times, then finish exactly once. Without finish the
// buffered bytes are not written and no chunk is marked last, so the file does not open.
class SealingWriter {
public:
    // The descriptor is borrowed: the caller keeps it open while writing and closes it afterwards.
    SealingWriter(int descriptor, platform::ByteView historyKey) : descriptor_(descriptor), key_(historyKey) {
        // A new prefix for each file. The key is the same for every file sealed from one history
        // key and numbering restarts at zero, so this prefix alone keeps nonces from repeating
        // between files.
        if (RAND_bytes(prefix_.data(), static_cast<int>(prefix_.size())) != 1) failIndexFile("clipboard search index nonce");
        // The cipher and nonce length are set once here; seal then supplies only the key and nonce
        // for each chunk.
        if (!cipher_ || EVP_EncryptInit_ex(cipher_.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
            EVP_CIPHER_CTX_ctrl(cipher_.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) != 1) {
            failIndexFile("clipboard search index cipher");
        }
        indexFileWriteAll(descriptor_, kIndexFileMagic.data(), kIndexFileMagic.size());
        indexFileWriteAll(descriptor_, prefix_.data(), prefix_.size());
        // Reserving a full chunk keeps the vector from reallocating, which would leave plain text
        // behind in freed memory that the wipes do not reach.
        plain_.reserve(kIndexChunkBytes);
        sealed_.resize(kIndexChunkBytes + kIndexTagBytes);
    }
    // Matters when writing stops on an exception: after a completed seal the buffer is already
    // wiped and empty.
    ~SealingWriter() { OPENSSL_cleanse(plain_.data(), plain_.size()); }

    void write(const void* bytes, std::size_t size) {
        const auto* at = static_cast<const std::uint8_t*>(bytes);
        while (size > 0) {
            // A full buffer is sealed only when more bytes arrive, so the final chunk is still at
            // hand for finish to mark. Exactly 4 MiB gives one chunk marked last; one byte more
            // gives a full chunk and a last chunk of 1 byte.
            if (plain_.size() == kIndexChunkBytes) seal(false);
            const auto room = std::min(size, kIndexChunkBytes - plain_.size());
            plain_.insert(plain_.end(), at, at + room);
            at += room;
            size -= room;
        }
    }

    // Seals what is left, even when that is nothing: a file without content still gets one empty
    // chunk marked last.
    void finish() { seal(true); }

private:
    // Encrypts the buffer as one chunk and writes a 5-byte head (length, last mark), the
    // ciphertext and the tag. The chunk number advances with each call, so no nonce is used twice
    // in a file.
    void seal(bool last) {
        const auto length = static_cast<std::uint32_t>(plain_.size());
        const auto frame = indexChunkFrame(prefix_, number_++, last, length);
        int written = 0;
        int ignored = 0;
        const bool sealed =
            EVP_EncryptInit_ex(cipher_.get(), nullptr, nullptr, key_.bytes.data(), frame.nonce.data()) == 1 &&
            EVP_EncryptUpdate(cipher_.get(), nullptr, &ignored, frame.associated.data(),
                              static_cast<int>(frame.associated.size())) == 1 &&
            EVP_EncryptUpdate(cipher_.get(), sealed_.data(), &written, plain_.data(), static_cast<int>(length)) == 1 &&
            EVP_EncryptFinal_ex(cipher_.get(), sealed_.data() + written, &ignored) == 1 &&
            EVP_CIPHER_CTX_ctrl(cipher_.get(), EVP_CTRL_GCM_GET_TAG, kIndexTagBytes, sealed_.data() + length) == 1;
        if (!sealed) failIndexFile("clipboard search index seal");
        platform::faultPoint("clipboardSearchIndex.chunkSealed");
        // The head stays in clear because the reader needs the length before it can open the
        // chunk. Both its values are also in the associated data, so altering either makes the tag
        // fail.
        std::array<std::uint8_t, 5> head{};
        for (std::size_t index = 0; index < 4; ++index) head[index] = static_cast<std::uint8_t>(length >> (8 * (3 - index)));
        head[4] = last ? 1 : 0;
        indexFileWriteAll(descriptor_, head.data(), head.size());
        indexFileWriteAll(descriptor_, sealed_.data(), length + kIndexTagBytes);
        // Wiped before clear, which only resets the size and leaves the bytes in place for the
        // next chunk.
        OPENSSL_cleanse(plain_.data(), plain_.size());
        plain_.clear();
    }

    int descriptor_;
    IndexFileKey key_;
    IndexCipher cipher_{EVP_CIPHER_CTX_new()};
    std::array<std::uint8_t, kIndexPrefixBytes> prefix_{};
    std::uint64_t number_ = 0;
    std::vector<std::uint8_t> plain_;
    std::vector<std::uint8_t> sealed_;
};

// Construct it to check the header, read the content in the order it was written, then call finish
// to learn that the file ended where it should. The descriptor is borrowed, as in the writer.
class OpeningReader {
public:
    OpeningReader(int descriptor, platform::ByteView historyKey) : descriptor_(descriptor), key_(historyKey) {
        std::array<std::uint8_t, kIndexFileMagic.size()> magic{};
        // The magic is compared before the prefix is read, so a file of another kind is refused
        // early.
        if (!indexFileReadAll(descriptor_, magic.data(), magic.size()) || magic != kIndexFileMagic ||
            !indexFileReadAll(descriptor_, prefix_.data(), prefix_.size())) {
            failIndexFile("clipboard search index header");
        }
        if (!cipher_ || EVP_DecryptInit_ex(cipher_.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
            EVP_CIPHER_CTX_ctrl(cipher_.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) != 1) {
            failIndexFile("clipboard search index cipher");
        }
        // Opened where it was read: a second buffer of a chunk's size would
        // be written and read again for each chunk, and a large copy has
        // hundreds of them.
        chunk_ = std::make_unique_for_overwrite<std::uint8_t[]>(kIndexChunkBytes + kIndexTagBytes);
    }
    // Only the part that held chunk text is wiped; the buffer is allocated uninitialised, so the
    // rest was never written with it.
    ~OpeningReader() { OPENSSL_cleanse(chunk_.get(), widest_); }

    void read(void* bytes, std::size_t size) {
        auto* at = static_cast<std::uint8_t*>(bytes);
        while (size > 0) {
            // Both start at zero, so the first read opens the first chunk. A request may span
            // chunks: with 3 bytes left, a read of 8 takes 3, opens the next chunk and takes 5.
            if (position_ == length_) open();
            const auto take = std::min(size, length_ - position_);
            std::memcpy(at, chunk_.get() + position_, take);
            position_ += take;
            at += take;
            size -= take;
        }
    }

    // Everything read, up to the last chunk and the end of the file.
    void finish() {
        std::uint8_t extra = 0;
        // Needs the last chunk opened, all its bytes taken and no byte after it in the file. The
        // writer leaves the last chunk empty only when nothing was written, so taking the final
        // byte of any content has already opened it.
        if (!last_ || position_ != length_ || indexFileReadAll(descriptor_, &extra, 1)) failIndexFile("clipboard search index trailing bytes");
    }

private:
    void open() {
        // More content was asked for than the file holds, for example when a count inside it is
        // too large.
        if (last_) failIndexFile("clipboard search index cut short");
        std::array<std::uint8_t, 5> head{};
        if (!indexFileReadAll(descriptor_, head.data(), head.size())) failIndexFile("clipboard search index cut short");
        std::uint32_t length = 0;
        for (std::size_t index = 0; index < 4; ++index) length = (length << 8) | head[index];
        // The length is not yet authenticated, so it is bounded before use: the read below fills
        // length + 16 bytes of a buffer that holds 4 MiB + 16.
        if (length > kIndexChunkBytes || head[4] > 1) failIndexFile("clipboard search index chunk");
        const bool last = head[4] == 1;
        platform::faultPoint("clipboardSearchIndex.chunkOpened");
        // Nothing of a chunk is given out before its tag is checked.
        length_ = 0;
        // With length and position both zero, a failure below leaves no byte to be given out.
        position_ = 0;
        auto* chunk = chunk_.get();
        // Raised before the chunk is read and decrypted, so the destructor also covers a chunk
        // whose opening fails midway.
        widest_ = std::max<std::size_t>(widest_, length);
        if (!indexFileReadAll(descriptor_, chunk, length + kIndexTagBytes)) failIndexFile("clipboard search index cut short");
        // The number is the reader's own count, not a value from the file. A chunk left out,
        // repeated or moved therefore gets a different frame from the one it was sealed with and
        // does not open.
        const auto frame = indexChunkFrame(prefix_, number_++, last, length);
        int written = 0;
        int ignored = 0;
        // Decryption writes plain text over the ciphertext before the final step compares the tag,
        // so the chunk counts as opened only when the whole chain succeeds.
        const bool opened =
            EVP_DecryptInit_ex(cipher_.get(), nullptr, nullptr, key_.bytes.data(), frame.nonce.data()) == 1 &&
            EVP_DecryptUpdate(cipher_.get(), nullptr, &ignored, frame.associated.data(),
                              static_cast<int>(frame.associated.size())) == 1 &&
            EVP_DecryptUpdate(cipher_.get(), chunk, &written, chunk, static_cast<int>(length)) == 1 &&
            EVP_CIPHER_CTX_ctrl(cipher_.get(), EVP_CTRL_GCM_SET_TAG, kIndexTagBytes, chunk + length) == 1 &&
            EVP_DecryptFinal_ex(cipher_.get(), chunk + written, &ignored) == 1;
        if (!opened) {
            // Unauthenticated plain text already stands in the buffer at this point.
            OPENSSL_cleanse(chunk, length);
            failIndexFile("clipboard search index does not open");
        }
        // Published only after the tag matched; read hands out bytes by these values.
        last_ = last;
        length_ = length;
        position_ = 0;
    }

    int descriptor_;
    IndexFileKey key_;
    IndexCipher cipher_{EVP_CIPHER_CTX_new()};
    std::array<std::uint8_t, kIndexPrefixBytes> prefix_{};
    std::uint64_t number_ = 0;
    bool last_ = false;
    // The chunk read, its ciphertext opened in place.
    std::unique_ptr<std::uint8_t[]> chunk_;
    // The most of it a chunk's text has filled, cleansed at the end.
    std::size_t widest_ = 0;
    std::size_t length_ = 0;
    std::size_t position_ = 0;
};

// Written ahead of the content so a reader can judge it first. The counter goes out in the
// machine's own byte order, unlike the numbers in the frame and head.
void writeBinding(SealingWriter& writer, const ClipboardSearchIndexBinding& binding) {
    writer.write(binding.storeID.bytes().data(), binding.storeID.bytes().size());
    writer.write(&binding.changeCounter, sizeof binding.changeCounter);
}

// Takes the fields in the order writeBinding puts them; the two must change together.
ClipboardSearchIndexBinding readBinding(OpeningReader& reader) {
    platform::Uuid::Storage id{};
    reader.read(id.data(), id.size());
    ClipboardSearchIndexBinding binding{platform::Uuid(id), 0};
    reader.read(&binding.changeCounter, sizeof binding.changeCounter);
    return binding;
}

} // namespace

namespace {

// Writes one sealed file by `fill`, under a temporary name renamed to `name`.
void writeSealedIndexFile(const std::filesystem::path& folder, std::string_view name, platform::ByteView historyKey,
                          const std::function<void(SealingWriter&)>& fill) {
    const auto target = folder / std::string(name);
    const std::string writing = std::string(name) + ".writing-";
    // A file whose writing was cut short (the process ended) may be as large
    // as the index: it goes before another is written.
    std::error_code ignored;
    // Matches only this target's temporaries, by name. It would also remove one still being
    // written, so two saves of the same file in one folder must not overlap: the rename of the
    // first would then fail.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        if (entry.path().filename().string().starts_with(writing)) ::unlink(entry.path().c_str());
    }
    const auto temporary = folder / (writing + platform::Uuid::random().uuidString());
    // O_EXCL and O_NOFOLLOW make sure a new file is created rather than an existing one or a link
    // opened. Mode 0600 is what the checks at loading ask for.
    platform::UniqueFd file(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) failIndexFile("clipboard search index create");
    try {
        SealingWriter writer(file.get(), historyKey);
        fill(writer);
        writer.finish();
        // release comes first so that the descriptor is not closed a second time by UniqueFd. The
        // result is checked because close may report a write error that was held back.
        if (::close(file.release()) != 0) failIndexFile("clipboard search index close");
        // Renaming within one folder replaces the old file in one step: whoever opens the name
        // gets the old file or the complete new one.
        if (::rename(temporary.c_str(), target.c_str()) != 0) failIndexFile("clipboard search index rename");
    } catch (...) {
        ::unlink(temporary.c_str());
        // The earlier file under the target name is untouched by a failure before the rename; only
        // the temporary goes.
        throw;
    }
}

// Reads one sealed file by `take`, which reads it to its end; false when it is
// missing, not the user's own private file, or does not open whole.
bool readSealedIndexFile(const std::filesystem::path& folder, std::string_view name, platform::ByteView historyKey,
                         const std::function<bool(OpeningReader&)>& take) {
    const auto path = folder / std::string(name);
    platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file) return false;
    struct stat status {};
    // Checked on the open descriptor, so the answers concern the very file that is read. Mode 0600
    // passes; 0640 leaves 040 under the mask 077 and is refused.
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::getuid() ||
        status.st_nlink != 1 || (status.st_mode & 077) != 0) {
        return false;
    }
    try {
        OpeningReader reader(file.get(), historyKey);
        if (!take(reader)) return false;
        // Without this a file with content beyond what `take` read would be accepted.
        reader.finish();
        return true;
    } catch (const std::exception&) {
        // A damaged file, a wrong key and a read error all look like a missing file to the caller.
        return false;
    }
}

// Written first in the changes file and compared at loading. A new layout needs a new value, or
// old files would be read by the wrong rules.
constexpr std::uint64_t kChangesFormat = 0x5453'4348'4731'0002; // "TSCHG1", 2
// Limits each count read from the file before it sizes anything: 2^20 row numbers of 8 bytes take
// at most 8 MiB.
constexpr std::uint64_t kMaximumChanges = std::uint64_t{1} << 20;

} // namespace

// The changes file is removed only after the new copy is in place. If writing throws, the old copy
// and the changes noted against it both remain.
void saveClipboardSearchIndex(const std::filesystem::path& folder, ClipboardHistorySearchIndex& index,
                              const ClipboardSearchIndexBinding& binding, platform::ByteView historyKey) {
    writeSealedIndexFile(folder, kClipboardSearchIndexFileName, historyKey, [&](SealingWriter& writer) {
        writeBinding(writer, binding);
        index.writeTo([&](const void* bytes, std::size_t size) { writer.write(bytes, size); });
    });
    // Changes noted against an older copy belong to it.
    removeClipboardSearchIndexChanges(folder);
}

// The order of members matters: they are destroyed from the last to the first, and `entries` reads
// through `opening`, which reads from `file`.
struct ClipboardSearchIndexCopyReader::Parts {
    platform::UniqueFd file;
    std::optional<OpeningReader> opening;
    std::optional<ClipboardHistorySearchIndex::Reader> entries;
};

ClipboardSearchIndexCopyReader::ClipboardSearchIndexCopyReader(std::unique_ptr<Parts> parts)
    : parts_(std::move(parts)) {}
// Defined here because destroying the unique_ptr needs the complete Parts, which only this file
// has.
ClipboardSearchIndexCopyReader::~ClipboardSearchIndexCopyReader() = default;

// Returns null when the file is absent, fails the ownership checks, does not open or has a binding
// the caller refuses. On success only the binding, the counts and the common words have been
// consumed; the entries follow through readInto.
std::unique_ptr<ClipboardSearchIndexCopyReader>
ClipboardSearchIndexCopyReader::open(const std::filesystem::path& folder, platform::ByteView historyKey,
                                     const std::function<bool(const ClipboardSearchIndexBinding&)>& takesBinding) {
    auto parts = std::make_unique<Parts>();
    const auto path = folder / std::string(kClipboardSearchIndexFileName);
    parts->file.reset(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!parts->file) return nullptr;
    struct stat status {};
    if (::fstat(parts->file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::getuid() ||
        status.st_nlink != 1 || (status.st_mode & 077) != 0) {
        return nullptr;
    }
    try {
        auto& opening = parts->opening.emplace(parts->file.get(), historyKey);
        if (!takesBinding(readBinding(opening))) return nullptr;
        // The source refers to the OpeningReader inside the heap-allocated Parts, so it stays
        // valid when the unique_ptr to Parts is moved into the result.
        parts->entries.emplace([&opening](void* bytes, std::size_t size) { opening.read(bytes, size); });
    } catch (const std::exception&) {
        return nullptr;
    }
    return std::unique_ptr<ClipboardSearchIndexCopyReader>(new ClipboardSearchIndexCopyReader(std::move(parts)));
}

std::unique_ptr<ClipboardHistorySearchIndex> ClipboardSearchIndexCopyReader::makeIndex() const {
    // `entries` holds a value in every reader that open returns, since open gives up before this
    // point otherwise.
    return parts_->entries->makeIndex();
}

std::int64_t ClipboardSearchIndexCopyReader::totalContentBytes() const noexcept {
    return parts_->entries->totalContentBytes();
}

// Returns true only after the last entry was read and the file's end confirmed. Until then the
// index is partial, and later chunks may still fail to open; such failures throw here, unlike in
// open.
bool ClipboardSearchIndexCopyReader::readInto(ClipboardHistorySearchIndex& index, std::size_t count,
                                              const std::function<bool(const platform::Uuid&, bool&)>& keep) {
    if (!parts_->entries->readInto(index, count, keep)) return false;
    parts_->opening->finish();
    return true;
}

std::unique_ptr<ClipboardHistorySearchIndex>
loadClipboardSearchIndex(const std::filesystem::path& folder, platform::ByteView historyKey,
                         const std::function<bool(const ClipboardSearchIndexBinding&)>& takesBinding) {
    auto reader = ClipboardSearchIndexCopyReader::open(folder, historyKey, takesBinding);
    if (!reader) return nullptr;
    try {
        auto index = reader->makeIndex();
        // SIZE_MAX asks for all entries in one call, so the returned value needs no look. The
        // callback keeps every entry with its stored favourite mark.
        reader->readInto(*index, SIZE_MAX, [](const platform::Uuid&, bool&) { return true; });
        return index;
    } catch (const std::exception&) {
        // A failure midway drops the partly filled index instead of returning it.
        return nullptr;
    }
}

// Layout: format, binding of the copy the changes apply to, the counter after them, then three
// lists, each preceded by its count in 64 bits. loadClipboardSearchIndexChanges reads the same
// sequence, so both must change together.
void saveClipboardSearchIndexChanges(const std::filesystem::path& folder, const ClipboardSearchIndexChanges& changes,
                                     platform::ByteView historyKey) {
    writeSealedIndexFile(folder, kClipboardSearchIndexChangesFileName, historyKey, [&](SealingWriter& writer) {
        writer.write(&kChangesFormat, sizeof kChangesFormat);
        writeBinding(writer, changes.copy);
        writer.write(&changes.changeCounter, sizeof changes.changeCounter);
        const std::uint64_t appended = changes.appendedRows.size();
        writer.write(&appended, sizeof appended);
        writer.write(changes.appendedRows.data(), changes.appendedRows.size() * sizeof(std::int64_t));
        const std::uint64_t favorites = changes.favorites.size();
        writer.write(&favorites, sizeof favorites);
        for (const auto& [id, favorite] : changes.favorites) {
            writer.write(id.bytes().data(), id.bytes().size());
            // Written as a byte of 0 or 1, so the file does not depend on how bool is stored and
            // the loader can refuse other values.
            const std::uint8_t flag = favorite ? 1 : 0;
            writer.write(&flag, 1);
        }
        const std::uint64_t erased = changes.erased.size();
        writer.write(&erased, sizeof erased);
        for (const auto& id : changes.erased) writer.write(id.bytes().data(), id.bytes().size());
    });
}

// Gives all the changes or none: a wrong format, a count over the limit, a flag above 1, bytes
// left over or any failure to open yields nullopt.
std::optional<ClipboardSearchIndexChanges> loadClipboardSearchIndexChanges(const std::filesystem::path& folder,
                                                                           platform::ByteView historyKey) {
    ClipboardSearchIndexChanges changes;
    const bool read =
        readSealedIndexFile(folder, kClipboardSearchIndexChangesFileName, historyKey, [&](OpeningReader& reader) {
            std::uint64_t format = 0;
            reader.read(&format, sizeof format);
            if (format != kChangesFormat) return false;
            changes.copy = readBinding(reader);
            reader.read(&changes.changeCounter, sizeof changes.changeCounter);
            std::uint64_t appended = 0;
            reader.read(&appended, sizeof appended);
            // Tested before the resize, so a senseless count cannot cause a huge allocation.
            if (appended > kMaximumChanges) return false;
            changes.appendedRows.resize(static_cast<std::size_t>(appended));
            reader.read(changes.appendedRows.data(), changes.appendedRows.size() * sizeof(std::int64_t));
            std::uint64_t favorites = 0;
            reader.read(&favorites, sizeof favorites);
            if (favorites > kMaximumChanges) return false;
            for (std::uint64_t index = 0; index < favorites; ++index) {
                platform::Uuid::Storage id{};
                reader.read(id.data(), id.size());
                std::uint8_t flag = 0;
                reader.read(&flag, 1);
                if (flag > 1) return false;
                changes.favorites.emplace_back(platform::Uuid(id), flag == 1);
            }
            std::uint64_t erased = 0;
            reader.read(&erased, sizeof erased);
            if (erased > kMaximumChanges) return false;
            for (std::uint64_t index = 0; index < erased; ++index) {
                platform::Uuid::Storage id{};
                reader.read(id.data(), id.size());
                changes.erased.emplace_back(id);
            }
            return true;
        });
    // Lists filled before a failure are discarded along with `changes`.
    if (!read) return std::nullopt;
    return changes;
}

// The result of unlink is ignored, so a file that does not exist is no error.
void removeClipboardSearchIndexChanges(const std::filesystem::path& folder) noexcept {
    const auto path = folder / std::string(kClipboardSearchIndexChangesFileName);
    ::unlink(path.c_str());
}

void removeClipboardSearchIndex(const std::filesystem::path& folder) noexcept {
    const auto path = folder / std::string(kClipboardSearchIndexFileName);
    ::unlink(path.c_str());
    // The copy goes first: stopping between the two steps leaves changes without a copy, never a
    // copy stripped of the changes noted against it.
    removeClipboardSearchIndexChanges(folder);
}

} // namespace tessory::storage
