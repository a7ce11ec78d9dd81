// String tables: any bytes give a table (possibly empty), never a crash or a hang.
#include "Localization/StringsTable.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)purslet::parseStringsTable(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
