/*
 * Turns files already held in memory into a sorted list of findings by two separate searches. The
 * identity search cuts each line into overlapping candidate strings and asks the denylist about
 * them. The interface search looks for the policy's markers in the text that is left once the
 * allowances for that path have been applied. scan runs both and merges the results through a set.
 * The trimming and splitting helpers return views, so the text they were given must outlive what
 * they return.
 */
#include "TessoryAppBoundary/scan/BoundaryStaticVerifier.hpp"

#include "TessoryAppBoundary/base/BoundaryText.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"

#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/text/TextRegularExpression.hpp"

#include <algorithm>
#include <map>

namespace tessory::boundary {

namespace {

using Policy = BoundaryStaticScanPolicy;

// The characters stripped from both ends of a candidate value.
bool isBoundaryTrimCharacter(char character) noexcept {
    switch (character) {
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case '"':
    case '\'':
    case '`':
    case ',':
    case ';':
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}': return true;
    default: return false;
    }
}

// Every stripped character is ASCII, so going byte by byte cannot cut a UTF-8 sequence. Nested
// wrappers go in one call: ("abc"); becomes abc. Text made only of such characters gives an empty
// view.
std::string_view trimmedOfBoundaryCharacters(std::string_view text) noexcept {
    while (!text.empty() && isBoundaryTrimCharacter(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBoundaryTrimCharacter(text.back())) text.remove_suffix(1);
    return text;
}

// Narrower than the trim above: quotes, brackets and carriage returns stay, because directives and
// allowed lines are compared as exact text.
std::string_view trimmedOfSpacesAndTabs(std::string_view text) noexcept {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Splits at every newline character (line feed, vertical tab, form feed,
// carriage return, U+0085, U+2028, U+2029; CR LF ends one line). Empty lines are
// kept; callers drop them where they must.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t index = 0;
    while (index < text.size()) {
        const unsigned char byte = static_cast<unsigned char>(text[index]);
        std::size_t breakLength = 0;
        if (byte == '\n' || byte == '\v' || byte == '\f') {
            breakLength = 1;
        } else if (byte == '\r') {
            // The bounds test comes first because a carriage return may be the last byte. Taking
            // CR LF as one break avoids an extra empty line between the two.
            breakLength = index + 1 < text.size() && text[index + 1] == '\n' ? 2 : 1;
        } else if (byte == 0xC2 && index + 1 < text.size() && static_cast<unsigned char>(text[index + 1]) == 0x85) {
            // U+0085 is the bytes C2 85 in UTF-8, and U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
            // The lead byte alone also starts other characters, so the whole sequence is compared.
            breakLength = 2;
        } else if (byte == 0xE2 && index + 2 < text.size() && static_cast<unsigned char>(text[index + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[index + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[index + 2]) == 0xA9)) {
            breakLength = 3;
        }
        if (breakLength == 0) {
            ++index;
            continue;
        }
        lines.push_back(text.substr(start, index - start));
        index += breakLength;
        start = index;
    }
    // The rest after the last break is always added: "a\n" gives "a" and an empty line, and empty
    // text gives one empty line.
    lines.push_back(text.substr(start));
    return lines;
}

// Works in one pass from left to right and does not search text that a removal has joined: taking
// "ab" out of "aabb" leaves "ab".
void removeEveryOccurrence(std::string& text, std::string_view removed) {
    // An empty string would be found at start again and again without moving it, and the loop
    // would not end.
    if (removed.empty()) return;
    std::string result;
    std::size_t start = 0;
    while (true) {
        const std::size_t found = text.find(removed, start);
        if (found == std::string::npos) break;
        result.append(text, start, found - start);
        start = found + removed.size();
    }
    // A hit moves start past at least one character, so zero means nothing was found and the text
    // can stay as it is.
    if (start == 0) return;
    result.append(text, start, std::string::npos);
    text = std::move(result);
}

// Null means the marker has no test of its own and is searched by its literal alone. The pointer
// is used after the return, so the policy's table has to outlive this call.
const Policy::MarkerTest* markerTestFor(std::string_view code) {
    for (const auto& test : Policy::markerTests()) {
        if (test.code == code) return &test;
    }
    return nullptr;
}

// The compiled patterns of the marker tests, built once; a compiled expression
// may be used by any number of threads at once.
const platform::RegularExpression& compiledPattern(const std::string& pattern) {
    // Initialisation of a local static runs once even when several threads arrive together. Tests
    // that share a pattern share one entry.
    static const std::map<std::string, platform::RegularExpression> compiled = [] {
        std::map<std::string, platform::RegularExpression> table;
        for (const auto& test : Policy::markerTests()) {
            if (!test.pattern.empty()) table.emplace(test.pattern, platform::RegularExpression(test.pattern));
        }
        return table;
    }();
    // Throws for a pattern that is not in the marker tests, so pass only a pattern taken from that
    // table.
    return compiled.at(pattern);
}

// Expressions run over repaired UTF-8, while the literal search in containsForbiddenMarker runs
// over the bytes as they are.
bool patternMatches(const std::string& pattern, std::string_view text) {
    return compiledPattern(pattern).containsMatch(text::repairedUtf8(text));
}

} // namespace

std::optional<BoundaryDenylistRuleID> BoundaryScanFindingKind::deniedRule() const noexcept {
    if (const auto* rule = std::get_if<BoundaryDenylistRuleID>(&value_)) return *rule;
    return std::nullopt;
}

std::string BoundaryScanFindingKind::description() const {
    if (const auto rule = deniedRule()) return "deniedIdentity(" + std::string(toRaw(*rule)) + ")";
    return "forbiddenAPI(" + *forbiddenCode() + ")";
}

std::ostream& operator<<(std::ostream& out, const BoundaryScanFinding& finding) {
    return out << finding.relativePath << ": " << finding.kind.description();
}

std::vector<BoundaryScanFinding> BoundaryStaticVerifier::scan(const std::vector<BoundaryScannableFile>& files) {
    // The set gives the order by path and then kind, and folds repeats, such as the same file
    // listed twice.
    std::set<BoundaryScanFinding> findings;
    for (const auto& file : files) {
        for (auto& finding : scanIdentity(file)) findings.insert(std::move(finding));
        // scanForbiddenAPIs makes this test again for callers that use it directly.
        if (Policy::isForbiddenAPIProductionPath(file.relativePath)) {
            for (auto& finding : scanForbiddenAPIs(file)) findings.insert(std::move(finding));
        }
    }
    return {findings.begin(), findings.end()};
}

std::vector<BoundaryScanFinding> BoundaryStaticVerifier::scanIdentity(const BoundaryScannableFile& file) {
    if (Policy::classification(file.relativePath) != BoundaryScanClassification::activeValue) return {};
    // A finding names the rule and not the matched value, so many candidates that hit one rule
    // give a single finding.
    std::set<BoundaryDenylistRuleID> rules;
    for (const auto& candidate : candidateValues(file.contents)) {
        const std::string lower = text::lowercased(candidate);
        for (const auto scope : Policy::productionDenylistScopes()) {
            // Each scope adds at most one rule per candidate. The candidate goes in both as
            // written and in lower case.
            if (const auto rule = BoundaryDenylist::firstMatch(candidate, lower, scope)) rules.insert(*rule);
        }
    }
    std::vector<BoundaryScanFinding> findings;
    for (const auto rule : rules) {
        findings.push_back({file.relativePath, BoundaryScanFindingKind::deniedIdentity(rule)});
    }
    return findings;
}

std::vector<BoundaryScanFinding> BoundaryStaticVerifier::scanForbiddenAPIs(const BoundaryScannableFile& file) {
    if (!Policy::isForbiddenAPIProductionPath(file.relativePath)) return {};
    // Looked up once per file and not per marker, because a file of the right shape has its whole
    // contents hashed.
    const auto* adapter = reviewedNativeAdapter(file);
    std::vector<BoundaryScanFinding> findings;
    for (const auto& marker : Policy::forbiddenProductionAPIMarkers(file.relativePath)) {
        // The adapter excuses only the codes it lists; other markers are still searched for in the
        // same file.
        if (adapter && adapter->codes.contains(marker.code)) continue;
        if (containsForbiddenMarker(marker, file)) {
            findings.push_back({file.relativePath, BoundaryScanFindingKind::forbiddenAPI(marker.code)});
        }
    }
    return findings;
}

// Null when the path has no stem, the stem has no entry, or the contents differ from the record.
// Any edit to an adapter file therefore ends its exemption until the recorded digest is updated
// too.
const BoundaryStaticScanPolicy::ReviewedNativeAdapter*
BoundaryStaticVerifier::reviewedNativeAdapter(const BoundaryScannableFile& file) {
    const auto stem = Policy::sourceStem(file.relativePath);
    if (!stem) return nullptr;
    const auto& adapters = Policy::reviewedNativeAdapters();
    const auto entry = adapters.find(*stem);
    if (entry == adapters.end()) return nullptr;
    return nativeAdapterApplies(entry->second, file.contents) ? &entry->second : nullptr;
}

bool BoundaryStaticVerifier::nativeAdapterApplies(const BoundaryStaticScanPolicy::ReviewedNativeAdapter& adapter,
                                                  std::string_view contents) {
    // The cheap shape tests run before the hash. Line feeds are part of the comparison, so a file
    // with CR LF endings does not qualify.
    if (!contents.starts_with("#if " + adapter.scope + "\n") || !contents.ends_with("#endif\n")) return false;
    // An adapter with no recorded digest never applies. The digests are compared as text, so the
    // record must use the same letter case as sha256Hex.
    return !adapter.sha256.empty() && platform::sha256Hex(contents) == adapter.sha256;
}

// Collects overlapping readings of each line, so a value is found whether it stands alone, in
// quotes or after a key. The line id: "a.b", x gives the whole line, a.b from the quotes, a.b", x
// from after the colon, and the fields id: and a.b and x.
std::set<std::string> BoundaryStaticVerifier::candidateValues(std::string_view text) {
    std::set<std::string> candidates;
    const auto add = [&candidates](std::string_view value) {
        if (!value.empty()) candidates.emplace(value);
    };
    for (const auto line : splitLines(text)) {
        if (line.empty()) continue;
        add(trimmedOfBoundaryCharacters(line));
        for (auto& quoted : quotedValues(line)) {
            if (!quoted.empty()) candidates.insert(std::move(quoted));
        }
        // Each separator cuts at its first place only, so a=b=c gives b=c.
        for (const char separator : {'=', ':'}) {
            const std::size_t found = line.find(separator);
            if (found != std::string_view::npos) add(trimmedOfBoundaryCharacters(line.substr(found + 1)));
        }
        // Fields between white space and the separators , ; ( ) [ ] { }.
        std::size_t fieldStart = 0;
        std::size_t offset = 0;
        while (offset < line.size()) {
            // nextScalar moves offset past the character, so its start is kept here: the field
            // ends before the separator and the next begins after it, even when the separator
            // takes several bytes.
            const std::size_t scalarStart = offset;
            const char32_t scalar = text::nextScalar(line, offset);
            const bool separates = platform::isWhitespaceOrNewline(scalar) || scalar == U',' || scalar == U';' ||
                scalar == U'(' || scalar == U')' || scalar == U'[' || scalar == U']' || scalar == U'{' ||
                scalar == U'}';
            if (separates) {
                add(trimmedOfBoundaryCharacters(line.substr(fieldStart, scalarStart - fieldStart)));
                fieldStart = offset;
            }
        }
        // The last field has no separator behind it and would otherwise be lost.
        add(trimmedOfBoundaryCharacters(line.substr(fieldStart)));
    }
    return candidates;
}

// Reads values in single or double quotes. The other kind of quote inside a value is ordinary
// text, and a value still open at the end of the line is dropped.
std::vector<std::string> BoundaryStaticVerifier::quotedValues(std::string_view line) {
    std::vector<std::string> values;
    char delimiter = 0;
    std::string collected;
    std::size_t offset = 0;
    while (offset < line.size()) {
        const std::size_t start = offset;
        const char32_t scalar = text::nextScalar(line, offset);
        if (delimiter == 0) {
            if (scalar == U'"' || scalar == U'\'') {
                delimiter = static_cast<char>(scalar);
                collected.clear();
            }
            continue;
        }
        // The backslash is dropped and the next character is kept as written, so "a\"b" gives a"b
        // and \n gives the letter n. An escaped quote thus does not close the value.
        if (scalar == U'\\') {
            if (offset < line.size()) {
                const std::size_t literalStart = offset;
                text::nextScalar(line, offset);
                collected.append(line.substr(literalStart, offset - literalStart));
            }
            continue;
        }
        if (scalar == static_cast<char32_t>(delimiter)) {
            values.push_back(collected);
            delimiter = 0;
            continue;
        }
        collected.append(line.substr(start, offset - start));
    }
    return values;
}

// Leaves out lines under a TESSORY_DEV conditional, along with the conditional directives
// themselves. Where the structure cannot be followed it returns the whole text, so more is
// searched and not less.
std::string BoundaryStaticVerifier::outsideDevOnlyBlocks(std::string_view text) {
    // Block comments and multi-line or raw literals can hide or fake a
    // directive: then nothing is left out.
    if (text.find("/*") != std::string_view::npos || text.find("*/") != std::string_view::npos ||
        text.find("\"\"\"") != std::string_view::npos || text.find("R\"") != std::string_view::npos) {
        return std::string(text);
    }
    // One entry per open conditional, innermost last; true while the lines belong to its
    // development branch.
    std::vector<bool> developmentFrames;
    std::string result;
    bool first = true;
    for (const auto line : splitLines(text)) {
        // Cutting the comment first lets "#endif // note" count as "#endif". With no comment, find
        // gives npos and substr takes the whole line.
        std::string_view code = line.substr(0, line.find("//"));
        code = trimmedOfSpacesAndTabs(code);
        // "#  if" is the same directive as "#if".
        std::string directive;
        if (code.starts_with('#')) {
            directive.push_back('#');
            directive.append(trimmedOfSpacesAndTabs(code.substr(1)));
        }
        if (directive.starts_with("#if ") || directive.starts_with("#ifdef ") || directive.starts_with("#ifndef ")) {
            // Only these two exact forms open a development block. A compound condition or #ifndef
            // pushes false, so its lines stay in the text, yet the entry is needed to pair with
            // its #endif.
            developmentFrames.push_back(directive == "#if TESSORY_DEV" || directive == "#ifdef TESSORY_DEV");
            continue;
        }
        if (directive.starts_with("#else") || directive.starts_with("#elif")) {
            // The other branch of a development block is kept, unless an enclosing block is still
            // a development one.
            if (!developmentFrames.empty()) developmentFrames.back() = false;
            continue;
        }
        if (directive == "#endif") {
            if (!developmentFrames.empty()) developmentFrames.pop_back();
            continue;
        }
        // Looks at all frames and not just the innermost: an ordinary #if nested in a development
        // block pushes false, but its lines are still left out.
        if (std::find(developmentFrames.begin(), developmentFrames.end(), true) != developmentFrames.end()) continue;
        // A flag is used because result may still be empty after a first kept line that was itself
        // empty.
        if (!first) result.push_back('\n');
        result.append(line);
        first = false;
    }
    // A conditional left open means the frames cannot be relied on, so the whole text is searched.
    if (!developmentFrames.empty()) return std::string(text);
    return result;
}

// The order matters: development blocks go first, then the texts removed for this marker
// everywhere, then those removed for this path, and only then does the search run.
bool BoundaryStaticVerifier::containsForbiddenMarker(const BoundaryForbiddenAPIMarker& marker,
                                                     const BoundaryScannableFile& file) {
    std::vector<const Policy::PathMarkerAllowance*> allowances;
    if (const auto stem = Policy::sourceStem(file.relativePath)) {
        for (const auto& allowance : Policy::pathMarkerAllowances()) {
            // Both the code and the path must fit, so an allowance for one marker does not excuse
            // another in the same file. Several may apply together.
            if (allowance.code == marker.code && Policy::ungroupedStem(allowance.path) == *stem)
                allowances.push_back(&allowance);
        }
    }
    using Kind = Policy::PathMarkerAllowance::Kind;
    const auto hasKind = [&allowances](Kind kind) {
        return std::any_of(allowances.begin(), allowances.end(), [kind](const auto* a) { return a->kind == kind; });
    };

    std::string text = hasKind(Kind::outsideDevelopmentBlocks) ? outsideDevOnlyBlocks(file.contents) : file.contents;
    const auto* test = markerTestFor(marker.code);
    if (test) {
        for (const auto& removed : test->removedEverywhere) removeEveryOccurrence(text, removed);
    }
    for (const auto* allowance : allowances) {
        if (allowance->kind != Kind::removedTexts) continue;
        for (const auto& removed : allowance->texts) removeEveryOccurrence(text, removed);
    }

    const auto matches = [&](std::string_view part) {
        // A pattern replaces the literal. A test without one still contributes its removals above.
        if (test && !test->pattern.empty()) return patternMatches(test->pattern, part);
        return part.find(marker.literal) != std::string_view::npos;
    };

    // With allowed lines the search goes line by line. A listed text must equal the whole line as
    // it stands after the removals, less outer spaces and tabs; one matching line that is not
    // listed is enough to report the marker.
    if (hasKind(Kind::allowedLines)) {
        for (const auto line : splitLines(text)) {
            const auto trimmed = trimmedOfSpacesAndTabs(line);
            if (!matches(trimmed)) continue;
            const bool allowed = std::any_of(allowances.begin(), allowances.end(), [trimmed](const auto* allowance) {
                return allowance->kind == Kind::allowedLines &&
                    std::find(allowance->texts.begin(), allowance->texts.end(), trimmed) != allowance->texts.end();
            });
            if (!allowed) return true;
        }
        return false;
    }
    return matches(text);
}

} // namespace tessory::boundary

// Equal kinds must hash alike, so each branch uses nothing but the value held.
std::size_t std::hash<tessory::boundary::BoundaryScanFindingKind>::operator()(
    const tessory::boundary::BoundaryScanFindingKind& kind) const noexcept {
    if (const auto rule = kind.deniedRule()) return std::hash<int>{}(static_cast<int>(*rule));
    return std::hash<std::string>{}(*kind.forbiddenCode()) ^ 0x9e3779b97f4a7c15ULL;
}

std::size_t std::hash<tessory::boundary::BoundaryScanFinding>::operator()(
    const tessory::boundary::BoundaryScanFinding& finding) const noexcept {
    // The path hash also enters through the shifted terms below, so path and kind do not play
    // interchangeable parts.
    const std::size_t path = std::hash<std::string>{}(finding.relativePath);
    return path ^
        (std::hash<tessory::boundary::BoundaryScanFindingKind>{}(finding.kind) + 0x9e3779b97f4a7c15ULL + (path << 6) +
         (path >> 2));
}
