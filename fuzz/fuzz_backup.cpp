// Backup documents: decoding and the validity checks must refuse anything with an error, never crash.
#include "Support/AppError.h"
#include "Support/Exchange/Backup.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const purslet::BackupFile file =
            purslet::Backup::decode(std::string_view(reinterpret_cast<const char*>(data), size));
        (void)purslet::Backup::encode(file);
    } catch (const purslet::AppError& error) {
        (void)error.description();
    }
    return 0;
}
