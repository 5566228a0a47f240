/*
 * Loads a module's shared library and looks up its entry points by name. Addresses it returns are
 * valid only while the loader lives, since its destructor closes the library.
 */
#include "ModuleLoader.h"

#include "host/core/Exceptions.h"

#include <QFile>

#include <dlfcn.h>

namespace shell {

// RTLD_NOW makes unresolved functions fail here and not at a later call. When this throws, the
// destructor does not run, so dlclose never gets a null handle.
ModuleLoader::ModuleLoader(const QString& path)
    : path_(path), handle_(dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_)
        throw host::Exception(QStringLiteral("No se pudo cargar el módulo %1: %2")
                                  .arg(path, QString::fromLocal8Bit(dlerror())));
}

ModuleLoader::~ModuleLoader() {
    dlclose(handle_);
}

void* ModuleLoader::symbol(const char* name) const {
    dlerror();
    void* address = dlsym(handle_, name);
    if (!address)
        throw host::Exception(QStringLiteral("El módulo %1 no exporta la función %2")
                                  .arg(path_, QString::fromLatin1(name)));
    return address;
}

ModuleExports ModuleExports::resolveFrom(const ModuleLoader& loader) {
    namespace m = host::module;
    return {loader.resolve<m::QOpLoadDll>("QOpLoadDll"),
            loader.resolve<m::QOpLoadDllW>("QOpLoadDllW"),
            loader.resolve<m::QOpUnLoadDll>("QOpUnLoadDll"),
            loader.resolve<m::CambiarTamano>("CambiarTamano")};
}

} // namespace shell
