// The module's exported C entry points; each forwards to the unit that does the work.
#include "UCrearPrograma.h"
#include "URlEmtal.h"

#include "host/core/Bstr.h"
#include "host/core/SysUtils.h"

#include <cstdint>

// C linkage keeps the names unmangled so the host can find them, and default visibility exports
// them even when the library is built with hidden symbols.
#define ZORUVUDA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// These three texts repeat the values that CargarModulo stores in the host globals, so a change
// has to be made in both places.
constexpr char16_t kGuidNet[] = u"{FA9AAB8D-D802-4458-8A2E-8EEF42A71D25}";
constexpr char16_t kNameNet[] = u"QRlEmtalBD.QRlEmtal";
constexpr char16_t kPublicToken[] = u"7b3a90d2c4f615ae";

// The caller's variable must hold null or a valid BSTR, because the old string is freed first;
// SysFreeString accepts null. The new string belongs to the caller.
void replaceBstr(BSTR* variable, const char16_t* text) {
    SysFreeString(*variable);
    *variable = SysAllocString(text);
}

// Hands out the constant itself, both through the variable and as the result. The caller must not
// free it, and it lasts only as long as the module stays loaded.
const char16_t* storePointer(const char16_t** variable, const char16_t* text) {
    *variable = text;
    return text;
}

// The converter is a parameter so that both entry points share one path. The braces fill
// ArgumentosCarga by position, so the order here must match the order of its fields.
template <class Convert, class Text>
std::uintptr_t load(Convert convert, Text protocolo, Text alias, Text servidor, Text usuario,
                    Text password, Text empresa, Text parametros, Text versionFecha) {
    return CargarModulo({convert(protocolo), convert(alias), convert(servidor), convert(usuario),
                         convert(password), convert(empresa), convert(parametros),
                         convert(versionFecha)});
}

} // namespace

// The first argument is accepted for the call's signature and not used.
ZORUVUDA_EXPORT std::uintptr_t QOpLoadDll(std::int32_t, BSTR protocolo, BSTR alias, BSTR servidor,
                                          BSTR usuario, BSTR password, BSTR empresa,
                                          BSTR parametros, BSTR versionFecha) {
    return load(host::fromBstr, protocolo, alias, servidor, usuario, password, empresa, parametros,
                versionFecha);
}

// Differs from QOpLoadDll only in taking plain wide strings, converted with fromWide.
ZORUVUDA_EXPORT std::uintptr_t QOpLoadDllW(std::int32_t, const char16_t* protocolo,
                                           const char16_t* alias, const char16_t* servidor,
                                           const char16_t* usuario, const char16_t* password,
                                           const char16_t* empresa, const char16_t* parametros,
                                           const char16_t* versionFecha) {
    return load(host::fromWide, protocolo, alias, servidor, usuario, password, empresa, parametros,
                versionFecha);
}

ZORUVUDA_EXPORT void QOpUnLoadDll() {
    DescargarModulo();
}

ZORUVUDA_EXPORT void getServerGuidNet(BSTR* variable) {
    replaceBstr(variable, kGuidNet);
}
ZORUVUDA_EXPORT void getServerNameNet(BSTR* variable) {
    replaceBstr(variable, kNameNet);
}
ZORUVUDA_EXPORT void getServerPublicT(BSTR* variable) {
    replaceBstr(variable, kPublicToken);
}

ZORUVUDA_EXPORT const char16_t* getServerGuidNetW(const char16_t** variable) {
    return storePointer(variable, kGuidNet);
}
ZORUVUDA_EXPORT const char16_t* getServerNameNetW(const char16_t** variable) {
    return storePointer(variable, kNameNet);
}
ZORUVUDA_EXPORT const char16_t* getServerPublicTW(const char16_t** variable) {
    return storePointer(variable, kPublicToken);
}

// Before a load and after the unload there is no window: a resize then does nothing.
ZORUVUDA_EXPORT void CambiarAltura(std::int32_t altura) {
    if (gFrmPrincipal)
        gFrmPrincipal->CambiarAltura(altura);
}

ZORUVUDA_EXPORT void CambiarTamano(std::int32_t ancho, std::int32_t alto) {
    if (gFrmPrincipal)
        gFrmPrincipal->CambiarTamano(ancho, alto);
}

ZORUVUDA_EXPORT void CambiarTamanoW(const QString& ancho, const QString& alto) {
    // Both texts are converted before the resize, so if either is not a number the error is raised
    // while the window still has its old size.
    const int primero = host::StrToInt(ancho);
    const int segundo = host::StrToInt(alto);
    CambiarTamano(primero, segundo);
}
