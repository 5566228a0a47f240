// The built plug-in opened with dlopen, with its exports resolved as a host resolves them.
#pragma once

#include "host/core/ModuleInterface.h"

#include <QString>

#include <dlfcn.h>
#include <stdexcept>
#include <string>

// Owns one dlopen handle for its lifetime, so pointers obtained through get must not be used after
// the object is destroyed. Copying is deleted because two owners would each call dlclose.
class LoadedModule {
public:
    explicit LoadedModule(const char* path = ZORUVUDA_MODULE_PATH)
        : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        // Throwing here means the destructor does not run, so dlclose is not given a null handle.
        if (!handle_)
            throw std::runtime_error(dlerror());
    }
    ~LoadedModule() { dlclose(handle_); }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    template <class Function> Function get(const char* name) const {
        void* address = dlsym(handle_, name);
        if (!address)
            throw std::runtime_error(std::string("missing export ") + name);
        // The cast is unchecked: Function must be a pointer type matching the export's real
        // signature.
        return reinterpret_cast<Function>(address);
    }

    // Loads through QOpLoadDllW with the given texts.
    host::module::Handle loadW(const QString& protocol, const QString& alias, const QString& filter,
                               const QString& clientVersion) const {
        // The array keeps the strings alive while the call uses their UTF-16 pointers; its order
        // is the argument order, so w(6) is the filter.
        const QString texts[] = {protocol,  alias,
                                 QString(), QStringLiteral("usuario"),
                                 QString(), QStringLiteral("1"),
                                 filter,    clientVersion};
        auto w = [&](int i) { return reinterpret_cast<const char16_t*>(texts[i].utf16()); };
        return get<host::module::QOpLoadDllW>("QOpLoadDllW")(0, w(0), w(1), w(2), w(3), w(4), w(5),
                                                             w(6), w(7));
    }
    void unload() const { get<host::module::QOpUnLoadDll>("QOpUnLoadDll")(); }

private:
    void* handle_;
};
