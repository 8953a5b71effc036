// The panel model's product facts: the rows of the quick stage and the facts
// row, the home's status line and the login observation hint, built by the
// decisions in ProductFacts from what the model holds.

#include "Surface/decisions/ProductFactLayout.hpp"
#include "Surface/model/PreviewSurfaceModel.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <algorithm>

namespace tessory::app {

// Builds the short facts the panel shows from the state the model holds, and keeps them current.
// The gathered input is also the cache key for the fact rows, so rows and text widths are worked
// out again only when something in it changes. The home status and the login hint are computed
// afresh on every call. The compact and notch facts depend on the displayed time, which the clock
// refresh moves forward before it publishes and sets a one-shot timer for the next refresh, and
// that timer calls the same refresh again.
ProductFactInput PreviewSurfaceModel::productFactInput() const {
    ProductFactInput input;
    input.cue = productUpdate_.cue;
    input.pluginEnabled = codexAccountPoolPluginState_ == CodexAccountPoolPluginInstallState::enabled;
    // While the plugin is not enabled the account fields keep their defaults, so changes to the
    // accounts do not alter the input and the cached rows stay in use.
    if (input.pluginEnabled) {
        const auto compact = codexAccountsDisplay_.compactPresentation(displayNow_);
        input.accountFacts = compact.facts;
        input.userProvidedAccountName = compact.userProvidedAccountName.has_value();
        input.commandLineHost = runtime_.commandLineHost;
    }
    input.shelfCount = trayItemCount_;
    input.clipboardCount = clipboardSavedItemCount_;
    input.language = resolvedLanguage();
    return input;
}

// The returned reference points into the cache. A later call with a different input overwrites the
// rows it refers to, so a caller that needs them for longer has to copy them.
const ProductFactRows& PreviewSurfaceModel::productFactRows() const {
    auto input = productFactInput();
    if (factRowsCache_ && factRowsCache_->input == input) return factRowsCache_->rows;
    // Widths measured for the previous rows are reused while the texts stay.
    std::map<std::pair<std::string, bool>, double> previous;
    // The old widths can be moved out because the entry they came from is replaced as a whole at
    // the end of this call.
    if (factRowsCache_) previous = std::move(factRowsCache_->widths);
    // The input is copied, not moved: building the rows still reads it below.
    FactRowsCache cache{input, {}, {}};
    const auto& measure = runtime_.measureFactText;
    // A width is looked for first among those of this build, then among the previous ones, and
    // only then measured. Just the texts asked for in this build enter the new map, so widths of
    // texts that are gone drop out instead of piling up.
    cache.rows = ProductFacts::rows(input, [&](const std::string& text, bool semibold) {
        // The weight is part of the key, since the same text has one width in semibold and another
        // in regular.
        const auto key = std::make_pair(text, semibold);
        if (const auto found = cache.widths.find(key); found != cache.widths.end()) return found->second;
        double width = 0;
        if (const auto kept = previous.find(key); kept != previous.end()) {
            width = kept->second;
        } else if (measure) {
            width = measure(text, semibold);
        }
        cache.widths.emplace(key, width);
        return width;
    });
    factRowsCache_ = std::move(cache);
    return factRowsCache_->rows;
}

// An equal update is ignored. A changed cue, phase, install permission or rail item refreshes the
// presentation and announces a fact change; anything else just raises the content revision and
// publishes. A download going from 10 to 20 received bytes in the same phase takes the second,
// cheaper path.
void PreviewSurfaceModel::setProductUpdate(ProductUpdateFacts update) {
    if (update == productUpdate_) return;
    // Compared before the new value is stored, because the move below overwrites the old facts and
    // empties the argument.
    const bool shown = update.cue != productUpdate_.cue || update.phase != productUpdate_.phase ||
                       update.canInstall != productUpdate_.canInstall || update.railItem != productUpdate_.railItem;
    productUpdate_ = std::move(update);
    if (shown) refreshProductPresentation();
    bumpContentRevision();
    if (shown) announceFactChange();
    published();
}

int PreviewSurfaceModel::productFactColumnCount() const {
    return ProductFactLayout::factColumnCount(compactBudget().surfaceWidth, maximumSurfaceWidth_);
}

std::optional<std::string> PreviewSurfaceModel::homeStatus() const {
    using Phase = ZudoRerazSurfaceState::Phase;
    HomeStatusFacts facts;
    facts.updatePhase = productUpdate_.phase;
    facts.expectedBytes = productUpdate_.expectedBytes;
    facts.receivedBytes = productUpdate_.receivedBytes;
    // The version is handed on only when it can be installed, so the status has none to name
    // before that.
    if (productUpdate_.canInstall) facts.candidateVersion = productUpdate_.candidateVersion;
    // Translates the account state's phase into the decision's own enum, one to one. A phase added
    // to the state needs a case here, or the fact keeps its default.
    switch (zudoRerazState_.phase) {
    case Phase::idle: facts.accountPhase = HomeStatusFacts::AccountPhase::idle; break;
    case Phase::authorizing: facts.accountPhase = HomeStatusFacts::AccountPhase::authorizing; break;
    case Phase::importing: facts.accountPhase = HomeStatusFacts::AccountPhase::importing; break;
    case Phase::refreshing: facts.accountPhase = HomeStatusFacts::AccountPhase::refreshing; break;
    case Phase::switching: facts.accountPhase = HomeStatusFacts::AccountPhase::switching; break;
    }
    facts.accountNotice = zudoRerazState_.notice;
    facts.productNotice = productNotice_;
    // An error counts only while its seat is still in the account list. With seat b selected, an
    // error kept for b and only a listed, the search finds no match and the status gets no account
    // error.
    if (const auto& selected = zudoRerazState_.selectedSeatID) {
        const bool listed = std::any_of(zudoRerazState_.accounts.begin(), zudoRerazState_.accounts.end(),
                                        [&](const auto& account) { return account.id == *selected; });
        const auto error = zudoRerazState_.accountErrors.find(*selected);
        if (listed && error != zudoRerazState_.accountErrors.end()) facts.selectedAccountError = error->second;
    }
    const auto& list = codexAccountsDisplay_.savedAccountList();
    facts.savedListPlaceholder = list.placeholder();
    switch (list.kind()) {
    case boundary::CodexSavedAccountList::Kind::unavailable:
        facts.savedListState = HomeStatusFacts::SavedListState::unavailable;
        break;
    case boundary::CodexSavedAccountList::Kind::loading:
        facts.savedListState = HomeStatusFacts::SavedListState::loading;
        break;
    case boundary::CodexSavedAccountList::Kind::loaded:
        facts.savedListState = HomeStatusFacts::SavedListState::loaded;
        break;
    }
    facts.pendingImportCount = zudoRerazState_.pendingImportCount;
    facts.language = resolvedLanguage();
    return ProductFacts::homeStatus(facts);
}

// In the product language: every caller shows it as help as it is.
std::string PreviewSurfaceModel::currentLoginObservationHint() const {
    // A desktop host whose state is not known yet counts as not running.
    const auto hint = ProductFacts::loginObservationHint(zudoRerazState_.currentDisplayMatchedSeatID().has_value(),
                                                         zudoRerazState_.desktopHostIsRunning.value_or(false));
    return product::ProductStrings::text(hint, resolvedLanguage()).str();
}

// ---- compact facts and their refresh ----

platform::SwiftDate PreviewSurfaceModel::wallNow() const {
    // The scheduler's clock is preferred, so that displayed times and timer delays come from one
    // source. The system time is brought to nanoseconds because both branches must have the same
    // type.
    const auto now = runtime_.scheduler ? runtime_.scheduler->clock().wallNow()
                                        : std::chrono::time_point_cast<std::chrono::nanoseconds>(
                                              std::chrono::system_clock::now());
    return platform::SwiftDate::fromSystemTime(std::chrono::time_point_cast<platform::SystemTime::duration>(now));
}

// Gives nothing unless the plugin is enabled and the desktop host is known to run, one placeholder
// when no account can be named, and the full facts otherwise.
std::vector<boundary::CompactAccountFact> PreviewSurfaceModel::compactFacts() const {
    if (codexAccountPoolPluginState_ != CodexAccountPoolPluginInstallState::enabled ||
        !zudoRerazState_.desktopHostIsRunning.value_or(false)) {
        return {};
    }
    if (!zudoRerazState_.currentDisplayMatchedSeatID() && !codexAccountsDisplay_.compactDisplayAccount(displayNow_)) {
        // In the language shown, as every other fact of the strip.
        const std::string unconfirmed = product::ProductStrings::text("桌面账号待确认", resolvedLanguage()).str();
        // The placeholder's id is "account", not "reset", so scheduling a refresh finds no reset
        // time to wait for while it is shown.
        return {boundary::CompactAccountFact::make("account", "ChatGPT", unconfirmed, unconfirmed,
                                                   std::nullopt, std::nullopt,
                                                   boundary::CompactAccountFact::Ink::neutral(), false)};
    }
    const auto language = resolvedLanguage() == product::ProductLanguage::english
                              ? boundary::CompactAccountLanguage::english
                              : boundary::CompactAccountLanguage::chinese;
    return boundary::CompactAccountPresentation::facts(codexAccountsDisplay_, displayNow_, language);
}

std::vector<boundary::CompactAccountFact> PreviewSurfaceModel::notchFacts() const {
    auto facts = compactFacts();
    // The same test as in compactFacts: here the list is empty or holds just the placeholder,
    // which is already in the shown language and must not go through the notch wording.
    if (!zudoRerazState_.currentDisplayMatchedSeatID() && !codexAccountsDisplay_.compactDisplayAccount(displayNow_)) {
        return facts;
    }
    const auto language = resolvedLanguage();
    return boundary::CompactAccountPresentation::notchFacts(
        std::move(facts), codexAccountsDisplay_, displayNow_,
        [language](const std::string& text, const std::optional<std::string>& identity) {
            return ProductFacts::localizeNotchText(text, identity, language);
        });
}

void PreviewSurfaceModel::refreshCompactClock() {
    // The displayed time moves first, because the presentation and the facts built below are
    // computed from it.
    displayNow_ = wallNow();
    refreshProductPresentation();
    bumpContentRevision();
    announceFactChange();
    published();
    scheduleCompactRefresh();
}

void PreviewSurfaceModel::scheduleCompactRefresh() {
    // Cancelled before anything else, so at most one refresh is pending, and the early returns
    // below leave none.
    displayRefreshTimer_.cancel();
    if (!runtime_.scheduler) return;
    std::optional<platform::SwiftDate> reset;
    const auto facts = compactFacts();
    // A reset date matters only while a reset fact is on show; otherwise a refresh at that moment
    // would change nothing in the strip.
    if (std::any_of(facts.begin(), facts.end(), [](const auto& fact) { return fact.id == "reset"; })) {
        reset = boundary::CompactAccountPresentation::nextRefreshDate(codexAccountsDisplay_, displayNow_);
    }
    std::optional<platform::SwiftDate> expiry;
    // Quota expiries count only while the accounts module is enabled. The compact account may also
    // be among the saved ones, and duplicates are not removed here.
    if (workspaceFacts_.enabledModules.contains(WorkspaceModule::accounts)) {
        std::vector<boundary::CodexAccountFacts> shown;
        if (auto account = codexAccountsDisplay_.compactDisplayAccount(displayNow_)) shown.push_back(std::move(*account));
        const auto& saved = codexAccountsDisplay_.savedAccounts();
        shown.insert(shown.end(), saved.begin(), saved.end());
        expiry = ProductFactLayout::nextDisplayedQuotaExpiry(shown, displayNow_);
    }
    // The candidates against the displayed time, the delay against the clock.
    const auto seconds = ProductFactLayout::compactRefreshDelay(reset, expiry, wallNow());
    // With neither a reset nor an expiry to wait for, no timer is set until something calls this
    // method again.
    if (!seconds) return;
    // The delay comes as fractional seconds and is cut to whole nanoseconds: 1.5 becomes
    // 1500000000.
    const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(*seconds));
    // The timer holds a weak handle to a pointer to the model, so a callback that fires after the
    // handle has expired does nothing. Locking it does not keep the model itself alive.
    std::weak_ptr<PreviewSurfaceModel*> weak = self_;
    displayRefreshTimer_ = runtime_.scheduler->scheduleAfter(platform::MonotonicClock::uptime, delay, [weak] {
        if (const auto self = weak.lock()) (*self)->refreshCompactClock();
    });
}

} // namespace tessory::app
