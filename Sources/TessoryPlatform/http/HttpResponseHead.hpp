#pragma once
// The head of an HTTP response as libcurl hands it over, one line at a time:
// the status line and the header fields, for every response block a
// transfer sees (interim 1xx replies and followed redirects come first).
//
// - A line beginning "HTTP/" starts a new block: its status is read
//   ("HTTP/1.1 200 OK" and "HTTP/2 200" both give 200; 0 when unreadable) and
//   the fields read before are dropped.
// - "Name: value" adds a field, the value trimmed of blanks; repeated names
//   merge as HttpHeaders merges them. A line starting with a blank continues
//   the field before it (obsolete folding). A line without a name (no colon,
//   or one at its start) is ignored.
// - The empty line ends the head; lines after it and before another status
//   line (trailers of a chunked body) are not headers.
// - The lines of one transfer's head, every block and line end counted, hold
//   at most kMaximumBytes; the line that passes it, and every line after it,
//   is refused (Line::tooLarge) and the transfer is to end. Each line costs
//   time in proportion to its own length, so a head at the bound is read in
//   time linear in its size, however its fields repeat or fold.
// Pure and total: any bytes are taken. A plain value; not synchronised.

#include "TessoryPlatform/http/HttpHeaders.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tessory::platform {

class HttpResponseHead {
public:
    enum class Line { inHead, endsHead, afterHead, tooLarge };

    static constexpr std::size_t kMaximumBytes = 64 * 1024;

    // Takes one line, its line end (LF or CR LF) included or not.
    Line take(std::string_view line);

    int status() const noexcept { return status_; }
    const HttpHeaders& headers() const noexcept { return headers_; }
    HttpHeaders takeHeaders() noexcept {
        places_.clear();
        hasLastField_ = false;
        return std::move(headers_);
    }
    bool complete() const noexcept { return complete_; }
    bool tooLarge() const noexcept { return tooLarge_; }

private:
    void startBlock();
    void addField(std::string_view name, std::string_view value);

    int status_ = 0;
    HttpHeaders headers_;
    // Each field's place in headers_ by its name in lower case.
    std::unordered_map<std::string, std::size_t> places_;
    std::size_t lastField_ = 0; // the field a folded line continues
    bool hasLastField_ = false;
    std::size_t bytes_ = 0;
    bool complete_ = false;
    bool tooLarge_ = false;
};

// The status code of a status line, 0 when there is none to read.
int parseStatusLine(std::string_view line) noexcept;

} // namespace tessory::platform
