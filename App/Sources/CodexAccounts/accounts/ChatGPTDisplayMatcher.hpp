#pragma once
// Which saved account the ChatGPT desktop application shows, decided from one
// observed value, the caller's saved accounts and their last-read profiles.
// Pure: no input, no output, no clock (every time is passed in); any thread.
//
// completeValue tells whether a value is complete enough to be matched: an
// e-mail address cut short by the display ("ada@exam…", "ada@example...") is
// not. It never trims, folds or rewrites the value. The transport's display
// e-mail read applies the same test.

#include "CodexAccounts/accounts/ChatGPTDisplayModel.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessory::app::ChatGPTDisplayMatcher {

using Field = ChatGPTDisplayObservation::Field;

// An observation older than this, or dated after now, is stale.
inline constexpr double kObservationLifetimeSeconds = 3.0;
// A profile read longer ago than this cannot decide a match.
inline constexpr double kProfileLifetimeSeconds = 3690.0;

// The value itself when it is complete for the field, else nothing. Both
// fields: non-empty, already trimmed, at most 320 UTF-8 bytes, no control,
// white-space or line-break character. email: exactly one "@" with a non-empty
// local part, a "." after it, no "…" and no "...". username: no "@", no "…",
// no "...", at most 128 characters.
std::optional<std::string> completeValue(const std::optional<std::string>& value, Field field);

// The one seat whose fresh profile carries the observed e-mail byte for byte,
// or the first reason that stops the decision, tested in this order: field and
// region, instance, catalogue revision, age of the observation (0 to 3 s),
// workspace when required, completeness of the e-mail, the subjects (none, or
// a seat twice), the candidates (those of the observed workspace, or all when
// it names none), each candidate's profile (present, read for that very
// subject, at most 3690 s old, with a complete e-mail), then one, none or
// several seats carrying the e-mail.
ChatGPTDisplayMatch match(const ChatGPTDisplayObservation& observation, const ChatGPTDisplayInstance& currentInstance,
                          const platform::Uuid& catalogRevision, const std::vector<ChatGPTDisplaySubject>& subjects,
                          const std::map<std::string, ChatGPTDisplayProfile>& profiles, platform::WallTime now,
                          bool requiresWorkspace);

} // namespace tessory::app::ChatGPTDisplayMatcher
