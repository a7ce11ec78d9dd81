#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace purslet {

// An immutable UTF-8 (or any byte) text in 16 bytes: up to 15 bytes are kept inside, longer
// texts in one heap block of exactly their size plus a terminator. A loaded store keeps one per
// expense, where std::string's 32 bytes would be a fifth of the record.
class CompactString {
  public:
    CompactString() noexcept { clearInline(); }
    explicit CompactString(std::string_view text);
    CompactString(const CompactString& other) : CompactString(other.view()) {}
    CompactString(CompactString&& other) noexcept;
    CompactString& operator=(const CompactString& other);
    CompactString& operator=(CompactString&& other) noexcept;
    ~CompactString();

    [[nodiscard]] std::string_view view() const noexcept { return {data(), size()}; }
    [[nodiscard]] const char* data() const noexcept;
    // Always terminated, so the text can go to C interfaces as it is.
    [[nodiscard]] const char* c_str() const noexcept { return data(); }
    [[nodiscard]] std::size_t size() const noexcept;
    [[nodiscard]] bool empty() const noexcept { return size() == 0; }
    // Bytes of the heap block (0 while the text fits inside).
    [[nodiscard]] std::size_t heapBytes() const noexcept { return isInline() ? 0 : size() + 1; }

    friend bool operator==(const CompactString& a, std::string_view b) noexcept { return a.view() == b; }

  private:
    static constexpr std::size_t kInline = 15;
    static constexpr unsigned char kOnHeap = 0xFF;

    // The last byte holds kInline - size for an inline text (0 for a full one, which is then also
    // its terminator) or kOnHeap; a heap text keeps its pointer and size in the first 12 bytes.
    [[nodiscard]] bool isInline() const noexcept { return m_bytes[kInline] != kOnHeap; }
    void clearInline() noexcept;
    [[nodiscard]] char* heapData() const noexcept;
    [[nodiscard]] std::uint32_t heapSize() const noexcept;
    void release() noexcept;

    alignas(8) unsigned char m_bytes[16];
};

static_assert(sizeof(CompactString) == 16);

} // namespace purslet
