// COM wide strings: UTF-16 text with its byte length stored in front and a terminating NUL.
#pragma once

#include "host/core/quendal_core_export.h"

#include <QString>

#include <cstdint>

using BSTR = char16_t*;

extern "C" {
// Allocates a BSTR holding `length` characters copied from `text` (or left zero when null).
QUENDAL_CORE_EXPORT BSTR SysAllocStringLen(const char16_t* text, std::uint32_t length);
// Allocates a BSTR from zero-terminated UTF-16 text; null gives null.
QUENDAL_CORE_EXPORT BSTR SysAllocString(const char16_t* text);
QUENDAL_CORE_EXPORT void SysFreeString(BSTR text);
// Length in characters; 0 for null.
QUENDAL_CORE_EXPORT std::uint32_t SysStringLen(BSTR text);
}

namespace host {
QUENDAL_CORE_EXPORT BSTR toBstr(const QString& text);
// A null BSTR is the empty text.
QUENDAL_CORE_EXPORT QString fromBstr(const char16_t* text);
// Zero-terminated UTF-16 text, every code unit copied unchanged; null is the empty text.
QUENDAL_CORE_EXPORT QString fromWide(const char16_t* text);
} // namespace host
