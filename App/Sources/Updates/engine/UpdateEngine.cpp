/*
 * Fetches the signed feed, picks an update from it, and downloads and verifies the archive. check
 * runs fetchFeed and newestUpdate; download and verify are separate steps, so the caller has to
 * pass the downloaded bytes to verify before using them. Transport failures surface as
 * UpdateEngineError, with cancellation kept as a case of its own.
 */
#include "Updates/engine/UpdateEngine.hpp"

#include "Updates/engine/UpdateSignature.hpp"

namespace tessory::updates {

namespace {

using Code = UpdateEngineError::Case;
using platform::HttpTransportError;

} // namespace

UpdateEngine::UpdateEngine(UpdateEngineOptions options, platform::HttpClient& http)
    : options_(std::move(options)), http_(http) {}

// Shared by the feed, signature and archive fetches. `unavailable` is the error for a status other
// than 200 and for most transport failures, and it also tells which kind of fetch this is.
platform::Bytes UpdateEngine::get(const std::string& url, std::uint64_t cap, Code unavailable,
                                  const std::function<void(std::size_t)>& onBytes, std::stop_token stop) const {
    platform::HttpRequest request;
    request.url = url;
    request.maximumBodyBytes = static_cast<std::size_t>(cap);
    request.onBodyBytes = onBytes;
    try {
        auto response = http_.perform(request, std::move(stop));
        if (response.status != 200) throw UpdateEngineError(unavailable);
        return std::move(response.body);
    } catch (const HttpTransportError& error) {
        if (error.errorCase() == platform::HttpTransportErrorKind::cancelled) throw UpdateEngineError(Code::cancelled);
        // The archive's cap is the length announced in the feed, so passing it means a mismatch;
        // an oversized feed or signature just gets its `unavailable` error.
        if (error.errorCase() == platform::HttpTransportErrorKind::dataLengthExceedsMaximum && unavailable == Code::archiveUnavailable) {
            throw UpdateEngineError(Code::archiveLengthMismatch);
        }
        throw UpdateEngineError(unavailable);
    }
}

std::vector<UpdateFeedItem> UpdateEngine::fetchFeed(std::stop_token stop) const {
    // Tested before any request, so a key of the wrong size costs no network traffic.
    if (options_.publicKey.size() != kEd25519PublicKeyBytes) throw UpdateEngineError(Code::feedSignatureInvalid);
    const auto feed = get(options_.feedURL, options_.maximumFeedBytes, Code::feedUnavailable, {}, stop);
    platform::Bytes signature;
    try {
        signature = get(options_.feedURL + ".sig", 4096, Code::feedSignatureMissing, {}, stop);
    } catch (const UpdateEngineError& error) {
        // A cancelled check must not be reported as a missing signature.
        if (error.errorCase() == Code::cancelled) throw;
        throw UpdateEngineError(Code::feedSignatureMissing);
    }
    const std::string_view signatureText(reinterpret_cast<const char*>(signature.data()), signature.size());
    if (signatureText.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        throw UpdateEngineError(Code::feedSignatureMissing);
    }
    // Checked over the raw bytes before parsing, so a feed whose signature fails never reaches
    // parseAppcast.
    if (!verifyUpdateSignature(options_.publicKey, feed, signatureText)) {
        throw UpdateEngineError(Code::feedSignatureInvalid);
    }
    return parseAppcast(feed);
}

std::optional<UpdateFeedItem> UpdateEngine::check(std::string_view installedBuild, std::stop_token stop) const {
    return newestUpdate(fetchFeed(std::move(stop)), installedBuild);
}

platform::Bytes UpdateEngine::download(const UpdateFeedItem& item, const DownloadProgress& progress,
                                       std::stop_token stop) const {
    if (!item.archiveURL || item.informationOnly) throw UpdateEngineError(Code::archiveRefused);
    // The announced length becomes the download cap below, so it has to be present and within the
    // limit first.
    if (!item.archiveLength || *item.archiveLength > options_.maximumArchiveBytes) {
        throw UpdateEngineError(Code::archiveLengthMismatch);
    }
    if (progress.expectedLength) progress.expectedLength(*item.archiveLength);
    auto bytes = get(*item.archiveURL, *item.archiveLength, Code::archiveUnavailable,
                     [&progress](std::size_t count) {
                         if (progress.received) progress.received(count);
                     },
                     std::move(stop));
    // get already refuses a body longer than announced; this catches a shorter one, such as 990
    // bytes where 1000 were announced.
    if (bytes.size() != *item.archiveLength) throw UpdateEngineError(Code::archiveLengthMismatch);
    return bytes;
}

void UpdateEngine::verify(const UpdateFeedItem& item, platform::ByteView archive) const {
    // A blank signature counts as missing, which leaves archiveSignatureInvalid for text that is
    // present but fails the check.
    if (!item.archiveSignature || item.archiveSignature->find_first_not_of(" \t\r\n") == std::string::npos) {
        throw UpdateEngineError(Code::archiveSignatureMissing);
    }
    if (!verifyUpdateSignature(options_.publicKey, archive, *item.archiveSignature)) {
        throw UpdateEngineError(Code::archiveSignatureInvalid);
    }
}

} // namespace tessory::updates
