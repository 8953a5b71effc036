/*
 * Turns a captured exception into one WorkspaceNotesError, and that error into the text of a
 * notice. mapped() rethrows the exception and sorts it by type, so backend failures and
 * cancellation become cases. noticeFor() then picks a fixed sentence for the case and adds a
 * number for automationFailure alone. Both failure classes build their what() text from the case
 * name.
 */
#include "Notes/records/WorkspaceNotesError.hpp"

#include "TessoryPlatform/runtime/Task.hpp"

#include <array>

namespace tessory::notes {

namespace {

// toString() indexes this by the enumerator's value, so the order must stay that of
// WorkspaceNotesErrorCase: unknownWriteResult has value 5 and is the sixth entry.
constexpr std::array<std::string_view, 12> kCodeNames{
    "automationFailure", "permissionDenied", "unavailable", "unsupportedContent", "changedElsewhere",
    "unknownWriteResult", "cancelled", "contentTooLarge", "notRunning", "deletionBlocked",
    "deletionLocationUnverified", "deletionStorageUnavailable",
};

constexpr std::string_view kUnavailableNotice = "备忘录文件夹暂不可用，已有内容保持。";

// The numbers that mean automation was refused or would need consent.
bool isPermissionNumber(std::int64_t number) noexcept { return number == -1743 || number == -1744; }

std::string pidFailureMessage(WorkspaceNotesPIDFailure::Case code) {
    switch (code) {
    case WorkspaceNotesPIDFailure::Case::remote: return "notes backend failure: remote";
    case WorkspaceNotesPIDFailure::Case::targetGone: return "notes backend failure: targetGone";
    case WorkspaceNotesPIDFailure::Case::deadline: return "notes backend failure: deadline";
    case WorkspaceNotesPIDFailure::Case::malformed: return "notes backend failure: malformed";
    }
    return "notes backend failure";
}

} // namespace

std::string_view toString(WorkspaceNotesError::Case code) noexcept { return kCodeNames[static_cast<std::size_t>(code)]; }

// A number given with another case is dropped to 0, so operator== cannot tell two errors of that
// case apart by it.
WorkspaceNotesError::WorkspaceNotesError(Case code, std::int64_t number)
    : CaseError(code, "notes error: " + std::string(toString(code))),
      number_(code == Case::automationFailure ? number : 0) {}

WorkspaceNotesPIDFailure::WorkspaceNotesPIDFailure(Case code, std::int32_t remoteCode)
    : CaseError(code, pidFailureMessage(code)), remoteCode_(code == Case::remote ? remoteCode : 0) {}

std::string noticeFor(const WorkspaceNotesError& error) {
    using Case = WorkspaceNotesError::Case;
    switch (error.errorCase()) {
    case Case::automationFailure:
        return "备忘录文件夹操作失败（错误 " + std::to_string(error.number()) + "），请重新读取；已有内容保持。";
    case Case::permissionDenied: return "尚未获准访问备忘录文件夹，请检查该文件夹的访问权限。";
    case Case::unavailable:
    case Case::cancelled: return std::string(kUnavailableNotice);
    case Case::unsupportedContent: return "此备忘录包含未验证的复杂内容，已保留只读。";
    case Case::changedElsewhere: return "备忘录已在别处改变，请重新读取后编辑。";
    case Case::unknownWriteResult: return "写入结果尚未确认，请重新读取；不会重复提交。";
    case Case::contentTooLarge: return "内容过长，尚未提交修改；原内容保留。";
    case Case::notRunning: return "未能打开备忘录文件夹，请稍后重新读取。";
    case Case::deletionBlocked: return "此条目的删除结果待核对，已持久保留只读；重新读取不会再次删除。";
    case Case::deletionLocationUnverified:
        return "此位置尚未确认是默认活动文件夹；为避免永久删除或改写回收内容，当前只读。";
    case Case::deletionStorageUnavailable: return "删除保护记录暂不可核验，当前只读；已有内容保持。";
    }
    return std::string(kUnavailableNotice);
}

std::string noticeFor(std::exception_ptr error) {
    try {
        // std::rethrow_exception must not be given a null pointer; null skips the throw and ends
        // at the unavailable notice, as a foreign exception does.
        if (error) std::rethrow_exception(error);
    } catch (const WorkspaceNotesError& notesError) {
        return noticeFor(notesError);
    } catch (...) {
    }
    return std::string(kUnavailableNotice);
}

WorkspaceNotesError mapped(std::exception_ptr error) {
    using Case = WorkspaceNotesError::Case;
    try {
        if (error) std::rethrow_exception(error);
    } catch (const WorkspaceNotesError& notesError) {
        return notesError;
    } catch (const WorkspaceNotesPIDFailure& failure) {
        if (failure.errorCase() == WorkspaceNotesPIDFailure::Case::remote) {
            // A remote code of -1743 becomes permissionDenied and loses its number; -1700, say,
            // becomes automationFailure with number -1700.
            if (isPermissionNumber(failure.remoteCode())) return WorkspaceNotesError(Case::permissionDenied);
            return WorkspaceNotesError(Case::automationFailure, failure.remoteCode());
        }
    } catch (const platform::CancellationError&) {
        return WorkspaceNotesError(Case::cancelled);
    } catch (...) {
    }
    // Reached by a null pointer, by an unknown exception and by targetGone, deadline and
    // malformed, since the handler above returns only for remote.
    return WorkspaceNotesError(Case::unavailable);
}

} // namespace tessory::notes
