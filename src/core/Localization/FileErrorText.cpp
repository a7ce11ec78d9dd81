#include "Localization/L10n.h"
#include "Support/FileError.h"

#include <cerrno>

// FileError is raised by the file foundation (Support), which sits below the string tables; its
// description is the one part of it that needs them, so it is defined here, in the layer that has
// the texts. Nothing in Support calls it: only the screen that shows the error does.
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
        case ELOOP:
            return L10n::t("Its folder is a symbolic link, which is not followed.");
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

} // namespace purslet
