/*
 * Implements strings that carry their length in front of the text: one malloc block holds a 4-byte
 * count of bytes, the UTF-16 units and a closing zero. Callers hold a pointer to the first unit,
 * so release and length lookup step back to the count.
 */
#include "host/core/Bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {
constexpr std::size_t kHeader = sizeof(std::uint32_t);

std::uint32_t* header(BSTR text) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(text) - kHeader);
}
} // namespace

extern "C" {

BSTR SysAllocStringLen(const char16_t* text, std::uint32_t length) {
    // Keeps count, text and terminator together within 32 bits.
    if (length > (std::numeric_limits<std::uint32_t>::max() - kHeader) / 2 - 1)
        return nullptr;
    const std::size_t bytes = std::size_t(length) * sizeof(char16_t);
    auto* block = static_cast<char*>(std::malloc(kHeader + bytes + sizeof(char16_t)));
    if (!block)
        return nullptr;
    const auto byteLength = static_cast<std::uint32_t>(bytes);
    // The count excludes the terminator: "abc" stores 6 in a block of 12 bytes.
    std::memcpy(block, &byteLength, kHeader);
    auto* chars = reinterpret_cast<char16_t*>(block + kHeader);
    if (text)
        std::memcpy(chars, text, bytes);
    else
        std::memset(chars, 0, bytes);
    chars[length] = u'\0';
    return chars;
}

BSTR SysAllocString(const char16_t* text) {
    if (!text)
        return nullptr;
    std::uint32_t length = 0;
    while (text[length] != u'\0')
        ++length;
    return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text) {
    if (text)
        std::free(header(text));
}

std::uint32_t SysStringLen(BSTR text) {
    return text ? *header(text) / sizeof(char16_t) : 0;
}
}

namespace host {

// The caller owns the result and releases it with SysFreeString.
BSTR toBstr(const QString& text) {
    return SysAllocStringLen(reinterpret_cast<const char16_t*>(text.utf16()),
                             static_cast<std::uint32_t>(text.size()));
}

// Needs a pointer from the allocators above, because it reads the stored length; zeros inside the
// text survive.
QString fromBstr(const char16_t* text) {
    if (!text)
        return {};
    return QString(reinterpret_cast<const QChar*>(text),
                   qsizetype(SysStringLen(const_cast<BSTR>(text))));
}

// For plain zero-terminated text, which has no stored length.
QString fromWide(const char16_t* text) {
    // Every code unit is copied as it stands: a leading U+FEFF or U+FFFE is text, not a mark.
    return text ? QString(reinterpret_cast<const QChar*>(text),
                          qsizetype(std::char_traits<char16_t>::length(text)))
                : QString();
}

} // namespace host
