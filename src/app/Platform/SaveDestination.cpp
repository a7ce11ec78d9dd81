#include "Platform/SaveDestination.h"

#include "Support/AtomicFile.h"
#include "Support/ReadWholeFile.h"

#include <system_error>

namespace purslet {

std::filesystem::path deliverTo(const std::filesystem::path& written, const std::filesystem::path& destination) {
    struct RemoveWritten {
        const std::filesystem::path& file;
        ~RemoveWritten() {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
    } removeWritten{written};
    // Our own export or backup; the limit only keeps a surprise from filling memory.
    writeFileAtomically(destination, readWholeFile(written, std::size_t(4) << 30, FileKinds::regularOnly));
    return destination;
}

} // namespace purslet
