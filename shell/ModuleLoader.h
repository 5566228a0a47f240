// Opens a module library with dlopen and resolves its exports by name.
#pragma once

#include "host/core/ModuleInterface.h"

#include <QString>

namespace shell {

class ModuleLoader {
public:
    // Opens the library; throws host::Exception naming the file and the loader's reason.
    explicit ModuleLoader(const QString& path);
    ~ModuleLoader();
    ModuleLoader(const ModuleLoader&) = delete;
    ModuleLoader& operator=(const ModuleLoader&) = delete;

    // Resolves an export; throws host::Exception naming the missing export.
    template <class Function> Function resolve(const char* name) const {
        return reinterpret_cast<Function>(symbol(name));
    }

    const QString& path() const { return path_; }

private:
    void* symbol(const char* name) const;

    QString path_;
    void* handle_;
};

// The exports the host calls.
struct ModuleExports {
    host::module::QOpLoadDll load;
    host::module::QOpLoadDllW loadW;
    host::module::QOpUnLoadDll unload;
    host::module::CambiarTamano resize;

    static ModuleExports resolveFrom(const ModuleLoader& loader);
};

} // namespace shell
