#include "Support/FileError.h"

#include "Localization/L10n.h"

#include <cerrno>

namespace purslet {

namespace {

// The system's reason in the interface language where we have a text of our own, else the
// system's message (which is English).
std::string reasonText(std::error_code code) {
    if (code.category() == std::generic_category() || code.category() == std::system_category()) {
        switch (code.value()) {
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return L10n::t("There is not enough free space.");
        case EACCES:
        case EPERM:
            return L10n::t("Permission was denied.");
        case EFBIG:
            return L10n::t("The file is too large.");
        case EROFS:
            return L10n::t("The disk is read-only.");
        case ENOENT:
            return L10n::t("The file or its folder does not exist.");
        default:
            break;
        }
    }
    std::string message = code.message();
    if (message.empty())
        return message;
    if (message.back() != '.')
        message += '.';
    return message;
}

} // namespace

FileError::FileError(std::filesystem::path path, std::error_code code, Operation operation)
    : m_path(std::move(path)), m_code(code), m_operation(operation) {}

std::string FileError::description() const {
    const std::string name = m_path.filename().string();
    std::string text = m_operation == Operation::read ? L10n::format("Could not read the file “%@”.", name)
                                                      : L10n::format("Could not write the file “%@”.", name);
    const std::string reason = reasonText(m_code);
    if (!reason.empty()) {
        text += ' ';
        text += reason;
    }
    return text;
}

std::error_code lastSystemError() {
    return {errno, std::generic_category()};
}

} // namespace purslet
