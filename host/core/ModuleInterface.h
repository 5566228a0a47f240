// The C interface of a loadable module (.sdql): the exports a host resolves with dlsym.
#pragma once

#include <QString>

#include <cstdint>

namespace host::module {

using Bstr = char16_t*;
using Handle = std::uintptr_t;

using QOpLoadDll = Handle (*)(std::int32_t, Bstr, Bstr, Bstr, Bstr, Bstr, Bstr, Bstr, Bstr);
using QOpLoadDllW = Handle (*)(std::int32_t, const char16_t*, const char16_t*, const char16_t*,
                               const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                               const char16_t*);
using QOpUnLoadDll = void (*)();
using GetIdentity = void (*)(Bstr*);
using GetIdentityW = const char16_t* (*)(const char16_t**);
using CambiarAltura = void (*)(std::int32_t);
using CambiarTamano = void (*)(std::int32_t, std::int32_t);
using CambiarTamanoW = void (*)(const QString&, const QString&);

// Every export of a module, in the order a host documents them.
inline constexpr const char* kExports[] = {
    "QOpLoadDll",        "QOpLoadDllW",      "QOpUnLoadDll",      "getServerGuidNet",
    "getServerNameNet",  "getServerPublicT", "getServerGuidNetW", "getServerNameNetW",
    "getServerPublicTW", "CambiarAltura",    "CambiarTamano",     "CambiarTamanoW",
};

} // namespace host::module
