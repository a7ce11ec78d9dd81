/*
 * Stores a text either inside a 16-byte buffer or in one heap block, with the last byte telling
 * which of the two applies. data(), size() and release() branch on that byte before they touch the
 * rest. The pointer and size go in and out through memcpy because the buffer is plain bytes.
 * Moving copies the raw bytes, so the source must be reset to empty or two objects would free one
 * block.
 */
#include "Support/CompactString.h"

#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace purslet {

void CompactString::clearInline() noexcept {
    std::memset(m_bytes, 0, sizeof m_bytes);
    m_bytes[kInline] = kInline;
}

char* CompactString::heapData() const noexcept {
    char* pointer = nullptr;
    std::memcpy(&pointer, m_bytes, sizeof pointer);
    return pointer;
}

std::uint32_t CompactString::heapSize() const noexcept {
    std::uint32_t size = 0;
    std::memcpy(&size, m_bytes + sizeof(char*), sizeof size);
    return size;
}

CompactString::CompactString(std::string_view text) {
    if (text.size() <= kInline) {
        std::memset(m_bytes, 0, sizeof m_bytes);
        if (!text.empty())
            std::memcpy(m_bytes, text.data(), text.size());
        // For "abc" this stores 15 - 3 = 12, and size() gets back 15 - 12 = 3.
        m_bytes[kInline] = static_cast<unsigned char>(kInline - text.size());
        return;
    }
    if (text.size() > std::numeric_limits<std::uint32_t>::max() - 1)
        throw std::length_error("text too long");
    char* heap = new char[text.size() + 1];
    std::memcpy(heap, text.data(), text.size());
    heap[text.size()] = '\0';
    const auto size = static_cast<std::uint32_t>(text.size());
    std::memset(m_bytes, 0, sizeof m_bytes);
    std::memcpy(m_bytes, &heap, sizeof heap);
    std::memcpy(m_bytes + sizeof(char*), &size, sizeof size);
    m_bytes[kInline] = kOnHeap;
}

CompactString::CompactString(CompactString&& other) noexcept {
    std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
    other.clearInline();
}

CompactString& CompactString::operator=(const CompactString& other) {
    // The copy is built before the old text is released, so a failed allocation leaves this object
    // as it was.
    if (this != &other)
        *this = CompactString(other.view());
    return *this;
}

CompactString& CompactString::operator=(CompactString&& other) noexcept {
    if (this != &other) {
        release();
        std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
        other.clearInline();
    }
    return *this;
}

CompactString::~CompactString() {
    release();
}

void CompactString::release() noexcept {
    if (!isInline())
        delete[] heapData();
    clearInline();
}

const char* CompactString::data() const noexcept {
    return isInline() ? reinterpret_cast<const char*>(m_bytes) : heapData();
}

std::size_t CompactString::size() const noexcept {
    return isInline() ? kInline - m_bytes[kInline] : heapSize();
}

} // namespace purslet
