/*
 * Derives the quit card's content from the confirmation state, a notes flag and the language.
 */
#include "Surface/settings/QuitConfirmationCard.hpp"

#include "TessoryProductModel/strings/ProductStrings.hpp"

namespace tessory::app {

QuitConfirmationCard quitConfirmationCard(const UserQuitConfirmation& confirmation, bool notesNeedReconciliation,
                                          product::ProductLanguage language) {
    using product::ProductStrings;
    QuitConfirmationCard card;
    card.visible = confirmation.holdsSurface();
    // The quitting text covers any state that is not asking, so it has meaning only while visible
    // is true.
    card.question = confirmation.isPresented() ? ProductStrings::text("要退出 Tessory 吗？", language).str()
                                               : ProductStrings::text("正在退出 Tessory…", language).str();
    if (notesNeedReconciliation) {
        card.notesWarning =
            ProductStrings::text("备忘录操作结果尚未确认。退出不会重新提交；下次修改前请先读取并核对。", language).str();
    }
    card.buttonsEnabled = confirmation.isPresented();
    return card;
}

} // namespace tessory::app
