#include "Store/StoreError.h"

#include "Localization/L10n.h"

#include <sqlite3.h>

#include <cerrno>

namespace purslet {
namespace {

StoreError::Cause causeOfKind(StoreError::Kind kind) {
    switch (kind) {
    case StoreError::Kind::notADatabase:
        return StoreError::Cause::damaged;
    case StoreError::Kind::newerVersion:
        return StoreError::Cause::newerVersion;
    case StoreError::Kind::openFailed:
    case StoreError::Kind::saveFailed:
        break;
    }
    return StoreError::Cause::other;
}

// One sentence per cause; it reads right after an opening failure and after a failed save.
std::string_view causeSentence(StoreError::Cause cause) {
    switch (cause) {
    case StoreError::Cause::damaged:
        return "The database file is damaged or is not a Purslet database.";
    case StoreError::Cause::newerVersion:
        return "The database was created by a newer version of the app.";
    case StoreError::Cause::noPermission:
        return "Permission to use the database file was denied.";
    case StoreError::Cause::readOnly:
        return "The database file or its folder is read-only.";
    case StoreError::Cause::diskFull:
        return "There is not enough free space on the disk.";
    case StoreError::Cause::inUse:
        return "The database is in use by another Purslet window.";
    case StoreError::Cause::busy:
        return "A restore or an import is being written; try again when it has finished.";
    case StoreError::Cause::other:
        break;
    }
    return {};
}

} // namespace

StoreError::StoreError(Kind kind, std::string detail)
    : m_kind(kind), m_cause(causeOfKind(kind)), m_detail(std::move(detail)) {}

std::string StoreError::description() const {
    const std::string_view sentence = causeSentence(m_cause);
    std::string text;
    if (m_kind == Kind::saveFailed) {
        text = L10n::t("The changes could not be saved.");
        if (!sentence.empty())
            text += ' ' + L10n::t(sentence);
    } else {
        text =
            L10n::t(sentence.empty() ? std::string_view("The database file could not be opened.") : sentence);
    }
    // A cause without a sentence of its own keeps the technical detail, which is English: only
    // where the text around it is English too.
    if (m_cause == Cause::other && !m_detail.empty() && L10n::effectiveCode() == "en")
        text += " (" + m_detail + ")";
    return text;
}

StoreError::Cause StoreError::causeOfSystemError(int systemError) {
    switch (systemError) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return Cause::diskFull;
    case EACCES:
    case EPERM:
        return Cause::noPermission;
    case EROFS:
        return Cause::readOnly;
    case EAGAIN:
    case EBUSY:
        return Cause::inUse;
    default:
        return Cause::other;
    }
}

StoreError::Cause StoreError::causeOf(int sqliteCode, int systemError) {
    switch (sqliteCode & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return Cause::damaged;
    case SQLITE_FULL:
        return Cause::diskFull;
    case SQLITE_READONLY:
        // A read-only connection, file or folder; the system's reason wins when it is known
        // (a folder the app may not write to is a permission matter).
        return systemError == EACCES || systemError == EPERM ? Cause::noPermission : Cause::readOnly;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return Cause::noPermission;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Cause::inUse;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        return causeOfSystemError(systemError);
    default:
        return Cause::other;
    }
}

} // namespace purslet
