#include "Platform/SaveDestination.h"

#include "Exchange/PendingWrites.h"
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
    // Noted first: a kill mid-write leaves a side file among the user's files, which the next
    // start removes.
    const PendingWrites::Note note(PendingWrites::folder(), destination);
    // Our own export or backup; the limit only keeps a surprise from filling memory.
    writeFileAtomically(destination, readWholeFile(written, std::size_t(4) << 30, FileKinds::regularOnly));
    return destination;
}

} // namespace purslet
