// Backup documents: decoding and the validity checks must refuse anything with an error, never
// crash; and every document the reader accepts, the writer can write again (a restored date or
// amount never makes a later backup fail).
#include "Exchange/Backup.h"
#include "Support/AppError.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    purslet::BackupFile file;
    try {
        file = purslet::Backup::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const purslet::AppError& error) {
        (void)error.description();
        return 0;
    }
    try {
        (void)purslet::Backup::encode(file);
    } catch (const purslet::AppError&) {
        __builtin_trap(); // accepted on read, refused on write
    }
    return 0;
}
